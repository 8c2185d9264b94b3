#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace korq {

// Writes all of data to fd; false with errno set on failure. The real one is writeAll; tests
// give one that fails part way, as a full disk does.
using ByteWriter = std::function<bool(int fd, std::string_view data)>;

// Replaces the file at path by text, all or nothing: the text goes to a new file with a
// unique name in the same folder, is flushed to the disk and renamed over path, so a reader
// (or a failure at any point) sees either the old file whole or the new one whole, and writers
// running at once never share a temporary file. The file ends up with the permission bits
// mode. Fails with "open PATH: reason" or "write PATH: reason"; nothing is left beside it.
Status replaceFile(const std::string& path, std::string_view text, unsigned mode,
                   const ByteWriter& write = {});

// An exclusive lock between processes, held while the object lives: flock on a lock file
// (created 0600 when missing, never removed). Several processes that rewrite one file take
// the lock on a file beside it, since the rewritten file itself is replaced each time.
class FileLock {
 public:
  // Waits for the lock; fails with "open PATH: reason" or "lock PATH: reason".
  static Result<FileLock> acquire(const std::string& lockPath);
  FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace korq
