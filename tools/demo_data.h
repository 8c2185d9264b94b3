#pragma once
// The one workspace the demo service knows. Its token is a demo value, not a secret.
namespace korq::demo {
inline constexpr const char* workspace = "wksp_demo";
inline constexpr const char* token = "tkn_demo_4f1c2a9e7b3d";
}  // namespace korq::demo
