#include "lib/tui/screen.h"

#include <curses.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace korq::tui {
namespace {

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
  auto screen = newTerminalScreen(fds[0], fds[1]);
  Status started = screen->start();
  EXPECT_FALSE(started);
  EXPECT_EQ(started.error(), "start terminal screen failed: standard output is not a terminal");
  screen->stop();  // nothing to give back
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace korq::tui
