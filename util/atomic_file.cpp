/*
 * Swaps a file's content through a temporary sibling and a rename, and serialises processes with
 * flock. The two parts are independent: replaceFile takes no lock, so a caller that reads, changes
 * and rewrites a file must hold a FileLock around the whole sequence to keep another process's
 * update.
 */
#include "util/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "util/platform.h"

namespace korq {

Status replaceFile(const std::string& path, std::string_view text, unsigned mode,
                   const ByteWriter& write) {
  const std::filesystem::path target(path);
  // Staying in the target's folder keeps the rename within one filesystem; "/a/korq.toml" gives
  // the template "/a/.korq.toml.XXXXXX".
  std::string tmp =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return fail("open " + path + ": " + std::strerror(errno));
  // Callers pass errno by value, so close and unlink cannot overwrite the reported reason.
  auto failed = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return Status(fail("write " + path + ": " + std::strerror(err)));
  };
  if (::fchmod(fd, mode) != 0) return failed(errno);
  const bool wrote = write ? write(fd, text) : writeAll(fd, text);
  if (!wrote) return failed(errno);
  // The data must reach the disk before the rename, or a crash could leave the new name on
  // incomplete content.
  if (::fsync(fd) != 0) return failed(errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return fail("write " + path + ": " + std::strerror(err));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return fail("write " + path + ": " + std::strerror(err));
  }
  // The rename itself reaches the disk with the folder.
  const std::string dir = target.has_parent_path() ? target.parent_path().string() : ".";
  // Failures here are ignored, since the new file is already in place.
  if (int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

Result<FileLock> FileLock::acquire(const std::string& lockPath) {
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail("open " + lockPath + ": " + std::strerror(errno));
  // A signal can interrupt the wait, which then starts again.
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    std::string err = "lock " + lockPath + ": " + std::strerror(errno);
    ::close(fd);
    return fail(std::move(err));
  }
  return FileLock(fd);
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

}  // namespace korq
