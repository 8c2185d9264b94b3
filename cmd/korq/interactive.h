#pragma once
#include "cmd/korq/app.h"

namespace korq {

// The interactive prompt: lines from the line editor (or plainly from a pipe) go through the
// interpreter until the end of input; then the history is saved. At a terminal, results
// longer than the window go through the pager. The exit status: 1 when lines came from a
// pipe or file and a query among them failed, else 0.
int runInteractive(App& app, Shell& shell);

}  // namespace korq
