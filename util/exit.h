#pragma once
#include <functional>

namespace korq {

// The one way the process ends from anywhere: runs the registered restorers (flush the
// output sink, restore the terminal, ...) newest first, flushes stdio and exits with status.
// Restorers run once even if one of them ends the process again.
using ExitHook = std::function<void()>;
void addExitHook(ExitHook hook);
[[noreturn]] void exitProcess(int status);
// Like exitProcess, but the process ends by the signal's default action (a shell reports
// 128 + sig), as if the signal had not been caught.
[[noreturn]] void exitBySignal(int sig);

// Runs the restorers without exiting (for the normal return path of main).
void runExitHooks();

}  // namespace korq
