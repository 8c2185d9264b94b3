#pragma once
#include <string_view>
#include <vector>

#include "lib/lineedit/render.h"

namespace korq {

// The colours of a line being typed: namespaces, the keywords and (where called) the functions
// of the built-in suggestion rows, strings and numbers; a string without its closing quote and
// a bracket without its partner in red. Runs in order, as the editor draws them.
std::vector<lineedit::Highlight> highlightLine(std::string_view line);

namespace sgr {
inline constexpr std::string_view kNameSpace = "36";
inline constexpr std::string_view kKeyword = "35";
inline constexpr std::string_view kFunction = "33";
inline constexpr std::string_view kString = "32";
inline constexpr std::string_view kNumber = "34";
inline constexpr std::string_view kBroken = "1;31";
}  // namespace sgr

}  // namespace korq
