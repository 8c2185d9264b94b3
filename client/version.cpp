/*
 * Formats the build constants into the banner on the first call and returns a reference to that
 * one string on later calls.
 */
#include "client/version.h"

#include <fmt/format.h>

#include "build_info.h"

namespace korq {

const std::string& versionBanner() {
  static const std::string banner =
      fmt::format("\n{:>14}: {}\n{:>14}: {}\n{:>14}: {}\n{:>14}: {}\n{:>14}: {}\n\n", "Version",
                  build::version, "Commit", build::commit, "Branch", build::branch, "Build At(UTC)",
                  build::buildTime, "Toolchain", build::compiler);
  return banner;
}

}  // namespace korq
