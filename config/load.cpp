#include "config/load.h"

#include "util/platform.h"

namespace korq {

Status readConfigFile(const std::string& path, Config& cfg) {
  // One byte more than a configuration may hold tells a file that is too large.
  auto text = readWholeFile(path, kMaxConfigBytes + 1);
  if (!text) return text.status();
  if (auto decoded = decodeConfig(*text, cfg); !decoded) return decoded;
  deriveBaseURLs(cfg);
  return {};
}

}  // namespace korq
