#include "util/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/full_disk.h"
#include "util/platform.h"

namespace korq {
namespace {

namespace fs = std::filesystem;

struct TempFolder {
  std::string path;
  TempFolder() {
    std::string t = (fs::temp_directory_path() / "korq-atomic-XXXXXX").string();
    path = ::mkdtemp(t.data());
  }
  ~TempFolder() { fs::remove_all(path); }
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(path), {}));
  }
};

std::string contentOf(const std::string& path) {
  auto text = readWholeFile(path);
  return text ? *text : "<" + text.error() + ">";
}

// A disk that fills up at any point of the write leaves the old file whole and nothing beside.
TEST(ReplaceFile, AFullDiskLeavesTheOldFileWhole) {
  TempFolder dir;
  const std::string path = dir.path + "/korq.toml";
  const std::string text(10000, 'n');
  for (std::size_t room : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, text.size() - 1}) {
    ASSERT_TRUE(replaceFile(path, "old whole\n", 0600).ok());
    const Status s = replaceFile(path, text, 0600, testing::fullDiskAfter(room));
    EXPECT_FALSE(s) << room;
    EXPECT_EQ(s.error(), "write " + path + ": No space left on device");
    EXPECT_EQ(contentOf(path), "old whole\n") << room;
    EXPECT_EQ(dir.entries(), 1u) << room;
  }
  // Room enough: the new file, with the mode asked for.
  ASSERT_TRUE(replaceFile(path, text, 0640, testing::fullDiskAfter(text.size())).ok());
  EXPECT_EQ(contentOf(path), text);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  const Status missing = replaceFile(dir.path + "/no/such/f", "a", 0600);
  EXPECT_EQ(missing.error(), "open " + dir.path + "/no/such/f: No such file or directory");
}

// Writers at once never share a temporary file: every one succeeds, and a reader only ever
// sees one writer's whole text.
TEST(ReplaceFile, WritersAtOnceEachReplaceTheWholeFile) {
  TempFolder dir;
  const std::string path = dir.path + "/korq_history";
  ASSERT_TRUE(replaceFile(path, std::string(5000, 'a'), 0600).ok());
  std::atomic<bool> done{false};
  std::atomic<int> failures{0}, torn{0};
  std::thread reader([&] {
    while (!done.load()) {
      std::string t = contentOf(path);
      if (t.size() != 5000 || t.find_first_not_of(t[0]) != std::string::npos) ++torn;
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < 50; ++i) {
        if (!replaceFile(path, std::string(5000, static_cast<char>('b' + w)), 0600)) ++failures;
      }
    });
  }
  for (auto& t : writers) t.join();
  done = true;
  reader.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(dir.entries(), 1u);
}

}  // namespace
}  // namespace korq
