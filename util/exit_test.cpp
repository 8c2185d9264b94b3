#include "util/exit.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace korq {
namespace {

struct Ended {
  std::string ran;  // the hooks that ran, in order
  int status = -1;  // exit status, or 128 + signal
};

// Runs body in a child process, whose hooks write their names to a pipe.
template <class Body>
Ended inChild(Body body) {
  int p[2];
  EXPECT_EQ(::pipe(p), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(p[0]);
    body(p[1]);
    ::_exit(99);  // body did not end the process
  }
  ::close(p[1]);
  Ended e;
  char buf[64];
  for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;) e.ran.append(buf, std::size_t(n));
  ::close(p[0]);
  int st = 0;
  ::waitpid(pid, &st, 0);
  e.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return e;
}

void hook(int fd, char name) {
  addExitHook([fd, name] {
    if (::write(fd, &name, 1) != 1) ::_exit(98);
  });
}

// The hooks run newest first, and once: a hook that ends the process again, a second
// runExitHooks and the exit after it run none of them again.
TEST(ExitRoutine, HooksRunNewestFirstAndOnce) {
  struct Case {
    const char* name;
    void (*body)(int fd);
    std::string ran;
    int status;
  } cases[] = {
      {"exit", [](int fd) { hook(fd, 'a'), hook(fd, 'b'), hook(fd, 'c'), exitProcess(7); }, "cba",
       7},
      {"a hook that exits again",
       [](int fd) {
         hook(fd, 'a');
         addExitHook([fd] {
           hook(fd, 'x');  // added while the hooks run: not run
           if (::write(fd, "b", 1) == 1) exitProcess(9);
         });
         hook(fd, 'c');
         exitProcess(7);
       },
       "cb", 9},
      {"run, then exit",
       [](int fd) { hook(fd, 'a'), hook(fd, 'b'), runExitHooks(), runExitHooks(), exitProcess(3); },
       "ba", 3},
      {"by signal", [](int fd) { hook(fd, 'a'), hook(fd, 'b'), exitBySignal(SIGTERM); }, "ba",
       128 + SIGTERM},
      {"by a signal that is ignored by default",
       [](int fd) { hook(fd, 'a'), exitBySignal(SIGWINCH); }, "a", 128 + SIGWINCH},
  };
  for (const auto& c : cases) {
    Ended e = inChild(c.body);
    EXPECT_EQ(e.ran, c.ran) << c.name;
    EXPECT_EQ(e.status, c.status) << c.name;
  }
}

}  // namespace
}  // namespace korq
