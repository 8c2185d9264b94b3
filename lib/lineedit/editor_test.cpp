#include "lib/lineedit/editor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "tests/support/slowdown.h"

namespace korq::lineedit {
namespace {

void writeAll(int fd, std::string_view bytes) {
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Reads from fd into `seen` until `needle` shows up after `from` (true) or two seconds
// (scaled) pass.
bool waitFor(int fd, std::string& seen, std::string_view needle, std::size_t from = 0) {
  auto deadline = std::chrono::steady_clock::now() + testing::scaled(std::chrono::seconds(2));
  while (seen.find(needle, from) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

struct Pty {
  int master = -1, slave = -1;
  Pty() {
    winsize ws{};
    ws.ws_col = 60;
    ws.ws_row = 20;
    EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  }
  ~Pty() {
    ::close(master);
    ::close(slave);
  }
  termios modes() const {
    termios t{};
    ::tcgetattr(slave, &t);
    return t;
  }
};

TEST(Editor, PlainLinesWhenNotATerminal) {
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe2(out, O_NONBLOCK), 0);
  writeAll(in[1], "one\r\ntwo\n\nlast");
  ::close(in[1]);
  Settings settings;
  settings.title = "title";
  settings.history = {"seed"};
  settings.prompt = [] { return std::string("> "); };
  {
    Editor editor(settings, in[0], out[1]);
    EXPECT_EQ(editor.readLine(), "one");
    EXPECT_EQ(editor.readLine(), "two");
    EXPECT_EQ(editor.readLine(), "");
    EXPECT_EQ(editor.readLine(), "last");
    EXPECT_EQ(editor.readLine(), std::nullopt);
    EXPECT_EQ(editor.readLine(), std::nullopt);
    EXPECT_EQ(editor.history(), (std::vector<std::string>{"seed", "one", "two", "last"}));
  }
  char c;
  EXPECT_EQ(::read(out[0], &c, 1), -1);  // no prompt, no title, nothing written
  for (int fd : {in[0], out[0], out[1]}) ::close(fd);
}

// The editor in this process on a pseudo-terminal; a second thread types once the editor has
// drawn what it waits for (so every key arrives while raw mode is on).
TEST(Editor, PasteInterruptAndModesInATerminal) {
  Pty pty;
  const termios before = pty.modes();
  Settings settings;
  settings.title = "T";
  settings.prompt = [] { return std::string("p> "); };
  int beforeTerminalCalls = 0, interrupts = 0;
  settings.beforeTerminal = [&] { ++beforeTerminalCalls; };
  settings.interrupted = [&] { ++interrupts; };
  std::string seen;
  std::vector<std::optional<std::string>> lines;
  std::vector<std::string> recall;
  {
    Editor editor(settings, pty.slave, pty.slave);
    bool typed = false;
    std::thread typist([&] {
      // The pasted lines wait in the line for Enter.
      typed = waitFor(pty.master, seen, "p> ") &&
              (writeAll(pty.master, "\x1b[200~p1\r\np2\x1b[201~"), true) &&
              waitFor(pty.master, seen, "p2") && (writeAll(pty.master, "x\r"), true) &&
              waitFor(pty.master, seen, "p2x\r\n") &&
              waitFor(pty.master, seen, "p> ", seen.find("p2x\r\n")) &&
              (writeAll(pty.master, "ab\x03ok\r\x04"), true);
    });
    for (int i = 0; i < 3; ++i) {
      lines.push_back(editor.readLine());
      EXPECT_TRUE(sameModes(pty.modes(), before)) << "after line " << i;
    }
    typist.join();
    ASSERT_TRUE(typed) << seen;
    recall = editor.history();
  }
  char buf[4096];
  for (pollfd p{pty.master, POLLIN, 0}; ::poll(&p, 1, 0) == 1;) {  // what is left, all written
    ssize_t n = ::read(pty.master, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(lines, (std::vector<std::optional<std::string>>{"p1\np2x", "ok", std::nullopt}));
  EXPECT_EQ(recall, (std::vector<std::string>{"p1\np2x", "ok"}));
  EXPECT_EQ(beforeTerminalCalls, 3);
  EXPECT_EQ(interrupts, 1);
  auto count = [&](std::string_view s) {
    std::size_t n = 0;
    for (std::size_t at = seen.find(s); at != std::string::npos; at = seen.find(s, at + 1)) ++n;
    return n;
  };
  // The title is pushed once, set, and popped when the editor ends.
  EXPECT_EQ(count("\x1b[22;0t\x1b]0;T\x07"), 1u);
  EXPECT_EQ(count("\x1b[23;0t"), 1u);
  EXPECT_GT(seen.find("\x1b[23;0t"), seen.rfind("\x1b[?2004l"));
  EXPECT_EQ(count("\x1b[?2004h"), 3u);
  EXPECT_EQ(count("\x1b[?2004l"), 3u);
  // The pasted line on two rows.
  EXPECT_NE(seen.find("p> p1\r\np2"), std::string::npos) << ::testing::PrintToString(seen);
  EXPECT_NE(seen.find("p> ab^C\r\n"), std::string::npos) << seen;
}

// lineedit_demo in a pseudo-terminal of its own, as a user would run it.
class Demo : public ::testing::Test {
 protected:
  virtual const char* term() const { return "xterm"; }
  void SetUp() override {
    before = pty.modes();
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(pty.master);
      ::close(done[0]);
      if (::login_tty(pty.slave) != 0) ::_exit(126);
      ::setenv("TERM", term(), 1);
      ::execl(LINEEDIT_DEMO, LINEEDIT_DEMO, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(done[1]);
    exited = done[0];  // closes when the demo ends
  }
  void TearDown() override {
    if (pid > 0 && !reaped) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    ::close(exited);
  }
  // The demo's exit status as waitpid reports it, or -1 when it does not end in time.
  int waitForExit() {
    pollfd p{exited, POLLIN, 0};
    if (::poll(&p, 1, 2000) != 1) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    reaped = true;
    return status;
  }

  Pty pty;
  termios before{};
  pid_t pid = -1;
  int exited = -1;
  bool reaped = false;
  std::string seen;
  const std::string prompt = "demo-我的工作空间 > ";
};

TEST_F(Demo, CompletesAWordAndRestoresTheTerminal) {
  ASSERT_TRUE(waitFor(pty.master, seen, prompt)) << seen;
  EXPECT_FALSE(pty.modes().c_lflag & ECHO);  // raw while reading
  writeAll(pty.master, "sel\t\r\r");         // Enter takes the entry, the next one enters the line
  ASSERT_TRUE(waitFor(pty.master, seen, "got: [select]\r\n")) << seen;
  EXPECT_NE(seen.find(prompt + "select\r\n"), std::string::npos) << seen;
  ASSERT_TRUE(waitFor(pty.master, seen, prompt, seen.find("got: ["))) << seen;
  writeAll(pty.master, "\x04");
  int status = waitForExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(sameModes(pty.modes(), before));
  waitFor(pty.master, seen, "\x1b[23;0t");
  EXPECT_EQ(seen.find("\x1b[22;0t\x1b]0;lineedit demo\x07"), 0u) << seen;
  EXPECT_NE(seen.find("\x1b[23;0t"), std::string::npos) << "the title given back";
}

// SIGTERM with the menu open: the line is drawn once more without the menu, the terminal gets
// its modes and title back, and the process ends by the signal.
TEST_F(Demo, TerminationSignalClearsTheMenuAndRestoresTheTerminal) {
  ASSERT_TRUE(waitFor(pty.master, seen, prompt)) << seen;
  writeAll(pty.master, "sel");
  ASSERT_TRUE(waitFor(pty.master, seen, "pick columns")) << seen;
  std::size_t menuShown = seen.size();
  EXPECT_FALSE(pty.modes().c_lflag & ECHO);
  ::kill(pid, SIGTERM);
  int status = waitForExit();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(sameModes(pty.modes(), before));
  ASSERT_TRUE(waitFor(pty.master, seen, "\x1b[23;0t", menuShown)) << seen;
  std::string after = seen.substr(menuShown);
  EXPECT_NE(after.find("\x1b[J" + prompt + "sel\r\n"), std::string::npos)
      << ::testing::PrintToString(after);
  EXPECT_EQ(after.find("pick columns"), std::string::npos);
}

// TERM=dumb: the prompt as plain text, the terminal's own line editing, Ctrl+C a fresh prompt;
// not one escape sequence.
class DumbDemo : public Demo {
 protected:
  const char* term() const override { return "dumb"; }
};

TEST_F(DumbDemo, PromptAndPlainLinesWithoutEscapes) {
  ASSERT_TRUE(waitFor(pty.master, seen, prompt)) << seen;
  EXPECT_TRUE(pty.modes().c_lflag & ICANON);  // the terminal's line mode
  writeAll(pty.master, "sel\t\r");
  ASSERT_TRUE(waitFor(pty.master, seen, "got: [sel\t]\r\n")) << seen;
  ASSERT_TRUE(waitFor(pty.master, seen, prompt, seen.find("got: ["))) << seen;
  std::size_t mark = seen.size();
  writeAll(pty.master, "dropped\x03");
  ASSERT_TRUE(waitFor(pty.master, seen, prompt, mark)) << seen;
  writeAll(pty.master, "ok\r");
  ASSERT_TRUE(waitFor(pty.master, seen, "got: [ok]\r\n", mark)) << seen;
  writeAll(pty.master, "\x04");
  int status = waitForExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(seen.find('\x1b'), std::string::npos) << ::testing::PrintToString(seen);
  EXPECT_TRUE(sameModes(pty.modes(), before));
}

}  // namespace
}  // namespace korq::lineedit
