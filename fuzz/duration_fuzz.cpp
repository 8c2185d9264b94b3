// Any text through the duration parser; a duration it reads prints as text that reads back
// as the same duration.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/duration.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto r = korq::parseDuration(text);
  if (!r.ok()) {
    FUZZ_CHECK(!r.error().empty(), text);
    return 0;
  }
  const std::string printed = korq::formatDuration(*r);
  auto back = korq::parseDuration(printed);
  FUZZ_CHECK(back.ok() && *back == *r, text + " -> " + printed);
  return 0;
}
