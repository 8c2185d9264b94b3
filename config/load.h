#pragma once
#include <optional>
#include <string>

#include "config/config.h"

namespace korq {

// Reads the configuration file at path onto cfg (which holds the built-in defaults), checks
// the time limit (cfg.timeout is then set) and derives every workspace's baseURL. Returns
// the failure text, or nothing. The caller decides what a failure ends (start-up: the
// process, with a fatal log line).
std::optional<std::string> readConfigFile(const std::string& path, Config& cfg);

}  // namespace korq
