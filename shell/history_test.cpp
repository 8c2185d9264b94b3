#include "shell/history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/capture_log.h"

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
      {"", {""}},
      {"a\r\nb\n", {"a\r", "b", ""}},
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
  EXPECT_EQ(text.substr(0, 3), "51\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 249);
  EXPECT_NE(text.back(), '\n');
  struct stat st {};
  ASSERT_EQ(::stat(d.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // the queries typed are no one else's business

  // An empty file is one empty entry: after a line the file holds a line feed and the line.
  d.write("");
  History e(d.path(), 100, log.logger);
  e.load();
  e.addHistory({"json"});
  e.updateHistoryOnExit();
  EXPECT_EQ(d.read(), "\njson");

  // Nothing to save: the file is left alone.
  History none(d.path(), 100, log.logger);
  none.updateHistoryOnExit();
  EXPECT_EQ(d.read(), "\njson");
}

TEST(History, WriteFailureIsLoggedAndTheRunGoesOn) {
  testing::CaptureLog log;
  History h("/nonexistent-korq-dir/korq_history", 0, log.logger);
  h.addHistory({"x"});
  EXPECT_EQ(log.lines().back(),
            "ERROR\tupdate history error: open /nonexistent-korq-dir/korq_history: No such file or "
            "directory");
}

}  // namespace
}  // namespace korq
