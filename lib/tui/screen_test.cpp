/*
 * Tests how key and mouse codes turn into names such as <C-c>, and how a terminal screen reports
 * that it cannot start. In place of the real standard streams, the screen is given pipe ends and a
 * pseudo-terminal, so the outcome does not depend on where the tests run. One test changes TERM
 * for the whole process and puts it back at its end.
 */
#include "lib/tui/screen.h"

#include <curses.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace korq::tui {
namespace {

// The flag decides how a code is read. As a character, 0x85 is an unprintable control code and
// falls back to its decimal value, 133; as a function key, 0x1FF has no name and falls back to 511
// in the same way.
TEST(Screen, KeyNames) {
  struct Case {
    bool function;
    unsigned code;
    const char* name;
  } cases[] = {
      {false, 'q', "q"},
      {false, 3, "<C-c>"},
      {false, 'Q', "Q"},
      {false, 26, "<C-z>"},
      {false, 13, "<Enter>"},
      {false, 27, "<Escape>"},
      {false, 127, "<Backspace>"},
      {false, 0xE9, "é"},
      {false, 0x65E5, "日"},
      {false, 0x85, "<Key 133>"},
      {true, KEY_UP, "<Up>"},
      {true, KEY_F(5), "<F5>"},
      {true, KEY_RESIZE, "<Resize>"},
      {true, 0x1FF, "<Key 511>"},
  };
  for (const Case& c : cases) EXPECT_EQ(keyName(c.function, c.code), c.name) << c.code;
  EXPECT_EQ(mouseName(BUTTON1_PRESSED), "<MouseLeft>");
  EXPECT_EQ(mouseName(BUTTON4_PRESSED), "<MouseWheelUp>");
  EXPECT_EQ(mouseName(BUTTON1_RELEASED), "<MouseRelease>");
}

TEST(Screen, StartFailsAsAValueWhenTheOutputIsNotATerminal) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Neither pipe end is a terminal, yet the message names the output, so that is the one reported
  // when both are wrong.
  auto screen = newTerminalScreen(fds[0], fds[1]);
  Status started = screen->start();
  EXPECT_FALSE(started);
  EXPECT_EQ(started.error(), "start terminal screen failed: standard output is not a terminal");
  screen->stop();  // nothing to give back
  ::close(fds[0]);
  ::close(fds[1]);
}

// check() finds what start() would say, without taking the terminal over.
TEST(Screen, CheckTellsWhetherTheTerminalCanShowAScreen) {
  // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test process.
  // Its other side can be opened only after grantpt and unlockpt.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int tty = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(tty, 0);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const char* was = std::getenv("TERM");
  // Copied because setenv and unsetenv may invalidate the text getenv returned. Afterwards was
  // serves only as a null test, which tells an unset TERM from an empty one.
  const std::string saved = was ? was : "";
  struct Case {
    int in, out;
    const char* term;  // nullptr: unset
    std::string failure;
  } cases[] = {
      {tty, tty, "xterm", ""},
      {tty, tty, "dumb", "start terminal screen failed: terminal dumb cannot move the cursor"},
      {tty, tty, "no-such-terminal-korq",
       "start terminal screen failed: terminal no-such-terminal-korq is unknown"},
      {tty, tty, nullptr, "start terminal screen failed: terminal (unset) is unknown"},
      {tty, fds[1], "xterm", "start terminal screen failed: standard output is not a terminal"},
      {fds[0], tty, "xterm", "start terminal screen failed: standard input is not a terminal"},
  };
  for (const Case& c : cases) {
    if (c.term)
      ::setenv("TERM", c.term, 1);
    else
      ::unsetenv("TERM");
    auto screen = newTerminalScreen(c.in, c.out);
    const Status usable = screen->check();
    EXPECT_EQ(usable ? "" : usable.error(), c.failure) << (c.term ? c.term : "(unset)");
    // start() runs only where it is expected to fail, with the same text as check(); in the usable
    // case it would take the terminal over.
    if (!c.failure.empty()) {
      const Status started = screen->start();
      EXPECT_EQ(started ? "" : started.error(), c.failure);
    }
  }
  if (was)
    ::setenv("TERM", saved.c_str(), 1);
  else
    ::unsetenv("TERM");
  for (int fd : {master, tty, fds[0], fds[1]}) ::close(fd);
}

}  // namespace
}  // namespace korq::tui
