/*
 * Keeps the entered lines in memory and in a file that sessions can share. Each added line goes
 * into two lists: the one the shell shows, and the one of lines not yet in the file. A save works
 * from the second: it locks, reads the file's newest entries, appends the unsaved lines, cuts the
 * result and replaces the file. load() overwrites the first list, so it belongs before the first
 * addHistory(). A failed save leaves the unsaved lines waiting for the next one.
 */
#include "shell/history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "util/platform.h"

namespace korq {

std::string historyPath(const std::string& homeDir) {
  return (std::filesystem::path(homeDir) / ".korq" / "korq_history").lexically_normal().string();
}

Result<std::vector<std::string>> readLastEntries(const std::string& path, std::size_t keep) {
  std::vector<std::string> entries;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return entries;
    return fail("open " + path + ": " + std::strerror(errno));
  }
  // Takes the error number as an argument, because close() may overwrite errno before the message
  // is built.
  auto readFailed = [&](int err) {
    ::close(fd);
    return fail("read " + path + ": " + std::strerror(err));
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return readFailed(errno);
  // open() for reading succeeds on a directory, so it is refused here, before the early return for
  // keep == 0 could pass it off as an empty history.
  if (S_ISDIR(st.st_mode)) return readFailed(EISDIR);
  if (keep == 0 || st.st_size == 0) {
    ::close(fd);
    return entries;
  }

  // Backwards from the end in growing pieces (so a file of one long line costs linear time),
  // until the text read holds the start of the oldest entry kept.
  std::string tail;
  off_t pos = st.st_size;
  std::size_t lineFeeds = 0;
  bool endsWithLineFeed = false;
  while (pos > 0) {
    const off_t piece = std::min<off_t>(pos, std::max<off_t>(64 << 10, off_t(tail.size())));
    std::string chunk(static_cast<std::size_t>(piece), '\0');
    std::size_t got = 0;
    while (got < chunk.size()) {
      ssize_t n = ::pread(fd, chunk.data() + got, chunk.size() - got, pos - piece + off_t(got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return readFailed(errno);
      if (n == 0) {  // the file shrank under us: what is there is all there is
        chunk.resize(got);
        break;
      }
      got += static_cast<std::size_t>(n);
    }
    if (pos == st.st_size && !chunk.empty() && chunk.back() == '\n') endsWithLineFeed = true;
    pos -= piece;
    lineFeeds += static_cast<std::size_t>(std::count(chunk.begin(), chunk.end(), '\n'));
    tail.insert(0, chunk);
    // With keep 2 and "a\nb\nc\n" three line feeds are needed: the last only ends "c", and the one
    // after "a" shows that "b" is whole.
    if (lineFeeds >= keep + (endsWithLineFeed ? 1 : 0)) break;
  }
  ::close(fd);

  std::size_t start = 0;
  if (pos > 0) start = tail.find('\n') + 1;  // the first piece of text is a cut entry
  std::size_t end = tail.size() - (endsWithLineFeed ? 1 : 0);
  // The test is <= so that an empty last entry counts: for "\n" both start and end are 0, and one
  // empty entry is added.
  while (start <= end) {
    std::size_t lf = tail.find('\n', start);
    if (lf == std::string::npos || lf >= end) lf = end;
    entries.push_back(tail.substr(start, lf - start));
    start = lf + 1;
  }
  if (entries.size() > keep) entries.erase(entries.begin(), entries.end() - std::ptrdiff_t(keep));
  return entries;
}

History::History(std::string path, std::int64_t maxHistory, const log::Logger& log,
                 ByteWriter write)
    : path_(std::move(path)),
      max_(maxHistory < 0 ? 0 : maxHistory),
      log_(log),
      write_(std::move(write)) {}

void History::load() {
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0) return;
  auto read = readLastEntries(path_, static_cast<std::size_t>(max_));
  if (!read) log_.fatal(read.error());
  lines_ = std::move(*read);
}

void History::addHistory(const std::vector<std::string>& lines) {
  lines_.insert(lines_.end(), lines.begin(), lines.end());
  unsaved_.insert(unsaved_.end(), lines.begin(), lines.end());
  const auto count = static_cast<std::int64_t>(lines_.size());
  if (count <= max_) return;
  const std::int64_t half = max_ / 2;
  log_.debugf("add history, cur %d, max: %d, truncate to %d", count, max_, half);
  // Cutting to half keeps saves rare: with a bound of 100 the 101st line leaves 50, and the next
  // cut comes 51 lines later. A bound of 1 has half 0, so the second line empties the list.
  lines_.erase(lines_.begin(), lines_.end() - half);
  save(Cut::keepNewestHalf);
}

void History::updateHistoryOnExit() {
  log_.debug("dump history...");
  if (lines_.empty()) return;
  save(Cut::dropOldestHalf);
  lines_.clear();
}

void History::save(Cut cut) {
  if (auto merged = merge(cut); !merged) {
    log_.errorf("update history error: %s", merged.error());
    if (report_) report_(merged.error());
  }
}

Status History::merge(Cut cut) {
  // The lock file stays: removing it would let a third session lock a new one meanwhile.
  auto lock = FileLock::acquire(path_ + ".lock");
  if (!lock) return lock.status();
  // Read only once the lock is held: lines that another session saved between an earlier read and
  // the lock would be lost when the file is replaced.
  auto now = readLastEntries(path_, static_cast<std::size_t>(max_));
  if (!now) return now.status();
  std::vector<std::string> entries = std::move(*now);
  entries.insert(entries.end(), unsaved_.begin(), unsaved_.end());
  const auto count = static_cast<std::int64_t>(entries.size());
  if (count > max_) {
    // With a bound of 100 and 101 entries, keepNewestHalf drops 51 and leaves 50, while
    // dropOldestHalf drops 50 and leaves 51.
    const std::int64_t drop = cut == Cut::keepNewestHalf ? count - max_ / 2 : max_ / 2;
    entries.erase(entries.begin(), entries.begin() + drop);
  }
  std::string text;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) text += '\n';
    text += entries[i];
  }
  // 0600: the history holds every query typed, which may name what others should not see.
  if (auto written = replaceFile(path_, text, 0600, write_); !written) return written;
  unsaved_.clear();
  return {};
}

}  // namespace korq
