#pragma once
// A file writer for tests that behaves like a disk that fills up: the first `room` bytes are
// written, then every write fails with ENOSPC.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <memory>
#include <string_view>

#include "util/atomic_file.h"
#include "util/platform.h"

namespace korq::testing {

inline ByteWriter fullDiskAfter(std::size_t room) {
  auto left = std::make_shared<std::size_t>(room);
  return [left](int fd, std::string_view data) {
    const std::size_t now = std::min(*left, data.size());
    if (now > 0 && !writeAll(fd, data.substr(0, now))) return false;
    *left -= now;
    if (now < data.size()) {
      errno = ENOSPC;
      return false;
    }
    return true;
  };
}

}  // namespace korq::testing
