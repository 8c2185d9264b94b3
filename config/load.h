#pragma once
#include <string>

#include "config/config.h"

namespace korq {

// Reads the configuration file at path onto cfg (which holds the built-in defaults) and
// derives every workspace's baseURL. The caller decides what a failure ends (start-up: the
// process, with a fatal log line).
Status readConfigFile(const std::string& path, Config& cfg);

}  // namespace korq
