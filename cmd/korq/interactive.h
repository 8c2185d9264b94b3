#pragma once
#include "cmd/korq/app.h"

namespace korq {

// The interactive prompt: lines from the line editor (or plainly from a pipe) go through the
// interpreter until the end of input; then the history is saved.
void runInteractive(App& app, Shell& shell);

}  // namespace korq
