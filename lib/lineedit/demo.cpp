// Tries the line editor by hand: a fixed suggestion list, every entered line echoed back.
#include <cstdio>
#include <string>
#include <vector>

#include "lib/lineedit/editor.h"
#include "util/ascii.h"
#include "util/exit.h"
#include "util/utf8.h"

namespace {

using korq::lineedit::Suggestion;

// Matches are offered in this order.
const std::vector<Suggestion> kWords = {
    {"select", "pick columns"},
    {"show_tables()", "list the tables"},
    {"count()", ""},
    {"percent()", ""},
    {"describe", "explain a table"},
    {"我的工作空间", "a workspace"},
    {"M::", "metric namespace"},
    {"limit", ""},
    {"offset", ""},
    {"order", ""},
    {"tz()", "timezone function"},
    {"json", "json output"},
};

// The word before the cursor (back to a space) as a case-blind subsequence of each entry.
std::vector<Suggestion> complete(std::string_view line, std::size_t cursorChars) {
  // Turns the count of code points into a byte offset, stopping at the end of the line if the
  // count is too large.
  std::size_t cursor = 0;
  for (std::size_t i = 0; i < cursorChars && cursor < line.size(); ++i) {
    cursor += korq::utf8::decodeAt(line, cursor).length;
  }
  std::string_view before = line.substr(0, cursor);
  std::size_t space = before.rfind(' ');
  std::string_view word = space == std::string_view::npos ? before : before.substr(space + 1);
  // Takes the earliest match for each byte of the word. "SL" finds select and show_tables(), but
  // not describe, which has no l after its s.
  auto matches = [&](std::string_view text) {
    std::size_t pos = 0;
    for (char c : word) {
      while (pos < text.size() && korq::ascii::toUpper(text[pos]) != korq::ascii::toUpper(c)) ++pos;
      if (pos == text.size()) return false;
      // Moves past the matched byte, so a doubled letter in the word needs two in the entry.
      ++pos;
    }
    return true;
  };
  std::vector<Suggestion> out;
  // An empty word would match every entry, so nothing is offered after a space or on an empty
  // line.
  if (word.empty()) return out;
  for (const Suggestion& s : kWords) {
    if (matches(s.text)) out.push_back(s);
  }
  return out;
}

}  // namespace

int main() {
  korq::lineedit::Settings settings;
  settings.title = "lineedit demo";
  settings.history = {"select count() limit 10"};
  settings.prompt = [] { return std::string("demo-我的工作空间 > "); };
  settings.complete = complete;
  korq::lineedit::Editor editor(std::move(settings));
  while (auto line = editor.readLine()) {
    std::printf("got: [%s]\n", line->c_str());
    // Pushes the echo out before the next prompt, even when stdout is fully buffered.
    std::fflush(stdout);
  }
  // A nonzero signal number takes this way out; otherwise the exit status is 0.
  if (int sig = editor.endSignal()) korq::exitBySignal(sig);
  korq::exitProcess(0);
}
