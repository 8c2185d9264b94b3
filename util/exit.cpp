#include "util/exit.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace korq {
namespace {
std::mutex hooksMu;
std::vector<ExitHook>& hooks() {
  static std::vector<ExitHook> h;
  return h;
}
std::atomic<bool> hooksRan{false};
}  // namespace

void addExitHook(ExitHook hook) {
  std::lock_guard lk(hooksMu);
  hooks().push_back(std::move(hook));
}

void runExitHooks() {
  if (hooksRan.exchange(true)) return;
  std::vector<ExitHook> hs;
  {
    std::lock_guard lk(hooksMu);
    hs = hooks();
  }
  for (auto it = hs.rbegin(); it != hs.rend(); ++it) {
    if (*it) (*it)();
  }
}

void exitBySignal(int sig) {
  runExitHooks();
  std::fflush(nullptr);
  std::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(sig);
  std::_Exit(128 + sig);  // the default action of sig does not end a process
}

void exitProcess(int status) {
  runExitHooks();
  std::fflush(nullptr);
  // _Exit: other threads may still run; static destructors must not race them.
  std::_Exit(status);
}

}  // namespace korq
