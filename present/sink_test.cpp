#include "present/sink.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/full_disk.h"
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

// The file commands and prints in a row: what the console and the copy file get. Steps: "on",
// "off" and "truncate" are the file commands; "console fails" and "console works" switch the
// console's writes; "red TEXT" prints TEXT in red; anything else is printed as is.
TEST_F(SinkTest, FileCommandsAndPrintsInARow) {
  struct Case {
    const char* name;
    const char* earlier;  // the copy file before the sink starts; nullptr: none
    std::vector<std::string> steps;
    std::string console;
    std::string file;  // "<none>" when it does not exist
    bool copyOn, copyOpen;
  } cases[] = {
      {"copy on without prints creates no file", nullptr, {"on"}, "", "<none>", true, false},
      {"an earlier file is emptied at the first print, then copied",
       "from an earlier run\n",
       {"on", "a=1\n"},
       "a=1\n",
       "a=1\n",
       true,
       true},
      {"on, off, on: the first and third prints, the file not emptied again",
       nullptr,
       {"on", "first\n", "off", "second\n", "on", "third\n"},
       "first\nsecond\nthird\n",
       "first\nthird\n",
       true,
       true},
      {"truncate while off creates an empty file; prints stay on the console",
       "old\n",
       {"truncate", "console only\n"},
       "console only\n",
       "",
       false,
       true},
      {"truncate after output empties the file",
       nullptr,
       {"on", "a long line that is written before the truncation\n", "truncate"},
       "a long line that is written before the truncation\n",
       "",
       true,
       true},
      {"after truncate the copy restarts at offset zero, no zero bytes in front",
       nullptr,
       {"on", "a long line that is written before the truncation\n", "truncate", "after\n"},
       "a long line that is written before the truncation\nafter\n",
       "after\n",
       true,
       true},
      {"colour returns on the console after copy off, never in the file",
       nullptr,
       {"on", "red a\n", "off", "red b\n"},
       "a\n\x1b[31mb\n\x1b[0m",
       "a\n",
       false,
       true},
      {"a failed console write is not copied",
       nullptr,
       {"on", "one\n", "console fails", "lost\n", "console works", "two\n"},
       "one\ntwo\n",
       "one\ntwo\n",
       true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink_.reset();
    fs::remove(path_);
    console_.text.clear();
    console_.fail = false;
    if (c.earlier) std::ofstream(path_) << c.earlier;
    OutputSink& s = sink();
    for (const std::string& step : c.steps) {
      if (step == "on") {
        s.fileOutputOn();
      } else if (step == "off") {
        s.fileOutputOff();
      } else if (step == "truncate") {
        s.truncate();
      } else if (step == "console fails" || step == "console works") {
        console_.fail = step == "console fails";
      } else if (step.starts_with("red ")) {
        s.outputColor("%s", 31, step.substr(4));
      } else {
        s.output("%s", step);
      }
    }
    EXPECT_EQ(fileText(), c.file);
    EXPECT_EQ(console_.text, c.console);
    EXPECT_EQ(s.copyOn(), c.copyOn);
    EXPECT_EQ(s.copyOpen(), c.copyOpen);
    EXPECT_TRUE(logged_.empty());
  }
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

// The copy file is created 0600 (an earlier one is set to it), and never opened through a
// symbolic link: the link's target stays untouched and the copy stays off.
TEST_F(SinkTest, CopyFileIsPrivateAndNeverFollowsALink) {
  std::ofstream(path_) << "earlier run\n";
  ::chmod(path_.c_str(), 0644);
  sink().fileOutputOn();
  sink().output("result\n");
  EXPECT_EQ(fileText(), "result\n");
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  sink_.reset();
  fs::remove(path_);
  const std::string victim = (dir_ / "victim").string();
  std::ofstream(victim) << "keep me\n";
  fs::create_symlink(victim, path_);
  console_.text.clear();
  sink().fileOutputOn();
  sink().output("result\n");
  const std::string failure =
      "open output file failed: open " + path_ + ": is a symbolic link, not followed";
  EXPECT_EQ(console_.text, "\x1b[31m" + failure + "\n\x1b[0mresult\n");
  EXPECT_EQ(logged_, std::vector<std::string>{failure});
  EXPECT_FALSE(sink().copyOn());
  std::stringstream kept;
  kept << std::ifstream(victim).rdbuf();
  EXPECT_EQ(kept.str(), "keep me\n");
}

// A full disk under the copy: one red line and one log line, copying stops, the console gets
// everything.
TEST_F(SinkTest, AFailedCopyWriteIsSaidOnceAndCopyingStops) {
  for (std::size_t room : {std::size_t{0}, std::size_t{100000}}) {
    sink_.reset();
    logged_.clear();
    console_.text.clear();
    sink(/*noColor=*/false).setFileWriter(testing::fullDiskAfter(room));
    sink().fileOutputOn();
    std::string all;
    for (int i = 0; i < 20000; ++i) {
      std::string line = fmt::format("row {}\n", i);
      sink().write(line);
      all += line;
    }
    sink().flush();
    const std::string failure =
        "output copy to " + path_ + " failed: No space left on device; copying stopped";
    EXPECT_EQ(logged_, std::vector<std::string>{failure}) << room;
    const std::string red = "\x1b[31m" + failure + "\n\x1b[0m";
    const auto at = console_.text.find(red);
    ASSERT_NE(at, std::string::npos) << room;
    EXPECT_EQ(console_.text.substr(0, at) + console_.text.substr(at + red.size()), all) << room;
    EXPECT_FALSE(sink().copyOn());
    EXPECT_LE(fileText().size(), room);
  }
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
