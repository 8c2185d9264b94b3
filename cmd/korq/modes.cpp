#include "cmd/korq/modes.h"

namespace korq {

Modes defaultModes() {
  Modes m;
  // Query execution, the token check, the history and the shell plug in here.
  return m;
}

}  // namespace korq
