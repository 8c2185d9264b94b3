// Terminal input bytes through the key decoder, each key through an editing session (with the
// history suggestion and continued lines), and a drawing after each key, with the line's
// colours and the suggestion, at a width taken from the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "lib/lineedit/keys.h"
#include "lib/lineedit/render.h"
#include "lib/lineedit/session.h"
#include "shell/highlight.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korq::lineedit;
  if (size < 2) return 0;
  const int columns = 1 + data[0] % 120;
  const std::size_t piece = 1 + data[1] % 16;  // bytes arrive in pieces of this size
  const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);

  static const std::vector<std::string> words = {
      "show_measurement()", "select", "self", "SELECT", "我的工作空间", "cpu\x1b[2J", "a", ""};
  Session::Options options;
  options.complete = [](std::string_view line, std::size_t) {
    std::vector<Suggestion> out;
    for (const std::string& w : words) {
      if (line.empty() || w.find(line.back()) != std::string::npos) out.push_back({w, "---"});
    }
    return out;
  };
  options.historySuggest = true;
  options.joinContinued = true;
  Session session(options, {"older", "show_tag_key()", "multi\nline", "M::cpu \\", "{x = 'y"});
  session.begin();
  KeyDecoder decoder;
  Frame frame;
  Style style;
  for (std::size_t at = 0; at < input.size(); at += piece) {
    decoder.feed(input.substr(at, piece));
    if (at + piece >= input.size()) decoder.flush();
    Key key;
    while (decoder.next(&key)) {
      const Session::Outcome outcome = session.feed(key);
      // Kill and yank double a line with every pair of keys, as in any editor of this kind:
      // forty keys make gigabytes. Past 64 KiB an input has shown what it can.
      if (session.buffer().text().size() > 65536) return 0;
      FUZZ_CHECK(session.buffer().cursor() <= session.buffer().text().size(),
                 session.buffer().text());
      const std::string prompt = session.searching() ? session.searchPrompt() : "korq > ";
      Scene scene{prompt, session.buffer().text(), session.buffer().cursor(), &session.menu(),
                  session.menuAnchor()};
      const std::vector<Highlight> runs = korq::highlightLine(session.buffer().text());
      for (const Highlight& h : runs) {
        FUZZ_CHECK(h.begin < h.end && h.end <= session.buffer().text().size(),
                   session.buffer().text());
      }
      Drawing d = render(scene, style, Size{columns, 24}, frame, {runs, session.ghost()});
      frame = d.frame;
      // render() draws at least two columns wide, so that a wide character always fits.
      FUZZ_CHECK(d.cursorColumn >= 0 && d.cursorColumn <= std::max(columns, 2), d.bytes);
      if (outcome != Session::Outcome::editing) {
        session.begin();
        frame = {};
      }
    }
  }
  return 0;
}
