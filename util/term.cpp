/*
 * Judges a terminal by its type name, its locale settings and the size the kernel reports.
 */
#include "util/term.h"

#include <sys/ioctl.h>

#include <string_view>

#include "util/ascii.h"

namespace korq {

bool isDumbTerminal(const char* term) {
  if (term == nullptr) return false;
  std::string_view t = term;
  return t == "dumb" || t == "cons25" || t == "emacs";
}

bool utf8Locale(const char* lcAll, const char* lcCtype, const char* lang) {
  for (const char* v : {lcAll, lcCtype, lang}) {
    if (!v || !*v) continue;
    std::string_view name = v;
    const std::size_t dot = name.find('.');
    // A set value without a codeset, such as "C", settles the answer; later variables are not
    // consulted.
    if (dot == std::string_view::npos) return false;
    // "de_DE.UTF-8@euro" has its dot at 5 and '@' at 11, giving 5 characters from 6. Without '@'
    // the huge count is clamped by substr.
    std::string_view codeset = name.substr(dot + 1, name.find('@') - (dot + 1));
    return ascii::equalFold(codeset, "UTF-8") || ascii::equalFold(codeset, "utf8");
  }
  return false;
}

std::optional<WindowSize> windowSize(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return std::nullopt;
  return WindowSize{ws.ws_row, ws.ws_col};
}

}  // namespace korq
