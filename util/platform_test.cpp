#include "util/platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace korq {
namespace {

namespace fs = std::filesystem;

struct TempFolder {
  std::string path;
  TempFolder() {
    std::string t = (fs::temp_directory_path() / "korq-platform-XXXXXX").string();
    path = ::mkdtemp(t.data());
  }
  ~TempFolder() { fs::remove_all(path); }
};

std::string contentOf(const std::string& path) {
  auto text = readWholeFile(path);
  EXPECT_TRUE(text.ok()) << text.error();
  return text.ok() ? *text : std::string();
}

// A write that fails part way (here: past the file size limit) leaves the old content when
// the file is replaced, and nothing beside it; without replace the file is rewritten in place.
TEST(WholeFileWriter, AFailedWriteKeepsTheOldContentWhenReplacing) {
  TempFolder dir;
  const std::string path = dir.path + "/korq_history";
  ASSERT_TRUE(writeWholeFile(path, "old lines\n", 0600).ok());

  for (bool replace : {true, false}) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      // In a child: at most 16 bytes a file, and an over-long write fails instead of
      // ending the process.
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit lim{16, 16};
      ::setrlimit(RLIMIT_FSIZE, &lim);
      const Status written = writeWholeFile(path, std::string(4096, 'x'), 0600, replace);
      const std::string& childErr = written.error();
      if (::write(p[1], childErr.data(), childErr.size()) < 0) ::_exit(3);
      ::_exit(written ? 1 : 0);
    }
    ::close(p[1]);
    std::string childErr;
    char buf[256];
    for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;) childErr.append(buf, std::size_t(n));
    ::close(p[0]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0) << "the write did not fail; replace " << replace;
    EXPECT_EQ(childErr, "write " + path + ": File too large");
    if (replace) {
      EXPECT_EQ(contentOf(path), "old lines\n");
      // Nothing is left beside it.
      EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), {}), 1);
    } else {
      EXPECT_NE(contentOf(path), "old lines\n");
    }
  }
}

TEST(WholeFileWriter, TheFileEndsUpWithTheModeAndFailuresNameIt) {
  TempFolder dir;
  const std::string path = dir.path + "/korq.toml";
  ASSERT_TRUE(writeWholeFile(path, "a", 0644).ok());
  ASSERT_TRUE(writeWholeFile(path, "b", 0600, true).ok());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(contentOf(path), "b");

  const Status missing = writeWholeFile(dir.path + "/no/such/f", "a", 0600);
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.error(), "open " + dir.path + "/no/such/f: No such file or directory");
}

std::atomic<bool> giveUpFlag{false};
std::atomic<bool> handlerSetsFlag{false};
void onTestSignal(int) {
  if (handlerSetsFlag.load()) giveUpFlag.store(true);
}

// A write into a full pipe, interrupted by a signal again and again: it gives up when the
// handler asked for that (the process is ending), and otherwise goes on until the reader has
// taken everything.
TEST(WriteAll, AnInterruptedWriteGivesUpOnlyWhenAsked) {
  struct sigaction sa {};
  struct sigaction old {};
  sa.sa_handler = onTestSignal;
  sigemptyset(&sa.sa_mask);  // no SA_RESTART: the write sees EINTR
  ASSERT_EQ(::sigaction(SIGUSR1, &sa, &old), 0);
  for (bool asked : {true, false}) {
    giveUpFlag.store(false);
    handlerSetsFlag.store(asked);
    int p[2];
    ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
    // Filled up, then blocking again.
    ::fcntl(p[1], F_SETFL, O_NONBLOCK);
    const std::string block(4096, 'f');
    std::size_t filled = 0;
    for (ssize_t n; (n = ::write(p[1], block.data(), block.size())) > 0;) filled += n;
    ::fcntl(p[1], F_SETFL, 0);

    const std::string data(100000, 'd');
    std::atomic<bool> done{false};
    std::size_t received = 0;
    const pthread_t writer = ::pthread_self();
    std::thread other([&] {
      for (int i = 0; !done.load(); ++i) {
        ::pthread_kill(writer, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Without the request to give up the reader comes back, after a few interruptions.
        if (!asked && i >= 10) {
          char buf[65536];
          while (received < filled + data.size()) {
            ssize_t n = ::read(p[0], buf, sizeof buf);
            if (n <= 0) break;
            received += std::size_t(n);
          }
          return;
        }
      }
    });
    errno = 0;
    const bool wrote = writeAll(p[1], data, giveUpFlag);
    const int err = errno;
    done.store(true);
    other.join();
    if (asked) {
      EXPECT_FALSE(wrote);
      EXPECT_EQ(err, EINTR);
    } else {
      EXPECT_TRUE(wrote) << std::strerror(err);
      EXPECT_EQ(received, filled + data.size());
    }
    ::close(p[0]);
    ::close(p[1]);
  }
  ::sigaction(SIGUSR1, &old, nullptr);
}

}  // namespace
}  // namespace korq
