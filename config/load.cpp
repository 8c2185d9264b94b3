#include "config/load.h"

#include "config/duration.h"
#include "logger/value.h"
#include "util/platform.h"

namespace korq {

std::optional<std::string> readConfigFile(const std::string& path, Config& cfg) {
  // One byte more than a configuration may hold tells a file that is too large.
  std::string text, err;
  if (!readWholeFile(path, &text, &err, kMaxConfigBytes + 1)) return err;
  if (auto fault = decodeConfig(text, cfg)) return fault;

  // The time limit is checked before anything goes on the network: the token check runs
  // within it, and a bad one is reported before the token is sent anywhere.
  auto timeout = parseDuration(cfg.Timeout);
  if (!timeout.ok()) return timeout.error;
  if (timeout.value.count() < 0) {
    // %q quotes the text the way the log's own formatting does.
    std::string fault;
    const log::Arg args[] = {log::makeArg(cfg.Timeout)};
    log::appendPrintf(fault, "timeout %q is negative: a time limit is 0 (none) or more", args, 1);
    return fault;
  }
  cfg.timeout = timeout.value;
  deriveBaseURLs(cfg);
  return std::nullopt;
}

}  // namespace korq
