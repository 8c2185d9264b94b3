/*
 * Runs the rotating writer on real files in a temporary folder and checks the names, contents and
 * modes it leaves there. The fixture supplies a clock that moves only when a test changes it, so
 * the expected backup names can be computed exactly. The last test instead forks several writers
 * on the real clock and compares all records found with all records sent.
 */
#include "logger/rotate.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "logger/test_support.h"

namespace korq::log {
namespace {

using test::TempDir;
using test::utc;
using ::testing::ElementsAre;

// Sorted because directory order is unspecified and ElementsAre compares in order. '-' sorts
// before '.', so backups come ahead of korq.log.
std::vector<std::string> listDir(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The temporary stream closes at the end of the statement, so the text is in the file before the
// caller goes on.
void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(LogBackupName, UtcStampBetweenStemAndExtension) {
  // This zone is eight hours ahead of UTC: a stamp made from local time would show hour 18, not
  // 10.
  test::ScopedEnv tz("TZ", "CST-8");  // the local zone must not matter
  const TimePoint t = utc(2021, 4, 25, 10, 28, 14, 123);
  const std::pair<std::string, std::string> cases[] = {
      {"/var/log/korq.log", "/var/log/korq-2021-04-25T10-28-14.123.log"},
      {"korq.log", "korq-2021-04-25T10-28-14.123.log"},
      {"dir/logger", "dir/logger-2021-04-25T10-28-14.123"},
      {"a/b.tar.gz", "a/b.tar-2021-04-25T10-28-14.123.gz"},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(RotatingFileWriter::backupName(path, t), want);
}

class LogRotateTest : public ::testing::Test {
 protected:
  RotatingFileWriter::Options opts(long long maxSize, int maxBackups = 0, int maxAgeDays = 0) {
    RotatingFileWriter::Options o;
    o.path = dir / "korq.log";
    o.maxSizeBytes = maxSize;
    o.maxBackups = maxBackups;
    o.maxAgeDays = maxAgeDays;
    // Captures the fixture, so a test that changes now also moves the time of writers already
    // built.
    o.clock = [this] { return now; };
    return o;
  }
  void write(RotatingFileWriter& w, std::string_view line) {
    const Status s = w.write(line);
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_TRUE(s) << s.error();
  }
  // Uses the bare file name, to match what listDir returns.
  std::string backup(TimePoint t) const { return RotatingFileWriter::backupName("korq.log", t); }

  TempDir dir;
  TimePoint now = utc(2021, 4, 25, 10, 28, 14, 123);
};

TEST_F(LogRotateTest, RotatesBeforeAWriteThatWouldExceedTheSize) {
  RotatingFileWriter w(opts(10));
  write(w, "12345\n");
  write(w, "abcd");  // exactly 10 bytes: still fits
  // The backup is stamped with the time of the rotation, not of the first write, so the clock
  // moves before the third write.
  now += std::chrono::seconds(1);
  write(w, "x\n");
  EXPECT_THAT(listDir(dir.path()), ElementsAre(backup(now), "korq.log"));
  EXPECT_EQ(readFile(dir / backup(now)), "12345\nabcd");
  EXPECT_EQ(readFile(dir / "korq.log"), "x\n");
}

TEST_F(LogRotateTest, ExistingFileIsAppendedOrRotatedAtFirstWrite) {
  writeFile(dir / "korq.log", "old\n");
  {
    // The inner scope destroys this writer, so the next one must learn the size, 8 bytes, from the
    // file itself.
    RotatingFileWriter w(opts(10));
    write(w, "new\n");
  }
  EXPECT_EQ(readFile(dir / "korq.log"), "old\nnew\n");
  RotatingFileWriter again(opts(10));
  write(again, "abc\n");  // 8 + 4 > 10
  EXPECT_THAT(listDir(dir.path()), ElementsAre(backup(now), "korq.log"));
  EXPECT_EQ(readFile(dir / backup(now)), "old\nnew\n");
  EXPECT_EQ(readFile(dir / "korq.log"), "abc\n");
}

TEST_F(LogRotateTest, CreatesMissingFoldersAndFilesWithTheirModes) {
  // A fixed umask makes the modes predictable. It must last until after the write, since folders
  // and file are created then and not in the constructor.
  const mode_t old = ::umask(022);
  auto o = opts(100);
  o.path = dir / "a/b/korq.log";
  RotatingFileWriter w(o);
  write(w, "line\n");
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0744u);
  ASSERT_EQ(::stat((dir / "a/b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0744u);
  ASSERT_EQ(::stat(o.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // log lines may hold reply bodies
  EXPECT_EQ(readFile(o.path), "line\n");

  // A log left readable by others is closed to them when korq next writes to it.
  ASSERT_EQ(::chmod(o.path.c_str(), 0644), 0);
  // The mode is corrected when the file is opened, and w already has it open, so a new writer is
  // needed.
  RotatingFileWriter again(o);
  write(again, "more\n");
  ASSERT_EQ(::stat(o.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(readFile(o.path), "line\nmore\n");
}

TEST_F(LogRotateTest, KeepsAtMostMaxBackupsNewestFirst) {
  writeFile(dir / "korq-notes.log", "not a backup");
  writeFile(dir / "other.log", "not ours");
  // Each 4-byte line fills the file, so each of the four later writes rotates and the limit of 2
  // leaves the last two backups.
  RotatingFileWriter w(opts(4, 2));
  write(w, "aaa\n");
  std::vector<TimePoint> rotations;
  for (int i = 0; i < 4; ++i) {
    now += std::chrono::seconds(1);
    rotations.push_back(now);
    write(w, "bbb\n");
  }
  EXPECT_THAT(listDir(dir.path()), ElementsAre(backup(rotations[2]), backup(rotations[3]),
                                               "korq-notes.log", "korq.log", "other.log"));
}

TEST_F(LogRotateTest, DeletesBackupsOlderThanMaxAgeAtFirstWrite) {
  using std::chrono::hours;
  const TimePoint d40 = now - hours(24 * 40), d29 = now - hours(24 * 29),
                  d27 = now - hours(24 * 27);
  for (TimePoint t : {d40, d29, d27}) writeFile(dir / backup(t), "old");
  // One short write causes no rotation, so the deletions come from the prune at opening. The
  // cutoff is 28 days back: d29 and d40 go, d27 stays.
  RotatingFileWriter w(opts(100, 0, 28));
  write(w, "x\n");
  EXPECT_THAT(listDir(dir.path()), ElementsAre(backup(d27), "korq.log"));
}

TEST_F(LogRotateTest, TooLongWriteFailsAndWritesNothing) {
  // The length is checked before anything is opened, so the folder stays empty and the writer
  // remains usable.
  RotatingFileWriter w(opts(8));
  const Status s = w.write("123456789");
  EXPECT_FALSE(s);
  EXPECT_EQ(s.error(), "write length 9 exceeds maximum file size 8");
  EXPECT_TRUE(listDir(dir.path()).empty());
  write(w, "ok\n");
  EXPECT_EQ(readFile(dir / "korq.log"), "ok\n");
}

// Processes writing one log at once, with rotations between them: every record is in one of
// the files, whole and once, and no file passes the size limit.
TEST_F(LogRotateTest, WritersInSeveralProcessesLoseAndSplitNothing) {
  // 900 records of at least 100 letters make over 90,000 bytes, so a limit of 8192 forces at least
  // ten rotations.
  constexpr int kWriters = 3, kRecords = 300;
  constexpr long long kMax = 8 << 10;
  auto record = [](int w, int i) {
    return fmt::format("marker {}-{} {}\n", w, i, std::string(100 + (i * 37) % 300, 'a' + w));
  };
  std::vector<pid_t> pids;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      auto o = opts(kMax);
      o.clock = nullptr;  // the real clock: rotations of different processes differ in time
      // Built after the fork, so each process opens the folder itself; a descriptor inherited from
      // the parent would share one flock.
      RotatingFileWriter writer(o);
      for (int i = 0; i < kRecords; ++i) {
        // _exit skips destructors; a normal exit from the test body would let the child's TempDir
        // delete the shared folder.
        if (!writer.write(record(w, i))) ::_exit(1);
      }
      ::_exit(0);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int st = 0;
    ::waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  }
  // A multiset keeps count, so a record written twice fails the comparison too.
  std::multiset<std::string> seen;
  for (const std::string& name : listDir(dir.path())) {
    const std::string text = readFile(dir / name);
    EXPECT_LE(static_cast<long long>(text.size()), kMax) << name;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) seen.insert(line + "\n");
  }
  std::multiset<std::string> want;
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kRecords; ++i) want.insert(record(w, i));
  }
  EXPECT_TRUE(seen == want) << seen.size() << " lines seen of " << want.size();
}

}  // namespace
}  // namespace korq::log
