/*
 * Finds the user's home folder and moves whole files and buffers through POSIX descriptors.
 * Failures come back as a result naming the system's reason, or from writeAll as false with errno
 * set. Both writeAll overloads share one loop; writeWholeFile uses it to rewrite in place and
 * hands a replacing write to replaceFile.
 */
#include "util/platform.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "util/atomic_file.h"

namespace korq {

Result<std::string> lookupHome() {
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no size to suggest; the buffer is then 16384 bytes.
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  int rc = getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found);
  // getpwuid_r returns its error number. Zero with found still null means the user has no entry,
  // so there is no reason to append.
  if (rc != 0 || !found) {
    std::string err = "user: unknown userid " + std::to_string(getuid());
    if (rc != 0) err += ": " + std::string(std::strerror(rc));
    return fail(std::move(err));
  }
  if (!found->pw_dir || !*found->pw_dir) {
    return fail("user: no home folder for userid " + std::to_string(getuid()));
  }
  // pw_dir points into buf, so the text is copied out before buf goes away.
  return std::string(found->pw_dir);
}

Result<std::string> readWholeFile(const std::string& path, std::size_t maxBytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("open " + path + ": " + std::strerror(errno));
  std::string out;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    // The size is only a hint: a file that reports 0 is still read to its end.
    out.reserve(std::min(static_cast<size_t>(st.st_size), maxBytes));
  }
  char buf[65536];
  while (out.size() < maxBytes) {
    // Never asks beyond the limit: with maxBytes 100000, a full first read of 65536 leaves at most
    // 34464 for the next.
    ssize_t n = ::read(fd, buf, std::min(sizeof buf, maxBytes - out.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      std::string err = "read " + path + ": " + std::strerror(errno);
      ::close(fd);
      return fail(std::move(err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

namespace {

// A null giveUp means every interrupted write is retried.
bool writeAllUnless(int fd, std::string_view data, const std::atomic<bool>* giveUp) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) {
        if (giveUp && giveUp->load()) return false;
        continue;
      }
      if (errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, -1);
        continue;
      }
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
    // A blocking write that stops short was interrupted after part of the data went out.
    if (!data.empty() && giveUp && giveUp->load()) {
      // The short write itself succeeded and set no error, so the reason is set here.
      errno = EINTR;
      return false;
    }
  }
  return true;
}

}  // namespace

bool writeAll(int fd, std::string_view data) { return writeAllUnless(fd, data, nullptr); }

bool writeAll(int fd, std::string_view data, const std::atomic<bool>& giveUp) {
  return writeAllUnless(fd, data, &giveUp);
}

Status writeWholeFile(const std::string& path, std::string_view text, unsigned mode,
                      bool replace) {
  if (replace) return replaceFile(path, text, mode);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return fail("open " + path + ": " + std::strerror(errno));
  auto failed = [&] { return Status(fail("write " + path + ": " + std::strerror(errno))); };
  // An existing file keeps its mode through O_TRUNC: set it, so the file ends up with mode.
  ::fchmod(fd, mode);
  if (!writeAll(fd, text)) {
    // close may change errno, which failed() reads only when it is called.
    int saved = errno;
    ::close(fd);
    errno = saved;
    return failed();
  }
  // close can report a write error that was held back until then.
  if (::close(fd) != 0) return failed();
  return {};
}

}  // namespace korq
