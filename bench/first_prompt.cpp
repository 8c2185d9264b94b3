// korq-first-prompt RUNS PROMPT CMD [ARG...]: runs CMD RUNS times in a pseudo-terminal
// (80x24) and times each run from the fork to the moment PROMPT appears in its output; then
// sends Ctrl+D and waits for the end. Prints each run's time and the minimum, median and
// maximum in milliseconds. A run that shows no prompt within 20 s counts as a failure.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds to the prompt, or a negative value when it never came.
double oneRun(const std::string& prompt, char** argv) {
  winsize ws{};
  ws.ws_row = 24;
  ws.ws_col = 80;
  int master = -1;
  const Clock::time_point start = Clock::now();
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) {
    std::perror("forkpty");
    return -1;
  }
  if (pid == 0) {
    execvp(argv[0], argv);
    std::fprintf(stderr, "korq-first-prompt: %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
  }
  std::string seen;
  double ms = -1;
  const Clock::time_point deadline = start + std::chrono::seconds(20);
  while (Clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (poll(&p, 1, int(std::max<long long>(left, 1))) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // the program ended
    seen.append(buf, std::size_t(n));
    if (seen.find(prompt) != std::string::npos) {
      ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      break;
    }
  }
  if (ms >= 0) {
    [[maybe_unused]] ssize_t w = write(master, "\x04", 1);
  } else {
    kill(pid, SIGTERM);
    std::fprintf(stderr, "korq-first-prompt: no prompt; the output was:\n%s\n", seen.c_str());
  }
  // Read to the end so the program never blocks on a full terminal.
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    char buf[4096];
    if (read(master, buf, sizeof buf) <= 0) break;
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc >= 4 ? std::atoi(argv[1]) : 0;
  if (runs <= 0) {
    std::fprintf(stderr, "usage: korq-first-prompt RUNS PROMPT CMD [ARG...]\n");
    return 2;
  }
  const std::string prompt = argv[2];
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const double ms = oneRun(prompt, argv + 3);
    if (ms < 0) return 1;
    times.push_back(ms);
    std::printf("run %d: %.1f ms\n", i + 1, ms);
  }
  std::sort(times.begin(), times.end());
  std::printf("first prompt: min %.1f ms, median %.1f ms, max %.1f ms\n", times.front(),
              times[times.size() / 2], times.back());
  return 0;
}
