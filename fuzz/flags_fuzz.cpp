// Any argument list (NUL-separated) through korq's flag set.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "lib/flags/flags.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Starting with one empty argument means empty input gives a list of one empty text, and n NUL
  // bytes give n + 1 arguments.
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      args.emplace_back();
    else
      args.back() += static_cast<char>(data[i]);
  }
  std::string cfg, run, source;
  bool version = false, init = false, force = false;
  korq::flags::FlagSet fs("korq");
  fs.text("cfg", &cfg, "config path");
  fs.text("run", &run, "run query non-interactive");
  fs.boolean("version", &version, "show version info");
  fs.boolean("init", &init, "init config");
  fs.text("source", &source, "run KRQL file");
  fs.boolean("force", &force, "force mode");
  const auto parsed = fs.parse(args);
  // A help request also counts as parsed; only a failure has to carry a text. Usage must work
  // after either, since parsing leaves the registered flags unchanged.
  FUZZ_CHECK(parsed || !parsed.error().empty(), "");
  FUZZ_CHECK(!fs.usage().empty(), "");
  return 0;
}
