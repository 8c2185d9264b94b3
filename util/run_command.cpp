/*
 * Runs a shell command in a forked child whose output and error streams feed two pipes. The parent
 * drains both pipes in one poll() loop and only then reaps the child, because a child stuck
 * writing to a full pipe would never exit. A pipe or fork error becomes a failed Result, while a
 * failed exec shows up as status 127.
 */
#include "util/run_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace korq {

Result<CommandOutcome> runShellCommand(const std::string& shellCommand, std::size_t maxOut,
                                       std::size_t maxErr) {
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
  if (::pipe2(err, O_CLOEXEC) != 0) {
    // close() may change errno, so it is saved first.
    int e = errno;
    ::close(out[0]);
    ::close(out[1]);
    return fail(std::string("pipe: ") + std::strerror(e));
  }
  const bool terminalInput = ::isatty(STDIN_FILENO) == 1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    if (!terminalInput) {
      int null = ::open("/dev/null", O_RDONLY);
      if (null >= 0) ::dup2(null, STDIN_FILENO);
    }
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    ::signal(SIGPIPE, SIG_DFL);  // korq ignores it; the command gets the usual behaviour
    // The blocked-signal mask survives exec, so it is emptied for the command.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const char* argv[] = {"/bin/sh", "-c", shellCommand.c_str(), nullptr};
    ::execv("/bin/sh", const_cast<char* const*>(argv));
    ::_exit(127);
  }
  // Saved before the closes below can change it. The parent must drop its write ends, or read()
  // would never report end of file.
  const int forkErr = errno;
  ::close(out[1]);
  ::close(err[1]);
  if (pid < 0) {
    ::close(out[0]);
    ::close(err[0]);
    return fail(std::string("fork: ") + std::strerror(forkErr));
  }
  CommandOutcome o;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&o.out, &o.err};
  const std::size_t limit[2] = {maxOut, maxErr};
  int open = 2;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(fds[i].fd);
        // poll() ignores negative descriptors, so a finished stream keeps its slot without waking
        // the loop.
        fds[i].fd = -1;
        --open;
        continue;
      }
      // With a limit of 10 and 8 bytes kept, room is 2 and a read of 5 appends 2. At the limit
      // room is 0, and reading goes on only to keep the command from blocking.
      const std::size_t room = limit[i] - std::min(limit[i], into[i]->size());
      into[i]->append(buf, std::min(room, static_cast<std::size_t>(n)));
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) ::close(f.fd);
  }
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  // A command ended by SIGKILL (9) gives 137.
  o.status = WIFSIGNALED(st) ? 128 + WTERMSIG(st) : WEXITSTATUS(st);
  return o;
}

}  // namespace korq
