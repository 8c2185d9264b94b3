#include "present/sink.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "util/exit.h"

namespace korq {
namespace {

namespace fs = std::filesystem;

class SinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/korq_sink_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = (dir_ / "korq.output").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  OutputSink& sink(bool noColor = false) {
    if (!sink_) {
      sink_ = std::make_unique<OutputSink>(console_, noColor, path_,
                                           [this](const std::string& m) { logged_.push_back(m); });
    }
    return *sink_;
  }

  // The copy file's bytes after flushing the sink; "<none>" when it does not exist.
  std::string fileText() {
    if (sink_) sink_->flush();
    if (!fs::exists(path_)) return "<none>";
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  fs::path dir_;
  std::string path_;
  StringWriter console_;
  std::vector<std::string> logged_;
  std::unique_ptr<OutputSink> sink_;
};

TEST_F(SinkTest, FormatsPrintfStyle) {
  sink().output("%s has %d rows, %.2f%%|%5s|\n", "cpu", 3, 12.345, "ab");
  sink().output("plain\n");
  EXPECT_EQ(console_.text, "cpu has 3 rows, 12.35%|   ab|\nplain\n");
}

TEST_F(SinkTest, BrokenFormatIsShownNotThrown) {
  sink().output("%d\n", "text");
  EXPECT_NE(console_.text.find("%!("), std::string::npos) << console_.text;
}

TEST_F(SinkTest, FileOutputWithoutPrintsCreatesNoFile) {
  sink().fileOutputOn();
  EXPECT_TRUE(sink().copyOn());
  EXPECT_EQ(fileText(), "<none>");
  EXPECT_FALSE(sink().copyOpen());
}

TEST_F(SinkTest, EarlierFileIsEmptiedOnFirstPrintThenCopied) {
  std::ofstream(path_) << "from an earlier run\n";
  sink().fileOutputOn();
  sink().output("a=%d\n", 1);
  EXPECT_EQ(fileText(), "a=1\n");
  EXPECT_EQ(console_.text, "a=1\n");
}

TEST_F(SinkTest, OnOffOnCopiesFirstAndThirdWithoutEmptyingAgain) {
  sink().fileOutputOn();
  sink().output("first\n");
  sink().fileOutputOff();
  EXPECT_FALSE(sink().copyOn());
  sink().output("second\n");
  sink().fileOutputOn();
  sink().output("third\n");
  EXPECT_EQ(fileText(), "first\nthird\n");
  EXPECT_EQ(console_.text, "first\nsecond\nthird\n");
}

TEST_F(SinkTest, TruncateWhileOffCreatesEmptyFileAndConsoleOnlyContinues) {
  std::ofstream(path_) << "old\n";
  sink().truncate();
  EXPECT_TRUE(sink().copyOpen());
  EXPECT_FALSE(sink().copyOn());
  sink().output("console only\n");
  EXPECT_EQ(fileText(), "");
  EXPECT_EQ(console_.text, "console only\n");
}

TEST_F(SinkTest, TruncateAfterOutputRestartsAtOffsetZero) {
  sink().fileOutputOn();
  sink().output("a long line that is written before the truncation\n");
  sink().truncate();
  EXPECT_EQ(fileText(), "");
  sink().output("after\n");
  EXPECT_EQ(fileText(), "after\n");  // no zero bytes in front
  EXPECT_TRUE(logged_.empty());
}

TEST_F(SinkTest, TruncateFailureIsLoggedAndIgnored) {
  path_ = "/dev/null";  // opens fine, but its length cannot be set
  sink().fileOutputOn();
  sink().output("x\n");
  sink().truncate();
  sink().output("y\n");
  ASSERT_EQ(logged_.size(), 1u);
  EXPECT_EQ(logged_[0], "truncate output failed: truncate /dev/null: Invalid argument, ignored");
  EXPECT_EQ(console_.text, "x\ny\n");
  EXPECT_TRUE(sink().copyOn());
}

TEST_F(SinkTest, Colours) {
  struct Case {
    const char* name;
    bool noColor;
    bool fileOutput;
    std::string console;
    std::string file;
  };
  const Case cases[] = {
      {"coloured", false, false, "\x1b[31mno data\x1b[0m\x1b[33mswitch to M\n\x1b[0m", "<none>"},
      {"no-colour state", true, false, "no dataswitch to M\n", "<none>"},
      {"copy on", false, true, "no dataswitch to M\n", "no dataswitch to M\n"},
      {"copy on, no colour", true, true, "no dataswitch to M\n", "no dataswitch to M\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sink_.reset();
    fs::remove(path_);
    console_.text.clear();
    if (c.fileOutput) sink(c.noColor).fileOutputOn();
    sink(c.noColor).outputColor("no data", 31);
    sink().outputColor("switch to %s\n", 33, "M");
    EXPECT_EQ(console_.text, c.console);
    EXPECT_EQ(fileText(), c.file);
  }
}

TEST_F(SinkTest, ColourReturnsAfterCopyOff) {
  sink().fileOutputOn();
  sink().outputColor("a\n", 31);
  sink().fileOutputOff();
  sink().outputColor("b\n", 31);
  EXPECT_EQ(console_.text, "a\n\x1b[31mb\n\x1b[0m");
  EXPECT_EQ(fileText(), "a\n");
}

TEST_F(SinkTest, UnopenableCopyFileIsReportedAndCopyStaysOff) {
  fs::create_directory(path_);  // a folder with the copy file's name
  sink().fileOutputOn();
  sink().output("result\n");
  sink().output("more\n");
  const std::string failure = "open output file failed: open " + path_ + ": Is a directory";
  EXPECT_EQ(console_.text, "\x1b[31m" + failure + "\n\x1b[0mresult\nmore\n");
  EXPECT_EQ(logged_, std::vector<std::string>{failure});
  EXPECT_FALSE(sink().copyOn());
  EXPECT_FALSE(sink().copyOpen());

  // Truncate meets the same failure, reported the same way.
  console_.text.clear();
  sink().truncate();
  EXPECT_EQ(console_.text, "\x1b[31m" + failure + "\n\x1b[0m");
  EXPECT_EQ(logged_.size(), 2u);
}

TEST_F(SinkTest, FailedConsoleWriteIsNotCopied) {
  sink().fileOutputOn();
  sink().output("one\n");
  console_.fail = true;
  sink().output("lost\n");
  console_.fail = false;
  sink().output("two\n");
  EXPECT_EQ(fileText(), "one\ntwo\n");
}

TEST_F(SinkTest, LargeCopyArrivesWhole) {
  sink().fileOutputOn();
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    std::string line = fmt::format("row {} value {}\n", i, i * 7);
    sink().write(line);
    expected += line;
  }
  EXPECT_EQ(fileText(), expected);
  EXPECT_EQ(console_.text, expected);
}

TEST_F(SinkTest, ExitFlushDeliversBufferedCopy) {
  sink().installExitFlush();
  sink().fileOutputOn();
  sink().output("last words\n");
  runExitHooks();
  EXPECT_EQ(console_.flushes, 1);
  std::ifstream in(path_);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "last words");
}

// Ctrl+C while a result prints: plain output is dropped until the line ends, what the console
// holds is discarded once, and messages in colour still show.
TEST_F(SinkTest, StoppedOutputDropsTheResultButNotMessages) {
  OutputSink& s = sink();
  s.output("row 1\n");
  EXPECT_FALSE(s.outputStopped());
  s.stopOutput();
  EXPECT_TRUE(s.outputStopped());
  s.output("row 2\n");
  s.write("row 3\n");
  s.outputColor("query cancelled\n", 31);
  EXPECT_TRUE(s.resumeOutput());
  EXPECT_FALSE(s.resumeOutput());
  s.output("next\n");
  s.flush();
  EXPECT_EQ(console_.text, "row 1\n\x1b[31mquery cancelled\n\x1b[0mnext\n");
  EXPECT_EQ(console_.discards, 1);
}

// After a full-screen view took the terminal, a stop must not discard what the terminal has
// not read yet: those bytes are the view's (its restoring sequence), not the sink's.
TEST_F(SinkTest, StopAfterHandOverKeepsTheOtherWritersBytes) {
  OutputSink& s = sink();
  s.output("before\n");
  s.handOverTerminal();
  s.stopOutput();
  s.output("\n");
  EXPECT_EQ(console_.discards, 0);
  EXPECT_TRUE(s.resumeOutput());
  s.output("after\n");  // the sink writes again: its own bytes may be discarded once more
  s.stopOutput();
  s.output("more\n");
  EXPECT_EQ(console_.discards, 1);
  s.resumeOutput();
  s.flush();
  EXPECT_EQ(console_.text, "before\nafter\n");
}

TEST(NoColor, Decision) {
  struct Case {
    const char* term;
    bool tty;
    bool noColor;
  };
  const Case cases[] = {
      {"xterm-256color", true, false}, {nullptr, true, false}, {"dumb", true, true},
      {"xterm", false, true},          {"dumb", false, true},  {"", true, false},
      {"cons25", true, true},          {"emacs", true, true},  {"dumber", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(noColorFor(c.term, c.tty), c.noColor)
        << (c.term ? c.term : "(unset)") << " tty=" << c.tty;
  }
}

}  // namespace
}  // namespace korq
