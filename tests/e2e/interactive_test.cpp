// korq's interactive prompt in a pseudo-terminal, typed into like a person would.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "tests/e2e/process.h"
#include "tools/demo_data.h"
#include "tools/demo_service.h"
#include "tools/test_service.h"

namespace korq::testing {
namespace {

using namespace std::chrono_literals;

// korq running on the slave side of a pseudo-terminal.
class PtyRun {
 public:
  PtyRun(const std::string& home, const std::string& cwd) {
    winsize ws{};
    ws.ws_row = 30;
    ws.ws_col = 100;
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      if (chdir(cwd.c_str()) != 0) _exit(127);
      setenv("HOME", home.c_str(), 1);
      setenv("TERM", "xterm", 1);
      execl(KORQ_BIN, KORQ_BIN, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~PtyRun() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  void send(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size()));
  }

  // Reads until the output so far holds needle (after what earlier waits consumed).
  bool waitFor(const std::string& needle, std::chrono::milliseconds limit = 5s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (seen_.find(needle, mark_) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, int(left.count())) <= 0) continue;
      char buf[4096];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return seen_.find(needle, mark_) != std::string::npos;
      seen_.append(buf, std::size_t(n));
    }
    mark_ = seen_.find(needle, mark_) + needle.size();
    return true;
  }

  // Waits up to five seconds for korq to end, reading its output meanwhile so it never
  // blocks on a full terminal; the exit status, or -1 when it is still running.
  int waitExit() {
    auto end = std::chrono::steady_clock::now() + 5s;
    bool closed = false;  // korq closed its side: it is ending
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      pid_t done = waitpid(pid_, &status, closed ? 0 : WNOHANG);
      if (done == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        char buf[4096];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0)
          seen_.append(buf, std::size_t(n));
        else
          closed = true;
      }
    }
    return -1;
  }

  termios modes() const {
    termios t{};
    tcgetattr(master_, &t);
    return t;
  }
  const std::string& output() const { return seen_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string seen_;
  std::size_t mark_ = 0;
};

struct Interactive : ::testing::Test {
  tools::TestService svc;
  TempDir home, work;
  void SetUp() override {
    svc.setFallback(tools::DemoService());
    std::filesystem::create_directories(home.path() + "/.korq");
    writeFile(home.path() + "/.korq/korq.toml",
              std::string("[[workspace]]\nworkspace = \"") + demo::workspace + "\"\ntoken = \"" +
                  demo::token + "\"\ndesc = \"demo\"\nhttps = false\nhost = \"" + svc.baseHost() +
                  "\"\n");
  }
  std::string history() { return readFile(home.path() + "/.korq/korq_history"); }
};

TEST_F(Interactive, CompleteRunAndLeaveWithCtrlD) {
  PtyRun korq(home.path(), work.path());
  ASSERT_TRUE(korq.waitFor("korq-demo > ")) << korq.output();
  korq.send("show_me");
  ASSERT_TRUE(korq.waitFor("show all metric names")) << korq.output();
  korq.send("\t");
  korq.send("\r");
  ASSERT_TRUE(korq.waitFor("measurements\r\n-------------------\r\ncpu\r\nmem\r\ndisk\r\n"))
      << korq.output();
  ASSERT_TRUE(korq.waitFor("3 rows, cost 1ms")) << korq.output();
  ASSERT_TRUE(korq.waitFor("korq-demo > ")) << korq.output();
  korq.send("\x04");
  EXPECT_EQ(korq.waitExit(), 0);
  EXPECT_EQ(history(), "show_measurement()");
  termios t = korq.modes();
  EXPECT_TRUE(t.c_lflag & ICANON);
  EXPECT_TRUE(t.c_lflag & ECHO);
  EXPECT_TRUE(t.c_lflag & ISIG);
}

TEST_F(Interactive, CtrlCCancelsARunningQueryAndExitLeaves) {
  tools::Reply slow(200, R"({"content":[]})");
  slow.delay = 4s;
  svc.script("POST", "/v1/query", slow);
  PtyRun korq(home.path(), work.path());
  ASSERT_TRUE(korq.waitFor("korq-demo > ")) << korq.output();
  korq.send("slow\r");
  ASSERT_TRUE(svc.waitForRequests(2, 3000ms));  // the token check, then the query
  auto started = std::chrono::steady_clock::now();
  korq.send("\x03");
  ASSERT_TRUE(korq.waitFor("query cancelled")) << korq.output();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  ASSERT_TRUE(korq.waitFor("korq-demo > ")) << korq.output();
  korq.send("exit\r");
  ASSERT_TRUE(korq.waitFor("Bye!")) << korq.output();
  EXPECT_EQ(korq.waitExit(), 0);
  EXPECT_EQ(history(), "slow\nexit");
  termios t = korq.modes();
  EXPECT_TRUE(t.c_lflag & ICANON);
  EXPECT_TRUE(t.c_lflag & ECHO);
}

}  // namespace
}  // namespace korq::testing
