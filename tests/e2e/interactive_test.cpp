// korq's interactive prompt in a pseudo-terminal, typed into like a person would.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "tests/e2e/process.h"
#include "tests/e2e/tmux_run.h"
#include "tests/support/slowdown.h"
#include "tools/demo_data.h"
#include "tools/demo_service.h"
#include "tools/test_service.h"

namespace korq::testing {
namespace {

using namespace std::chrono_literals;

// korq running on the slave side of a pseudo-terminal, or an interactive bash (with job
// control) that korq is started from.
class PtyRun {
 public:
  struct Options {
    std::string term = "xterm";
    bool underBash = false;
    // Colours in the line being typed; off by default, so that tests match the typed text.
    bool colour = false;
  };
  PtyRun(const std::string& home, const std::string& cwd) : PtyRun(home, cwd, Options()) {}
  PtyRun(const std::string& home, const std::string& cwd, const Options& o) {
    winsize ws{};
    ws.ws_row = 30;
    ws.ws_col = 100;
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      if (chdir(cwd.c_str()) != 0) _exit(127);
      setenv("HOME", home.c_str(), 1);
      setenv("TERM", o.term.c_str(), 1);
      // korq finds no pager: results show as printed (pager_test.cpp pages them).
      unsetenv("PAGER");
      if (o.colour) {
        unsetenv("NO_COLOR");
      } else {
        setenv("NO_COLOR", "1", 1);
      }
      if (!o.underBash) setenv("PATH", "/nonexistent", 1);
      if (o.underBash) {
        setenv("PS1", "$ ", 1);
        execl("/bin/bash", "bash", "--norc", "--noprofile", "-i", static_cast<char*>(nullptr));
      } else {
        execl(KORQ_BIN, KORQ_BIN, static_cast<char*>(nullptr));
      }
      _exit(127);
    }
  }
  void send(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size()));
  }

  // Reads until the output so far holds needle (after what earlier waits consumed).
  bool waitFor(const std::string& needle, std::chrono::milliseconds limit = 5s) {
    auto end = std::chrono::steady_clock::now() + scaled(limit);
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

  // Waits up to five seconds (scaled) for korq to end, reading its output meanwhile so it
  // never blocks on a full terminal; the exit status, or -1 when it is still running.
  int waitExit() {
    auto end = std::chrono::steady_clock::now() + scaled(5s);
    bool closed = false;  // korq closed its side: it is ending
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      pid_t done = waitpid(pid_, &status, closed ? 0 : WNOHANG);
      if (done == pid_) {
        exited_ = true;
        // What it wrote last is still to be read: up to the end of the terminal.
        for (pollfd p{master_, POLLIN, 0}; !closed && poll(&p, 1, 1000) > 0;) {
          char buf[4096];
          ssize_t n = read(master_, buf, sizeof buf);
          if (n > 0)
            seen_.append(buf, std::size_t(n));
          else
            closed = true;
        }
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

  pid_t pid() const { return pid_; }
  // Output from the last wait's match on.
  std::string rest() const { return seen_.substr(mark_); }
  termios modes() const {
    termios t{};
    tcgetattr(master_, &t);
    return t;
  }
  // The terminal is in its own line mode again, echo and signal keys on.
  bool restored() const {
    termios t = modes();
    return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_lflag & ISIG);
  }
  // Ctrl+D at the prompt; the exit status.
  int leave() {
    send("\x04");
    return waitExit();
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
  tools::TestService svc;      // the query service
  tools::TestService release;  // the release server, publishing this build's version
  TempDir home, work;
  void SetUp() override {
    svc.setFallback(tools::DemoService());
    release.setFallback(tools::DemoService());
    setenv("KORQ_TEST_RELEASE_URL", release.baseURL().c_str(), 1);  // korq inherits it
    std::filesystem::create_directories(home.path() + "/.korq");
    writeFile(home.path() + "/.korq/korq.toml",
              std::string("[[workspace]]\nworkspace = \"") + demo::workspace + "\"\ntoken = \"" +
                  demo::token + "\"\ndesc = \"demo\"\nhttps = false\nhost = \"" + svc.baseHost() +
                  "\"\n");
  }
  void TearDown() override { unsetenv("KORQ_TEST_RELEASE_URL"); }
  std::string history() { return readFile(home.path() + "/.korq/korq_history"); }
};

// Enter on a highlighted completion takes it and closes the menu; the next Enter runs the line.
TEST_F(Interactive, CompleteRunAndLeaveWithCtrlD) {
  PtyRun korq(home.path(), work.path());
  ASSERT_TRUE(korq.waitFor("korq-demo > ")) << korq.output();
  korq.send("show_me");
  ASSERT_TRUE(korq.waitFor("show all metric names")) << korq.output();
  korq.send("\t\rx");
  // Still the line being edited: x lands after the accepted entry.
  ASSERT_TRUE(korq.waitFor("korq-demo > show_measurement()x")) << korq.output();
  korq.send("\x7f\r");
  ASSERT_TRUE(korq.waitFor("measurements\r\n-------------------\r\ncpu\r\nmem\r\ndisk\r\n"))
      << korq.output();
  ASSERT_TRUE(korq.waitFor("3 rows, cost 1ms")) << korq.output();
  ASSERT_TRUE(korq.waitFor("korq-demo > ")) << korq.output();
  EXPECT_EQ(svc.requestCount(), 2u);  // the token check and one query
  // After a namespace prefix, the printed name cpu completes; the prefix stays.
  korq.send("M::cp\t\r");
  ASSERT_TRUE(korq.waitFor("korq-demo > M::cpu")) << korq.rest();
  korq.send("\r");
  ASSERT_TRUE(korq.waitFor("10 rows, cost 12ms")) << korq.rest();
  ASSERT_TRUE(korq.waitFor("korq-demo > ")) << korq.rest();
  EXPECT_EQ(korq.leave(), 0);
  EXPECT_EQ(history(), "show_measurement()\nM::cpu");
  EXPECT_TRUE(korq.restored());
}

// Ctrl+C at the continuation prompt gives up the pending lines: the next line is a query of
// its own.
TEST_F(Interactive, CtrlCAtTheContinuationPromptDropsThePendingLines) {
  PtyRun korq(home.path(), work.path());
  ASSERT_TRUE(korq.waitFor("korq-demo > ")) << korq.output();
  korq.send("M::cpu \\\r");
  ASSERT_TRUE(korq.waitFor("\x1b[J> ")) << korq.output();
  korq.send("lim\x03");
  ASSERT_TRUE(korq.waitFor("> lim^C\r\n")) << korq.output();
  ASSERT_TRUE(korq.waitFor("korq-demo > ")) << korq.output();
  korq.send("M::mem\r");
  ASSERT_TRUE(korq.waitFor("5 rows, cost 3ms")) << korq.output();
  auto reqs = svc.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_NE(reqs[1].body.find(R"("Query":"M::mem")"), std::string::npos) << reqs[1].body;
  // Keys typed before the prompt shows would go to the terminal's own line mode.
  ASSERT_TRUE(korq.waitFor("korq-demo > ")) << korq.rest();
  EXPECT_EQ(korq.leave(), 0);
}

// A pasted query of several lines waits in the line, shown across rows; Enter runs it as one
// query.
TEST_F(Interactive, PastedLinesWaitForEnter) {
  PtyRun korq(home.path(), work.path());
  ASSERT_TRUE(korq.waitFor("korq-demo > ")) << korq.output();
  korq.send("\x1b[200~M::cpu\r\n  LIMIT  1\r\n\x1b[201~x");
  ASSERT_TRUE(korq.waitFor("korq-demo > M::cpu\r\n  LIMIT  1\r\nx")) << korq.output();
  EXPECT_EQ(svc.requestCount(), 1u);  // only the token check: nothing ran
  korq.send("\x7f\r");
  ASSERT_TRUE(korq.waitFor("unknown query: M::cpu LIMIT 1\r\n")) << korq.output();
  auto reqs = svc.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_NE(reqs[1].body.find(R"("Query":"M::cpu LIMIT 1")"), std::string::npos) << reqs[1].body;
  ASSERT_TRUE(korq.waitFor("korq-demo > ")) << korq.rest();
  EXPECT_EQ(korq.leave(), 0);
}

// Ctrl+C while a large result prints stops the printing at the next row, says so in red and
// gives the prompt back.
TEST_F(Interactive, CtrlCStopsPrintingALargeResult) {
  tools::DemoOptions big;
  big.bigRows = 200000;
  svc.setFallback(tools::DemoService(big));
  PtyRun korq(home.path(), work.path());
  ASSERT_TRUE(korq.waitFor("korq-demo > ")) << korq.output();
  korq.send("M::big\r");
  ASSERT_TRUE(korq.waitFor("[ 1000.big ]")) << korq.output();
  korq.send("\x03");
  ASSERT_TRUE(korq.waitFor("\x1b[31moutput interrupted\r\n\x1b[0m", 10s)) << korq.rest();
  ASSERT_TRUE(korq.waitFor("korq-demo > ")) << korq.rest();
  EXPECT_EQ(korq.output().find("[ 200000.big ]"), std::string::npos);
  EXPECT_EQ(korq.output().find("rows, cost 42ms"), std::string::npos);
  korq.send("exit\r");
  ASSERT_TRUE(korq.waitFor("Bye!")) << korq.rest();
  EXPECT_EQ(korq.waitExit(), 0);
}

// Ctrl+Z at the prompt stops korq with the terminal as it was (no menu, bracketed paste off,
// the title given back); fg brings the line back, and it goes on working.
TEST_F(Interactive, CtrlZSuspendsAndFgResumes) {
  PtyRun shell(home.path(), work.path(), {"xterm", true});
  ASSERT_TRUE(shell.waitFor("$ ")) << shell.output();
  shell.send(std::string(KORQ_BIN) + "\r");
  ASSERT_TRUE(shell.waitFor("korq-demo > ")) << shell.output();
  shell.send("show_m");
  ASSERT_TRUE(shell.waitFor("show all metric names")) << shell.output();
  shell.send("\x1a");
  ASSERT_TRUE(shell.waitFor("Stopped")) << shell.rest();
  std::string stopping = shell.output().substr(shell.output().rfind("show all metric names"));
  EXPECT_NE(stopping.find("\x1b[J"
                          "korq-demo > show_m\r\n"),
            std::string::npos)
      << stopping;
  EXPECT_NE(stopping.find("\x1b[?2004l"), std::string::npos);
  EXPECT_NE(stopping.find("\x1b[23;0t"), std::string::npos);
  shell.send("fg\r");
  ASSERT_TRUE(shell.waitFor("korq-demo > show_m")) << shell.rest();
  ASSERT_TRUE(shell.waitFor("show all metric names")) << shell.rest();
  shell.send("\t\r\r");
  ASSERT_TRUE(shell.waitFor("3 rows, cost 1ms")) << shell.rest();
  ASSERT_TRUE(shell.waitFor("korq-demo > ")) << shell.rest();
  shell.send("exit\r");
  ASSERT_TRUE(shell.waitFor("Bye!")) << shell.rest();
  ASSERT_TRUE(shell.waitFor("$ ")) << shell.rest();
  shell.send("exit\r");
  EXPECT_EQ(shell.waitExit(), 0);
  EXPECT_EQ(history(), "show_measurement()\nexit");
}

// SIGTERM or SIGHUP at the prompt (the menu open): the line without the menu, the terminal
// restored, the history saved, and korq ends by the signal.
TEST_F(Interactive, EndSignalsSaveTheHistory) {
  for (int sig : {SIGTERM, SIGHUP}) {
    std::filesystem::remove(home.path() + "/.korq/korq_history");
    PtyRun korq(home.path(), work.path());
    ASSERT_TRUE(korq.waitFor("korq-demo > ")) << korq.output();
    korq.send("json\r");
    ASSERT_TRUE(korq.waitFor("korq-demo > ")) << korq.output();
    korq.send("show_m");
    ASSERT_TRUE(korq.waitFor("show all metric names")) << korq.output();
    kill(korq.pid(), sig);
    EXPECT_EQ(korq.waitExit(), 128 + sig) << sig;
    EXPECT_EQ(history(), "json") << sig;
    std::string after = korq.rest();
    EXPECT_NE(after.find("\x1b[J"
                         "korq-demo > show_m\r\n"),
              std::string::npos)
        << after;
    EXPECT_EQ(after.find("show all metric names"), std::string::npos) << after;
    EXPECT_NE(after.find("\x1b[23;0t"), std::string::npos) << after;
    EXPECT_TRUE(korq.restored());
  }
}

// SIGTERM while a query runs stops it; the history is saved all the same.
TEST_F(Interactive, EndSignalDuringAQuery) {
  tools::Reply slow(200, R"({"content":[]})");
  slow.delay = scaled(30s);  // never sent before korq gives up
  svc.script("POST", "/v1/query", slow);
  PtyRun korq(home.path(), work.path());
  ASSERT_TRUE(korq.waitFor("korq-demo > ")) << korq.output();
  korq.send("slow\r");
  ASSERT_TRUE(svc.waitForRequests(2, scaled(3s)));
  kill(korq.pid(), SIGTERM);
  EXPECT_EQ(korq.waitExit(), 128 + SIGTERM);
  EXPECT_EQ(history(), "slow");
}

// TERM=dumb: the prompt and plain lines, Ctrl+C as at any prompt; not one escape sequence.
TEST_F(Interactive, DumbTerminal) {
  PtyRun korq(home.path(), work.path(), {"dumb", false});
  ASSERT_TRUE(korq.waitFor("korq-demo > ")) << korq.output();
  korq.send("show_measurement()\r");
  ASSERT_TRUE(korq.waitFor("3 rows, cost 1ms\r\nkorq-demo > ")) << korq.output();
  korq.send("M::cpu \\\r");
  ASSERT_TRUE(korq.waitFor("\r\n> ")) << korq.output();
  korq.send("\x03");
  ASSERT_TRUE(korq.waitFor("korq-demo > ")) << korq.output();
  korq.send("exit\r");
  ASSERT_TRUE(korq.waitFor("Bye!")) << korq.output();
  EXPECT_EQ(korq.waitExit(), 0);
  EXPECT_EQ(korq.output().find('\x1b'), std::string::npos) << korq.output();
  EXPECT_EQ(history(), "show_measurement()\nM::cpu \\\nexit");
}

TEST_F(Interactive, CtrlCCancelsARunningQueryAndExitLeaves) {
  tools::Reply slow(200, R"({"content":[]})");
  slow.delay = scaled(30s);  // never sent before korq gives up
  svc.script("POST", "/v1/query", slow);
  PtyRun korq(home.path(), work.path());
  ASSERT_TRUE(korq.waitFor("korq-demo > ")) << korq.output();
  korq.send("slow\r");
  ASSERT_TRUE(svc.waitForRequests(2, scaled(3s)));  // the token check, then the query
  // The reply would come after the cancel has long been seen.
  korq.send("\x03");
  ASSERT_TRUE(korq.waitFor("query cancelled")) << korq.output();
  ASSERT_TRUE(korq.waitFor("korq-demo > ")) << korq.output();
  korq.send("exit\r");
  ASSERT_TRUE(korq.waitFor("Bye!")) << korq.output();
  EXPECT_EQ(korq.waitExit(), 0);
  EXPECT_EQ(history(), "slow\nexit");
  EXPECT_TRUE(korq.restored());
}

// korq in a tmux window: a real terminal that rewraps its rows on a resize, whose screen and
// cursor the test can read. The window stays a minute after korq ends.
std::unique_ptr<TmuxRun> korqInTmux(const std::string& home, const std::string& cwd, int columns,
                                    int rows) {
  return std::make_unique<TmuxRun>(
      std::string("sh -c '") + KORQ_BIN + "; exec sleep 60'",
      std::map<std::string, std::string>{{"HOME", home}, {"TERM", "xterm"}}, columns, rows, cwd);
}

// The rows of prompt and text on a terminal `columns` wide (no wide characters, no line feeds).
std::vector<std::string> rowsOf(const std::string& line, std::size_t columns) {
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < line.size(); at += columns)
    rows.push_back(line.substr(at, columns));
  return rows;
}

// Resizes redraw a wrapped line in place below earlier output: no stale copies, whatever the
// widths, and the cursor where it belongs.
TEST_F(Interactive, ResizeRedrawsTheLineInPlace) {
  if (!TmuxRun::available()) GTEST_SKIP() << "tmux is not installed";
  auto tp = korqInTmux(home.path(), work.path(), 100, 30);
  TmuxRun& t = *tp;
  ASSERT_TRUE(t.waitText("korq-demo >")) << t.screen();
  t.type("show_measurement()");
  t.key("Enter");
  const std::string line = "korq-demo > " + std::string(150, 'x');
  ASSERT_TRUE(t.waitText("3 rows, cost 1ms\nkorq-demo >"));
  t.type(std::string(150, 'x'));
  for (int width : {100, 60, 100, 37, 81}) {
    t.resize(width, 30);
    std::vector<std::string> want = rowsOf(line, static_cast<std::size_t>(width));
    // Below the output: the line's rows, then nothing; no other row holds the line.
    auto drawn = [&](const std::vector<std::string>& s) {
      auto at = std::find(s.begin(), s.end(), "3 rows, cost 1ms");
      if (at == s.end() || s.end() - at <= static_cast<long>(want.size())) return false;
      std::vector<std::string> below(at + 1, at + 1 + static_cast<long>(want.size()));
      long xs = std::count_if(s.begin(), s.end(), [](const std::string& r) {
        return r.find("xxx") != std::string::npos;
      });
      return below == want && xs == static_cast<long>(want.size()) &&
             std::all_of(at + 1 + static_cast<long>(want.size()), s.end(),
                         [](const std::string& r) { return r.empty(); });
    };
    ASSERT_TRUE(t.waitUntil(drawn)) << width << ":\n" << t.screen();
    auto [x, y] = t.cursor();
    auto s = t.rows();
    long top = std::find(s.begin(), s.end(), "3 rows, cost 1ms") - s.begin() + 1;
    EXPECT_EQ(x, static_cast<int>(line.size() % static_cast<std::size_t>(width))) << width;
    EXPECT_EQ(y, top + static_cast<long>(line.size() / static_cast<std::size_t>(width))) << width;
  }
}

// In a window of five rows the menu takes the four rows under the line; a pasted line of
// 3,000 characters shows the rows around the cursor, with the cursor on its character.
TEST_F(Interactive, TheDrawingFitsTheWindow) {
  if (!TmuxRun::available()) GTEST_SKIP() << "tmux is not installed";
  auto tp = korqInTmux(home.path(), work.path(), 80, 5);
  TmuxRun& t = *tp;
  ASSERT_TRUE(t.waitText("korq-demo >")) << t.screen();
  t.type("s");
  ASSERT_TRUE(t.waitUntil([](auto s) {
    return s.size() == 5 && s[0] == "korq-demo > s" &&
           s[4].find("show_field_key()") != std::string::npos;
  })) << t.screen();
  EXPECT_EQ(t.cursor(), std::make_pair(13, 0));

  t.resize(80, 24);
  t.key("C-u");
  std::string word;
  for (int i = 0; i < 3000; ++i) word += static_cast<char>('a' + i % 26);
  t.paste("select " + word + "\nfrom cpu");
  ASSERT_TRUE(t.waitText("from cpu")) << t.screen();
  auto under = [&] {
    auto [x, y] = t.cursor();
    auto s = t.rows();
    return static_cast<std::size_t>(y) < s.size() && static_cast<std::size_t>(x) < s[y].size()
               ? s[y][x]
               : ' ';
  };
  t.key("Home");
  ASSERT_TRUE(t.waitUntil([](auto s) { return s[0].rfind("korq-demo > select abc", 0) == 0; }))
      << t.screen();
  EXPECT_EQ(t.cursor(), std::make_pair(12, 0));
  EXPECT_EQ(under(), 's');
  t.key("M-f");
  t.key("M-f");
  for (int i = 0; i < 5; ++i) t.key("Left");
  // The cursor on letter 2,995 of the word: 'f'; the prompt has gone up out of view.
  ASSERT_TRUE(t.waitUntil([](auto s) { return s[0].rfind("korq-demo", 0) != 0; })) << t.screen();
  EXPECT_EQ(under(), 'f') << t.screen();
  EXPECT_LT(t.cursor().second, 24);
}

// The line in colour as it is typed (an unclosed quote in red), and the newest matching query
// of the history as grey text after the cursor, taken with Right.
TEST_F(Interactive, ColoursAndHistorySuggestion) {
  writeFile(home.path() + "/.korq/korq_history", "M::cpu\nshow_measurement()");
  PtyRun::Options colour;
  colour.colour = true;
  PtyRun korq(home.path(), work.path(), colour);
  ASSERT_TRUE(korq.waitFor("korq-demo > ")) << korq.output();
  korq.send("M::cpu {host = \"we");
  ASSERT_TRUE(korq.waitFor("\x1b[36mM::\x1b[0mcpu \x1b[1;31m{\x1b[0mhost = \x1b[1;31m\"we\x1b[0m"))
      << korq.output();
  korq.send("\x15M::");  // Ctrl+U, then the start of the query in the history
  ASSERT_TRUE(korq.waitFor("\x1b[36mM::\x1b[0m\x1b[90mcpu\x1b[0m")) << korq.rest();
  korq.send("\x1b[C\r");  // Right takes it; Enter runs it
  ASSERT_TRUE(korq.waitFor("10 rows, cost 12ms")) << korq.rest();
  ASSERT_TRUE(korq.waitFor("korq-demo > ")) << korq.rest();
  EXPECT_EQ(korq.leave(), 0);
  EXPECT_EQ(history(), "M::cpu\nshow_measurement()\nM::cpu");
}

// A query continued with a backslash, as the history file holds it today, comes back with Up
// as one entry across two rows and runs as one query; the file keeps its lines.
TEST_F(Interactive, AContinuedQueryIsRecalledAsOne) {
  writeFile(home.path() + "/.korq/korq_history", "M::cpu \\\nby host\nM::mem");
  PtyRun korq(home.path(), work.path());
  ASSERT_TRUE(korq.waitFor("korq-demo > ")) << korq.output();
  korq.send("\x1b[A\x1b[A");  // Up, Up
  ASSERT_TRUE(korq.waitFor("korq-demo > M::cpu \r\nby host")) << korq.output();
  korq.send("\r");
  ASSERT_TRUE(korq.waitFor("unknown query: M::cpu by host")) << korq.rest();
  ASSERT_TRUE(korq.waitFor("korq-demo > ")) << korq.rest();
  EXPECT_EQ(korq.leave(), 0);
  EXPECT_EQ(history(), "M::cpu \\\nby host\nM::mem\nM::cpu by host");
}

// Ctrl+X Ctrl+E and "edit" open the line, or the last query, in $VISUAL with the terminal in
// its normal modes and a file only the user can read, removed afterwards. Status 0: the
// file's text becomes the line (not run); another status keeps the line.
TEST_F(Interactive, ExternalEditorReplacesOrKeepsTheLine) {
  if (!TmuxRun::available()) GTEST_SKIP() << "tmux is not installed";
  const std::string w = work.path();
  writeFile(w + "/edit.sh", "#!/bin/sh\n"
                            "stat -c %a \"$1\" >> " + w + "/modes\n"
                            "echo \"$1\" >> " + w + "/files\n"
                            "cat \"$1\" >> " + w + "/seen\n"
                            "stty -a > " + w + "/stty\n"
                            "printf 'M::mem\\n' > \"$1\"\n"
                            "[ -e " + w + "/fail ] && exit 1\n"
                            "exit 0\n");
  std::filesystem::permissions(w + "/edit.sh", std::filesystem::perms::owner_all);
  TmuxRun t(std::string("sh -c '") + KORQ_BIN + "; exec sleep 60'",
            {{"HOME", home.path()}, {"TERM", "xterm"}, {"VISUAL", w + "/edit.sh"},
             {"EDITOR", "false"}},
            80, 24, w);
  ASSERT_TRUE(t.waitText("korq-demo >")) << t.screen();
  const std::string modes = t.terminalModes();

  t.type("M::cpu");
  t.keys({"C-x", "C-e"});
  ASSERT_TRUE(t.waitText("korq-demo > M::mem")) << t.screen();
  EXPECT_EQ(t.terminalModes(), modes);
  EXPECT_EQ(readFile(w + "/seen"), "M::cpu\n");
  EXPECT_EQ(readFile(w + "/modes"), "600\n");
  const std::string stty = readFile(w + "/stty");
  EXPECT_NE(stty.find(" icanon"), std::string::npos) << stty;
  EXPECT_NE(stty.find(" echo "), std::string::npos) << stty;
  std::string file = readFile(w + "/files");
  file.pop_back();
  EXPECT_FALSE(std::filesystem::exists(file)) << file;
  EXPECT_EQ(svc.requestCount(), 1u);  // the token check only: the line was not run

  writeFile(w + "/fail", "");
  t.type(" by host");
  t.keys({"C-x", "C-e"});
  ASSERT_TRUE(t.waitScreen([&](const std::string&) {
    return readFile(w + "/seen") == "M::cpu\nM::mem by host\n";
  })) << t.screen();
  ASSERT_TRUE(t.waitText("korq-demo > M::mem by host")) << t.screen();
  t.key("Enter");
  ASSERT_TRUE(t.waitText("unknown query: M::mem by host")) << t.screen();  // it ran

  // "edit": the last query, not the command itself, then in the next line.
  std::filesystem::remove(w + "/fail");
  t.type("pager_off");
  t.key("Enter");
  t.type("EDIT");
  t.key("Enter");
  ASSERT_TRUE(t.waitScreen([&](const std::string&) {
    return readFile(w + "/seen") == "M::cpu\nM::mem by host\nM::mem by host\n";
  })) << t.screen();
  // The line is "M::mem" (the history suggests " by host" after it): Enter runs just that.
  ASSERT_TRUE(t.waitText("korq-demo > M::mem")) << t.screen();
  t.key("Enter");
  ASSERT_TRUE(t.waitScreen([&](std::string screen) {  // the result, a new prompt
    while (!screen.empty() && screen.back() == '\n') screen.pop_back();
    return screen.ends_with("rows, cost 3ms\nkorq-demo >") &&
           t.scrollback().find("\nkorq-demo > M::mem\n") != std::string::npos;
  })) << t.scrollback();
  EXPECT_EQ(t.terminalModes(), modes);
}

}  // namespace
}  // namespace korq::testing
