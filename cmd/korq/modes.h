#pragma once
#include "cmd/korq/app.h"

namespace korq {

// The real operations behind each start-up step and mode.
Modes defaultModes();

}  // namespace korq
