#pragma once

namespace korq {

// Terminal types that cannot take escape sequences (no cursor moves, no colours): "dumb" and
// the others line editors commonly list, "cons25" and "emacs". TERM unset is not one of them.
bool isDumbTerminal(const char* term);

}  // namespace korq
