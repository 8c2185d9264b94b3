#include "util/pager_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "util/platform.h"

extern char** environ;

namespace korq {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The pager that runs now, for a signal handler; 0: none.
std::atomic<pid_t> runningPager{0};

// Whether command is words and NAME=value words only, nothing a shell would read otherwise.
bool plainCommand(std::string_view command) {
  return command.find_first_of("|&;<>()$`\\\"'*?[]#~%{}!\n") == std::string_view::npos;
}

// A plain command with "exec " before its program (after any NAME=value words).
std::string withExec(std::string_view command) {
  const std::string_view program = commandProgram(command);
  const std::size_t at = static_cast<std::size_t>(program.data() - command.data());
  return std::string(command.substr(0, at)) + "exec " + std::string(command.substr(at));
}

class ShellPager : public PagerProcess {
 public:
  ShellPager(pid_t pid, int in, struct sigaction oldInt, std::optional<termios> modes)
      : pid_(pid), in_(in), oldInt_(oldInt), modes_(modes) {}
  ~ShellPager() override {
    if (pid_ > 0) finish();
  }

  bool write(std::string_view text) override {
    if (in_ < 0) return false;
    if (writeAll(in_, text)) return true;
    ::close(in_);  // EPIPE: the pager was quit
    in_ = -1;
    return false;
  }

  int finish() override {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    runningPager.store(0);
    pid_ = -1;
    if (modes_) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &*modes_);
    ::sigaction(SIGINT, &oldInt_, nullptr);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_;
  int in_;
  struct sigaction oldInt_;
  std::optional<termios> modes_;
};

class ShellLauncher : public PagerLauncher {
 public:
  Result<std::unique_ptr<PagerProcess>> start(const std::string& command) override {
    const std::string program(commandProgram(command));
    if (!findsProgram(program, std::getenv("PATH"))) {
      return fail("pager \"" + command + "\": " + program + " not found");
    }
    // Everything the child needs is made before the fork: it only execs.
    std::vector<std::string> env;
    bool hasLess = false;
    for (char** e = environ; *e; ++e) {
      env.emplace_back(*e);
      hasLess |= std::strncmp(*e, "LESS=", 5) == 0;
    }
    if (!hasLess) env.emplace_back("LESS=FRSXK");  // K: Ctrl+C quits less, back to the prompt
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // A plain command replaces the shell (exec): then the pager alone gets Ctrl+C and the
    // end signal, and when it ends, it has ended. A command with shell syntax runs under
    // the shell, which ignores Ctrl+C so that it waits for the pager.
    const bool plain = plainCommand(command);
    const std::string line = plain ? withExec(command) : command;
    const char* argv[] = {"sh", "-c", line.c_str(), nullptr};

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      return fail("pager \"" + command + "\": pipe: " + std::strerror(errno));
    }
    std::optional<termios> modes;
    if (termios t{}; ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &t) == 0) modes = t;
    const pid_t pid = ::fork();
    if (pid < 0) {
      const int err = errno;
      ::close(fds[0]);
      ::close(fds[1]);
      return fail("pager \"" + command + "\": fork: " + std::strerror(err));
    }
    if (pid == 0) {
      // korq ignores SIGPIPE, and an ignored signal would stay ignored across exec.
      ::signal(SIGPIPE, SIG_DFL);
      ::signal(SIGINT, plain ? SIG_DFL : SIG_IGN);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      if (::dup2(fds[0], STDIN_FILENO) < 0) ::_exit(126);
      ::execve("/bin/sh", const_cast<char* const*>(argv), envp.data());
      ::_exit(127);
    }
    ::close(fds[0]);
    runningPager.store(pid);
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &old);
    return std::unique_ptr<PagerProcess>(std::make_unique<ShellPager>(pid, fds[1], old, modes));
  }
};

}  // namespace

std::unique_ptr<PagerLauncher> newPagerLauncher() { return std::make_unique<ShellLauncher>(); }

Result<int> runEditor(const std::string& command, const std::string& file) {
  // The file goes in as "$1", so no character of its name is shell syntax.
  const std::string line = command + " \"$1\"";
  const char* argv[] = {"sh", "-c", line.c_str(), "sh", file.c_str(), nullptr};
  std::optional<termios> modes;
  if (termios t{}; ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &t) == 0) modes = t;
  struct sigaction ignore {}, oldInt {}, oldQuit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &oldInt);
  ::sigaction(SIGQUIT, &ignore, &oldQuit);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGQUIT, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve("/bin/sh", const_cast<char* const*>(argv), environ);
    ::_exit(127);
  }
  const int err = errno;
  int status = 0;
  if (pid > 0) {
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (modes) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &*modes);
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGQUIT, &oldQuit, nullptr);
  if (pid < 0) return fail("editor \"" + command + "\": fork: " + std::strerror(err));
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

void endRunningPager() {
  if (const pid_t pid = runningPager.load(); pid > 0) ::kill(pid, SIGTERM);
}

bool findsProgram(std::string_view program, const char* path) {
  if (program.empty()) return false;
  auto executable = [](const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) &&
           ::access(file.c_str(), X_OK) == 0;
  };
  if (program.find('/') != std::string_view::npos) return executable(std::string(program));
  std::string_view dirs = path ? path : "";
  while (!dirs.empty()) {
    const std::size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    if (dir.empty()) dir = ".";  // an empty entry is the working folder
    if (executable(std::string(dir) + "/" + std::string(program))) return true;
  }
  return false;
}

std::string_view commandProgram(std::string_view command) {
  std::size_t at = 0;
  for (;;) {
    while (at < command.size() && isBlank(command[at])) ++at;
    std::size_t end = at;
    while (end < command.size() && !isBlank(command[end])) ++end;
    const std::string_view word = command.substr(at, end - at);
    const std::size_t eq = word.find('=');
    if (eq == std::string_view::npos || eq == 0 || word.find('/') < eq) return word;
    at = end;
  }
}

}  // namespace korq
