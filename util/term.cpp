#include "util/term.h"

#include <string_view>

namespace korq {

bool isDumbTerminal(const char* term) {
  if (term == nullptr) return false;
  std::string_view t = term;
  return t == "dumb" || t == "cons25" || t == "emacs";
}

}  // namespace korq
