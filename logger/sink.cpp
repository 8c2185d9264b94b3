/*
 * Writes log lines to standard output or to a file that only grows, and turns winfile addresses
 * into such file sinks. Each write reaches the operating system before it returns, and failures
 * come back as a Status or Result carrying the error text.
 */
#include "logger/sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "util/platform.h"

namespace korq::log {

Status StdoutSink::write(std::string_view line) {
  // fwrite may only fill the stdio buffer, so an error such as a full disk can first show at the
  // flush; both results are checked.
  const size_t n = std::fwrite(line.data(), 1, line.size(), stdout);
  const bool flushed = std::fflush(stdout) == 0;
  if (n != line.size() || !flushed) return fail("write /dev/stdout: short write");
  return {};
}

Status StdoutSink::sync() {
  if (std::fflush(stdout) != 0) return fail("sync /dev/stdout: flush failed");
  return {};
}

Result<std::unique_ptr<AppendFileSink>> AppendFileSink::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail("open " + path + ": " + std::strerror(errno));
  // The constructor is private, so make_unique cannot reach it. The sink now owns fd and closes it
  // in its destructor.
  return std::unique_ptr<AppendFileSink>(new AppendFileSink(path, fd));
}

AppendFileSink::~AppendFileSink() { ::close(fd_); }

Status AppendFileSink::write(std::string_view line) {
  if (writeAll(fd_, line)) return {};
  return fail("write " + path_ + ": " + std::strerror(errno));
}

Status AppendFileSink::sync() {
  if (::fsync(fd_) != 0) return fail("sync " + path_ + ": " + std::strerror(errno));
  return {};
}

Result<std::unique_ptr<Sink>> newWinFileSink(std::string_view address) {
  constexpr std::string_view kScheme = "winfile://";
  if (address.substr(0, kScheme.size()) != kScheme) {
    return fail("not a winfile address: " + std::string(address));
  }
  std::string_view rest = address.substr(kScheme.size());
  // Skip the (empty) host; the path is what follows, without its leading slash.
  const size_t slash = rest.find('/');
  std::string_view path =
      slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
  if (path.empty()) return fail("winfile address without a path: " + std::string(address));
  auto file = AppendFileSink::open(std::string(path));
  if (!file) return fail(file.error());
  return std::unique_ptr<Sink>(std::move(*file));
}

}  // namespace korq::log
