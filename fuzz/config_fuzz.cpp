// A configuration text: it either loads or fails with a message. What loads goes through the
// -init writer and must load again to the same records. A text refused before parsing
// (a character other than ASCII outside strings) must be one the TOML library refuses too.
#include <toml++/toml.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "config/config.h"
#include "config/duration.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace korq;

std::string describe(const Config& c) {
  std::string out = formatDuration(c.timeout) + "|" + std::to_string(c.maxHistory) + "|" + c.logFile + "|" +
                    c.logLevel + "|" + c.apiOptions.maxDuration + "|" +
                    std::to_string(c.apiOptions.maxPoint) + "|" +
                    (c.apiOptions.disableMultipleField ? "1" : "0");
  for (const Workspace& w : c.workspaces) {
    out += "|[" + w.wsid + "|" + w.token + "|" + w.desc + "|" + (w.https ? "1" : "0") + "|" +
           w.host + "]";
  }
  return out;
}

// The byte offset of "line L, column C" (columns count characters) in text.
std::size_t offsetOf(const std::string& text, const std::string& fault) {
  std::size_t line = 0, column = 0;
  std::sscanf(fault.c_str(), "toml: line %zu, column %zu", &line, &column);
  std::size_t i = 0;
  for (std::size_t l = 1; l < line && i < text.size(); ++i) {
    if (text[i] == '\n') ++l;
  }
  for (std::size_t c = 1; c < column && i < text.size(); ++c) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Config first = defaultConfig();
  auto decoded = decodeConfig(text, first);
  if (!decoded) {
    const std::string* fault = &decoded.error();
    FUZZ_CHECK(!fault->empty(), text);
    if (fault->find("a character other than ASCII outside a string") != std::string::npos) {
      // The library must agree that the place is outside strings and comments. It gets a
      // probe: '$' at that place (which it takes inside a string or a comment and refuses
      // anywhere else) and 'x' for every other byte beyond ASCII, since such characters can
      // lead it into the undefined behaviour recorded in fuzz/README.md. Quotes, backslashes
      // and line ends stay, so strings and comments keep their bounds.
      const std::size_t at = offsetOf(text, *fault);
      std::string probe = text;
      for (char& c : probe) {
        if (static_cast<unsigned char>(c) >= 0x80) c = 'x';
      }
      std::size_t end = at + 1;
      while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
      probe.replace(at, end - at, "$");
      bool parsed = true;
      try {
        auto table = toml::parse(probe);
      } catch (const toml::parse_error&) {
        parsed = false;
      }
      FUZZ_CHECK(!parsed, text);
    }
    return 0;
  }

  const std::string init = encodeConfigText(first);
  Config second = defaultConfig();
  auto again = decodeConfig(init, second);
  FUZZ_CHECK(again.ok(), init + "\n" + again.error());
  // What the init text cannot say by design: an empty max_duration and an empty workspace
  // list are left out, and so read back as their defaults.
  Config expected = first;
  if (expected.apiOptions.maxDuration.empty()) expected.apiOptions.maxDuration = "168h";
  if (expected.workspaces.empty()) expected.workspaces = defaultConfig().workspaces;
  FUZZ_CHECK(describe(expected) == describe(second), describe(expected) + "\n" + describe(second));
  return 0;
}
