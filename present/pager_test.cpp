#include "present/pager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "util/fake_pager.h"

namespace korq {
namespace {

TEST(Pager, Command) {
  struct Case {
    std::string configured;
    const char* env;
    bool less;
    std::string command;
  } cases[] = {
      {"most -s", "pg", true, "most -s"},
      {"", "pg", true, "pg"},
      {"", "", true, "less -SRXF"},
      {"", nullptr, true, "less -SRXF"},
      {"", nullptr, false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pagerCommand(c.configured, c.env, c.less), c.command) << c.configured << c.env;
  }
}

TEST(Pager, ScreenRows) {
  struct Case {
    std::vector<std::string> pieces;
    int columns;
    long long rows;
  } cases[] = {
      {{""}, 80, 0},
      {{"a"}, 80, 1},
      {{"a\n"}, 80, 1},
      {{"\n\n"}, 80, 2},
      {{std::string(80, 'x') + "\n"}, 80, 1},
      {{std::string(81, 'x') + "\n"}, 80, 2},
      {{std::string(79, 'x') + "我\n"}, 80, 2},  // a wide character does not fit the last column
      {{"\x1b[31m" + std::string(80, 'x') + "\x1b[0m\n"}, 80, 1},  // colours take no room
      {{"a\tb\tc"}, 10, 2},
      {{"abc\rdef\n"}, 80, 1},
      {{"e\u0301\n"}, 1, 1},  // a combining mark takes no column
      // A character or an escape split between two writes.
      {{std::string(79, 'x') + "\xE6", "\x88\x91\n"}, 80, 2},
      {{std::string(80, 'x') + "\x1b[3", "1m\n"}, 80, 1},
  };
  for (const Case& c : cases) {
    ScreenRows rows(c.columns);
    for (const auto& p : c.pieces) rows.feed(p);
    EXPECT_EQ(rows.rows(), c.rows) << c.pieces[0];
  }
}

struct Paging {
  testing::FakePagerLauncher::Shared pagers;
  StringWriter console;
  PagedConsole paged{console, std::make_unique<testing::FakePagerLauncher>(pagers)};
  int quits = 0;
  Paging() {
    paged.onPagerQuit([this] { ++quits; });
  }
  // `n` lines "line N\n".
  static std::string lines(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\n";
    return s;
  }
};

// A result that fits the window with a row to spare goes to the console as it is, at its
// end; no pager starts. Flushes hold it too.
TEST(Pager, AResultThatFitsIsPrintedAsItIs) {
  Paging p;
  p.paged.write("before\n");
  p.paged.startPaging("less", 24, 80);
  EXPECT_TRUE(p.paged.write(Paging::lines(10)));
  p.paged.flush();
  EXPECT_TRUE(p.paged.write(Paging::lines(13)));
  EXPECT_EQ(p.console.text, "before\n");
  auto outcome = p.paged.endPaging();
  EXPECT_FALSE(outcome.paged);
  EXPECT_EQ(p.console.text, "before\n" + Paging::lines(10) + Paging::lines(13));
  EXPECT_TRUE(p.pagers.commands.empty());
  // Afterwards everything passes through again.
  p.paged.write(Paging::lines(30));
  EXPECT_TRUE(p.pagers.commands.empty());
}

// A longer one starts the pager once, which gets everything in order; nothing of the result
// reaches the console.
TEST(Pager, ALongResultGoesThroughThePager) {
  Paging p;
  p.paged.write("before\n");
  p.paged.startPaging("less -SRXF", 24, 80);
  std::string all;
  for (int i = 0; i < 5; ++i) {
    const std::string piece = Paging::lines(7);
    all += piece;
    EXPECT_TRUE(p.paged.write(piece));
  }
  EXPECT_TRUE(p.paged.paging());
  auto outcome = p.paged.endPaging();
  EXPECT_TRUE(outcome.paged);
  EXPECT_FALSE(outcome.pagerQuit);
  EXPECT_EQ(outcome.failure, "");
  EXPECT_EQ(p.pagers.commands, std::vector<std::string>{"less -SRXF"});
  EXPECT_EQ(p.pagers.received, all);
  EXPECT_EQ(p.pagers.finished, 1);
  EXPECT_EQ(p.console.text, "before\n");
  EXPECT_FALSE(p.paged.paging());
}

// Quitting the pager early: the rest goes nowhere, quietly; writes still succeed.
TEST(Pager, APagerQuitEarlyTakesNoMore) {
  Paging p;
  p.pagers.quitAfter = 100;
  p.paged.startPaging("less", 5, 80);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(p.paged.write(Paging::lines(20)));
  auto outcome = p.paged.endPaging();
  EXPECT_TRUE(outcome.pagerQuit);
  EXPECT_EQ(p.quits, 1);
  EXPECT_EQ(p.pagers.received, Paging::lines(20).substr(0, 100));
  EXPECT_EQ(p.console.text, "");
}

// A pager that cannot start: the result goes to the console whole, and the outcome says why;
// one ending as a shell does for a command it could not run says so too.
TEST(Pager, APagerThatCannotStart) {
  Paging p;
  p.pagers.refuse = "pager \"lesss\": lesss not found";
  p.paged.startPaging("lesss", 5, 80);
  p.paged.write(Paging::lines(3));
  p.paged.write(Paging::lines(9));
  auto outcome = p.paged.endPaging();
  EXPECT_FALSE(outcome.paged);
  EXPECT_EQ(outcome.failure, "pager \"lesss\": lesss not found");
  EXPECT_EQ(p.console.text, Paging::lines(3) + Paging::lines(9));

  Paging q;
  q.pagers.status = 127;
  q.paged.startPaging("less |", 5, 80);
  q.paged.write(Paging::lines(9));
  EXPECT_EQ(q.paged.endPaging().failure, "pager \"less |\" ended with status 127");
}

// A stop (Ctrl+C) while the output is held drops what was held, as a console drops what the
// terminal has not shown.
TEST(Pager, DiscardDropsWhatIsHeld) {
  Paging p;
  p.paged.startPaging("less", 24, 80);
  p.paged.write(Paging::lines(3));
  p.paged.discard();
  p.paged.write("after\n");
  p.paged.endPaging();
  EXPECT_EQ(p.console.text, "after\n");
  EXPECT_EQ(p.console.discards, 0);
  p.paged.discard();
  EXPECT_EQ(p.console.discards, 1);
}

// The copy of the output to a file goes on whatever the pager does: through the sink, the
// file gets the whole result, paged, quit early or printed.
TEST(Pager, TheCopyFileGetsEverything) {
  char dir[] = "/tmp/korq-paged-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/korq.output";
  {
    Paging p;
    p.pagers.quitAfter = 10;
    OutputSink sink(p.paged, /*noColor=*/true, path);
    sink.fileOutputOn();
    p.paged.startPaging("less", 5, 80);
    sink.output("%s", Paging::lines(50));
    sink.outputColor("%s", ansi::kRed, "a failure\n");
    sink.flush();
    EXPECT_TRUE(p.paged.endPaging().pagerQuit);
  }
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), Paging::lines(50) + "a failure\n");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace korq
