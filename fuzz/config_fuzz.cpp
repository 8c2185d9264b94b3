// A configuration text: it either loads or fails with a message. What loads goes through the
// -init writer and must load again to the same records. A text refused before parsing
// (a character other than ASCII outside strings) must be one the TOML library refuses too.
#include <toml++/toml.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/config.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace korq;

std::string describe(const Config& c) {
  std::string out = c.Timeout + "|" + std::to_string(c.MaxHistory) + "|" + c.Log + "|" +
                    c.LogLevel + "|" + c.APIOptions.MaxDuration + "|" +
                    std::to_string(c.APIOptions.MaxPoint) + "|" + c.APIOptions.Query + "|" +
                    (c.APIOptions.DisableMultipleField ? "1" : "0");
  for (const Workspace& w : c.WSs) {
    out += "|[" + w.Wsid + "|" + w.Token + "|" + w.Desc + "|" + (w.HTTPS ? "1" : "0") + "|" +
           w.Host + "]";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Config first = defaultConfig();
  auto fault = decodeConfig(text, first);
  if (fault) {
    FUZZ_CHECK(!fault->empty(), text);
    if (fault->find("a character other than ASCII outside a string") != std::string::npos) {
      bool parsed = true;
      try {
        toml::parse(text);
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
  FUZZ_CHECK(!again, init + "\n" + again.value_or(""));
  // What the init text cannot say by design: an empty max_duration and an empty workspace
  // list are left out, and so read back as their defaults.
  Config expected = first;
  if (expected.APIOptions.MaxDuration.empty()) expected.APIOptions.MaxDuration = "168h";
  if (expected.WSs.empty()) expected.WSs = defaultConfig().WSs;
  FUZZ_CHECK(describe(expected) == describe(second), describe(expected) + "\n" + describe(second));
  return 0;
}
