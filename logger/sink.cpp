#include "logger/sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "util/platform.h"

namespace korq::log {

bool StdoutSink::write(std::string_view line, std::string* err) {
  const size_t n = std::fwrite(line.data(), 1, line.size(), stdout);
  const bool flushed = std::fflush(stdout) == 0;
  if (n != line.size() || !flushed) {
    *err = "write /dev/stdout: short write";
    return false;
  }
  return true;
}

bool StdoutSink::sync(std::string* err) {
  if (std::fflush(stdout) != 0) {
    *err = "sync /dev/stdout: flush failed";
    return false;
  }
  return true;
}

std::unique_ptr<AppendFileSink> AppendFileSink::open(const std::string& path, std::string* err) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    *err = "open " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<AppendFileSink>(new AppendFileSink(path, fd));
}

AppendFileSink::~AppendFileSink() { ::close(fd_); }

bool AppendFileSink::write(std::string_view line, std::string* err) {
  if (writeAll(fd_, line)) return true;
  *err = "write " + path_ + ": " + std::strerror(errno);
  return false;
}

bool AppendFileSink::sync(std::string* err) {
  if (::fsync(fd_) != 0) {
    *err = "sync " + path_ + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::unique_ptr<Sink> newWinFileSink(std::string_view address, std::string* err) {
  constexpr std::string_view kScheme = "winfile://";
  if (address.substr(0, kScheme.size()) != kScheme) {
    *err = "not a winfile address: " + std::string(address);
    return nullptr;
  }
  std::string_view rest = address.substr(kScheme.size());
  // Skip the (empty) host; the path is what follows, without its leading slash.
  const size_t slash = rest.find('/');
  std::string_view path =
      slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
  if (path.empty()) {
    *err = "winfile address without a path: " + std::string(address);
    return nullptr;
  }
  return AppendFileSink::open(std::string(path), err);
}

}  // namespace korq::log
