#pragma once
#include <string>

namespace korq {

// The fixed text that identifies this build: an empty line, five labelled lines
// (labels right-aligned to 14 characters) and a closing empty line.
const std::string& versionBanner();

// Where this build's executable is published below the release server.
inline constexpr const char* downloadPath = "/korqcli/linux/korq";
inline constexpr const char* downloadFile = "korq";
inline constexpr const char* manifestPath = "/korqcli/version";

}  // namespace korq
