#include "shell/history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/capture_log.h"
#include "tests/support/full_disk.h"

namespace korq {
namespace {

namespace fs = std::filesystem;

struct HistoryDir {
  fs::path dir;
  HistoryDir() {
    std::string tmpl = (fs::temp_directory_path() / "korq-hist-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
  }
  ~HistoryDir() { fs::remove_all(dir); }
  std::string path() const { return (dir / "korq_history").string(); }
  void write(const std::string& text) const { std::ofstream(path(), std::ios::binary) << text; }
  std::string read() const {
    if (!fs::exists(path())) return "<none>";
    std::stringstream ss;
    ss << std::ifstream(path(), std::ios::binary).rdbuf();
    return ss.str();
  }
};

std::string numbered(int n) {
  std::string out;
  for (int i = 1; i <= n; ++i) out += (i > 1 ? "\n" : "") + std::to_string(i);
  return out;
}

TEST(History, LoadSplitsAtEveryLineFeed) {
  struct Case {
    std::string file;
    std::vector<std::string> want;
  } cases[] = {
      {"", {}},
      {"a\r\nb\n", {"a\r", "b"}},  // a line feed at the end adds no empty entry
      {"a\n\nb", {"a", "", "b"}},
      {"one", {"one"}},
  };
  for (const auto& c : cases) {
    HistoryDir d;
    testing::CaptureLog log;
    d.write(c.file);
    History h(d.path(), 100, log.logger);
    h.load();
    EXPECT_EQ(h.historyLines(), c.want);
  }
  HistoryDir d;
  testing::CaptureLog log;
  History missing(d.path(), 100, log.logger);
  missing.load();
  EXPECT_TRUE(missing.historyLines().empty());
}

TEST(History, BoundsOnAppend) {
  struct Case {
    std::int64_t max;
    int loaded, added;
    std::size_t kept;
    std::string file;  // after the appends
  } cases[] = {
      {100, 100, 1, 50, "<written>"},
      {0, 0, 1, 0, ""},
      {1, 0, 1, 1, "<none>"},
      {1, 0, 2, 0, ""},
      {-5, 0, 1, 0, ""},
  };
  for (const auto& c : cases) {
    HistoryDir d;
    testing::CaptureLog log;
    if (c.loaded) d.write(numbered(c.loaded));
    History h(d.path(), c.max, log.logger);
    h.load();
    for (int i = 0; i < c.added; ++i) h.addHistory({"new" + std::to_string(i)});
    EXPECT_EQ(h.historyLines().size(), c.kept) << c.max;
    if (c.file == "<written>") {
      EXPECT_EQ(d.read(), numbered(100).substr(numbered(51).size() + 1) + "\nnew0");
      EXPECT_EQ(log.lines().at(0), "DEBUG\tadd history, cur 101, max: 100, truncate to 50");
    } else {
      EXPECT_EQ(d.read(), c.file) << c.max;
    }
  }
}

TEST(History, SaveAtExit) {
  HistoryDir d;
  testing::CaptureLog log;
  d.write(numbered(300));
  ::chmod(d.path().c_str(), 0644);
  History h(d.path(), 100, log.logger);
  h.load();
  h.updateHistoryOnExit();
  EXPECT_TRUE(h.historyLines().empty());
  std::string text = d.read();
  // Only the newest entries within the bound are read, and written back.
  EXPECT_EQ(text.substr(0, 4), "201\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 99);
  EXPECT_NE(text.back(), '\n');
  struct stat st {};
  ASSERT_EQ(::stat(d.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // the queries typed are no one else's business

  // An empty file has no entries: after a line the file holds the line.
  d.write("");
  History e(d.path(), 100, log.logger);
  e.load();
  e.addHistory({"json"});
  e.updateHistoryOnExit();
  EXPECT_EQ(d.read(), "json");

  // Nothing to save: the file is left alone.
  History none(d.path(), 100, log.logger);
  none.updateHistoryOnExit();
  EXPECT_EQ(d.read(), "json");
}

TEST(History, WriteFailureIsLoggedReportedAndTheRunGoesOn) {
  testing::CaptureLog log;
  std::vector<std::string> reported;
  History h("/nonexistent-korq-dir/korq_history", 0, log.logger);
  h.onSaveFailure([&](const std::string& e) { reported.push_back(e); });
  h.addHistory({"x"});
  const std::string why = "open /nonexistent-korq-dir/korq_history.lock: No such file or directory";
  EXPECT_EQ(log.lines().back(), "ERROR\tupdate history error: " + why);
  EXPECT_EQ(reported, std::vector<std::string>{why});

  // A full disk at any point of the save: the old file stays whole, the lines stay unsaved
  // and reach the file with the next save that succeeds.
  HistoryDir d;
  d.write("old1\nold2");
  for (std::size_t room : {std::size_t{0}, std::size_t{6}}) {
    reported.clear();
    History full(d.path(), 100, log.logger, testing::fullDiskAfter(room));
    full.onSaveFailure([&](const std::string& e) { reported.push_back(e); });
    full.load();
    full.addHistory({"new"});
    full.updateHistoryOnExit();
    EXPECT_EQ(reported,
              std::vector<std::string>{"write " + d.path() + ": No space left on device"});
    EXPECT_EQ(d.read(), "old1\nold2");
  }
  reported.clear();
  History bounded(d.path(), 2, log.logger, testing::fullDiskAfter(0));
  bounded.onSaveFailure([&](const std::string& e) { reported.push_back(e); });
  bounded.addHistory({"a", "b", "c"});  // over the bound: saved at once, and failed
  EXPECT_EQ(reported.size(), 1u);
  EXPECT_EQ(d.read(), "old1\nold2");
}

// Sessions that overlap each keep their lines: a save merges this session's new lines into
// the file as it is now, instead of writing back the list read at start.
TEST(History, SessionsThatOverlapLoseNoLine) {
  struct Case {
    std::int64_t max;
    std::string file;  // before both sessions
    std::string want;  // after A and B end, B first
  } cases[] = {
      {100, "", "b1\na1\na2"},
      {100, "old", "old\nb1\na1\na2"},
      {4, "o1\no2\no3", "a1\na2\nb1"},  // A went over the bound: cut to its half at once
  };
  for (const auto& c : cases) {
    HistoryDir d;
    testing::CaptureLog log;
    if (!c.file.empty()) d.write(c.file);
    History a(d.path(), c.max, log.logger), b(d.path(), c.max, log.logger);
    a.load();
    b.load();
    a.addHistory({"a1"});
    b.addHistory({"b1"});
    a.addHistory({"a2"});
    b.updateHistoryOnExit();
    a.updateHistoryOnExit();
    EXPECT_EQ(d.read(), c.want) << c.file;
  }
}

// Only the end of the file is read: as many entries as are kept, however long the file.
TEST(History, ReadsTheLastEntriesFromTheEnd) {
  const std::string longLine(200000, 'x');
  struct Case {
    std::string file;
    std::size_t keep;
    std::vector<std::string> want;
  } cases[] = {
      {"a\nb\nc", 2, {"b", "c"}},
      {"a\nb\nc\n", 2, {"b", "c"}},
      {"a\nb\nc\n", 0, {}},
      {"a\nb", 5, {"a", "b"}},
      {"\n", 5, {""}},
      {longLine + "\n" + longLine + "y\nz\n", 2, {longLine + "y", "z"}},
      {numbered(100000) + "\n", 3, {"99998", "99999", "100000"}},
  };
  for (const auto& c : cases) {
    HistoryDir d;
    d.write(c.file);
    auto got = readLastEntries(d.path(), c.keep);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(*got, c.want) << c.file.substr(0, 20) << " keep " << c.keep;
  }
  HistoryDir d;
  EXPECT_TRUE(readLastEntries(d.path(), 3)->empty());  // missing
  auto folder = readLastEntries(d.dir.string(), 3);
  EXPECT_EQ(folder.error(), "read " + d.dir.string() + ": Is a directory");
}

}  // namespace
}  // namespace korq
