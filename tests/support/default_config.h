#pragma once
// The text that `korq -init` writes, byte for byte: the fixture of the unit and end-to-end
// tests of the default configuration.
#include <string>

#include "build_info.h"

namespace korq::testing {

inline std::string defaultConfigText() {
  return std::string(
             "timeout = \"30s\"\n"
             "max_history = 100\n"
             "log = \"\"\n"
             "log_level = \"INFO\"\n"
             "\n"
             "[api_options]\n"
             "  max_duration = \"168h\"\n"
             "  max_point = 1000\n"
             "  query = \"\"\n"
             "\n"
             "[[workspace]]\n"
             "  workspace = \"required\"\n"
             "  token = \"required\"\n"
             "  desc = "
             "\"\xe6\x88\x91\xe7\x9a\x84\xe5\xb7\xa5\xe4\xbd\x9c\xe7\xa9\xba\xe9\x97\xb4\"\n"
             "  https = true\n"
             "  host = \"") +
         build::defaultServiceHost + "\"\n";
}

}  // namespace korq::testing
