#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cmd/korq/app.h"
#include "util/exit.h"

int main(int argc, char** argv) {
  // Output to a closed pipe (korq ... | head) fails quietly instead of ending korq.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    // Never freed: the exit routine flushes its output sink when the process ends.
    auto* app = new korq::App(korq::processIo());
    app->sink->installExitFlush();
    korq::exitProcess(korq::korqMain(args, *app));
  } catch (const std::exception& e) {
    // A failure nothing stopped (a panic log line, an exhausted allocator): say so and end
    // like an unrecovered panic, with pending output flushed.
    std::fprintf(stderr, "panic: %s\n", e.what());
    korq::exitProcess(2);
  }
}
