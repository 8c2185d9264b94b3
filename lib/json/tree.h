#pragma once
// Internal to lib/json: the member-name comparison of the reader (the word stream behind
// Document and Cell is in nodes.h; the UTF-8 rule is util/utf8.h's).
#include <string_view>

#include "lib/json/document.h"

namespace korq::json::detail {

// Whether two member names are equal ignoring letter case: ASCII letters fold, and so do the
// two non-ASCII letters whose case folds onto ASCII (U+017F long s, U+212A Kelvin sign);
// every other character must match exactly.
bool foldEqual(std::string_view a, std::string_view b);

}  // namespace korq::json::detail
