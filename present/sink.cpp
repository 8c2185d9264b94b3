#include "present/sink.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "util/exit.h"
#include "util/platform.h"
#include "util/term.h"
#include "util/visible.h"

namespace korq {
namespace {

constexpr size_t kStdoutBuffer = 1 << 20;
// Pieces this large (a view's output goes out in 64 KiB pieces) skip the stdio buffer: one
// copy less of everything a large result prints.
constexpr size_t kDirectWrite = 32 << 10;
constexpr size_t kFileBuffer = 64 << 10;

// Set while standard output is not a terminal; then an end request sets `ending`.
std::atomic<bool> mayAbandon{false};
std::atomic<bool> ending{false};

// Whether the reader of standard output takes more without waiting.
bool readerTakes() {
  pollfd p{STDOUT_FILENO, POLLOUT, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) != 0;
}

}  // namespace

StdoutWriter::StdoutWriter() {
  std::fflush(stdout);
  std::setvbuf(stdout, nullptr, _IOFBF, kStdoutBuffer);
  mayAbandon.store(::isatty(STDOUT_FILENO) != 1);
}

void StdoutWriter::endRequested() {
  if (mayAbandon.load()) ending.store(true);
}

bool StdoutWriter::write(std::string_view text) {
  if (abandoned_) return false;
  if (ending.load() && !readerTakes()) return abandon();
  if (text.size() >= kDirectWrite) {
    // What is buffered first, so the order stays.
    if (std::fflush(stdout) == 0 && writeAll(STDOUT_FILENO, text, ending)) return true;
    return failed();
  }
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size()) return true;
  return failed();
}

void StdoutWriter::flush() {
  if (abandoned_) return;
  if (ending.load() && __fpending(stdout) > 0 && !readerTakes()) {
    abandon();
    return;
  }
  if (std::fflush(stdout) != 0) failed();
}

void StdoutWriter::discard() {
  if (abandoned_ || ::isatty(STDOUT_FILENO) != 1) return;  // a file or pipe keeps whole rows
  __fpurge(stdout);
  ::tcflush(STDOUT_FILENO, TCOFLUSH);
}

bool StdoutWriter::failed() {
  // Cut short by the end signal: the reader is not taking the output.
  if (errno == EINTR && ending.load()) return abandon();
  return false;
}

bool StdoutWriter::abandon() {
  abandoned_ = true;
  __fpurge(stdout);
  std::clearerr(stdout);
  // Every other writer of standard output (the console log, the flush at exit) finds a place
  // that takes everything, instead of waiting for the reader.
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
  return false;
}

bool StringWriter::write(std::string_view t) {
  if (fail) return false;
  text.append(t);
  return true;
}

bool noColorFor(const char* term, bool stdoutIsTerminal) {
  return !stdoutIsTerminal || isDumbTerminal(term);
}

bool consoleNoColor() { return noColorFor(std::getenv("TERM"), ::isatty(STDOUT_FILENO) == 1); }

OutputSink::OutputSink(ConsoleWriter& console, bool noColor, std::string copyPath,
                       ErrorLog logError)
    : console_(console),
      noColor_(noColor),
      copyPath_(std::move(copyPath)),
      logError_(std::move(logError)) {}

OutputSink::~OutputSink() {
  flush();
  if (fd_ >= 0) ::close(fd_);
}

void OutputSink::put(std::string_view text) {
  if (!copyOn_) {
    console_.write(text);
    return;
  }
  writeCopied(text);
}

void OutputSink::drop() {
  if (!dropped_ && ownsPending_) console_.discard();
  dropped_ = true;
}

bool OutputSink::resumeOutput() {
  stopped_.store(false, std::memory_order_relaxed);
  return std::exchange(dropped_, false);
}

void OutputSink::writeColor(std::string_view text, int code) {
  ownsPending_ = true;
  if (copyOn_ || noColor_) {
    put(text);
    return;
  }
  // One piece, so a log line from another thread cannot land inside the colour.
  console_.write(fmt::format("\x1b[{}m{}\x1b[0m", code, text));
}

void OutputSink::writeCopied(std::string_view text) {
  if (fd_ < 0 && !setupTee()) {
    console_.write(text);
    return;
  }
  if (!console_.write(text)) return;
  fileBuf_.append(text);
  if (fileBuf_.size() >= kFileBuffer) flushFile();
}

bool OutputSink::setupTee() {
  if (fd_ >= 0) return true;
  // 0600 like the log and the history, which hold the same data; never through a symbolic
  // link, which would let whoever made it choose the file korq empties and writes.
  int fd = ::open(copyPath_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    const int err = errno;
    const std::string why =
        err == ELOOP ? "is a symbolic link, not followed" : std::string(std::strerror(err));
    std::string msg = fmt::format("open output file failed: open {}: {}", visible(copyPath_), why);
    copyOn_ = false;
    writeColor(msg + "\n", ansi::kRed);
    if (logError_) logError_(msg);
    return false;
  }
  ::fchmod(fd, 0600);  // a file left by an earlier run is emptied and rewritten: as a new one
  fd_ = fd;
  fileBuf_.reserve(kFileBuffer + 4096);
  return true;
}

void OutputSink::flushFile() {
  if (fd_ < 0 || fileBuf_.empty()) return;
  const bool wrote = fileWriter_ ? fileWriter_(fd_, fileBuf_) : writeAll(fd_, fileBuf_);
  fileBuf_.clear();
  if (wrote) return;
  // A full disk or a failing device: said once, then the copy stops; the console goes on.
  const std::string msg = fmt::format("output copy to {} failed: {}; copying stopped",
                                      visible(copyPath_), std::strerror(errno));
  copyOn_ = false;
  writeColor(msg + "\n", ansi::kRed);
  if (logError_) logError_(msg);
}

void OutputSink::flush() {
  flushFile();  // first: its failure is said on the console
  console_.flush();
}

void OutputSink::installExitFlush() {
  addExitHook([this] { flush(); });
}

void OutputSink::truncate() {
  if (fd_ < 0 && !setupTee()) return;
  flushFile();
  if (::ftruncate(fd_, 0) != 0) {
    if (logError_) {
      logError_(fmt::sprintf("truncate output failed: %s, ignored",
                             fmt::format("truncate {}: {}", copyPath_, std::strerror(errno))));
    }
    return;
  }
  // The next copy starts at the beginning of the emptied file, not after a gap of zeros.
  ::lseek(fd_, 0, SEEK_SET);
}

}  // namespace korq
