#pragma once
#include <optional>

namespace korq {

// Terminal types that cannot take escape sequences (no cursor moves, no colours): "dumb" and
// the others line editors commonly list, "cons25" and "emacs". TERM unset is not one of them.
bool isDumbTerminal(const char* term);

// Whether the locale's character set is UTF-8: the first of LC_ALL, LC_CTYPE and LANG that is
// set and not empty decides ("C.UTF-8", "en_US.utf8"); none of them set: no.
bool utf8Locale(const char* lcAll, const char* lcCtype, const char* lang);

struct WindowSize {
  int rows = 0;
  int columns = 0;
};
// The size of the terminal fd is on; nullopt when it is no terminal or tells no size.
std::optional<WindowSize> windowSize(int fd);

}  // namespace korq
