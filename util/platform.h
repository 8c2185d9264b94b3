#pragma once
#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

#include "util/result.h"

namespace korq {

// The current user's home folder: HOME when set, else the passwd entry of the user.
// Fails when neither gives one.
Result<std::string> lookupHome();

// Reads a whole file, or its first maxBytes bytes when it is longer. Fails with
// "open PATH: reason" or "read PATH: reason" (a folder fails on read, as the operating
// system reports it).
Result<std::string> readWholeFile(const std::string& path,
                                  std::size_t maxBytes = std::string::npos);

// Writes all of data to fd, retrying on interruption and short writes, and waiting while a
// non-blocking fd is full. Returns false with errno set on the first failure.
// Async-signal-safe.
bool writeAll(int fd, std::string_view data);
// Like writeAll, but once giveUp is set (by the handler of the signal that interrupted the
// write) a write that was cut short is not retried: false with errno EINTR. For output whose
// reader may never take it, where the process is ending and must not wait for it.
// Async-signal-safe.
bool writeAll(int fd, std::string_view data, const std::atomic<bool>& giveUp);

// Writes text as the whole content of the file at path, which ends up with the permission
// bits mode (a new file before the file-creation mask; an existing one is set to mode). With
// replace, the file is replaced all or nothing (replaceFile in util/atomic_file.h), so a failed
// write leaves the old content. Fails with "open PATH: reason" or "write PATH: reason".
Status writeWholeFile(const std::string& path, std::string_view text, unsigned mode,
                      bool replace = false);

}  // namespace korq
