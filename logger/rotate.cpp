/*
 * Appends log lines to one file and, before a line would push it past the size limit, renames the
 * file to a time-stamped backup and starts a new one. A write takes the mutex, then the folder
 * lock, then checks that its descriptor still names the log, before it measures, rotates or
 * appends. Backups are known by name alone: backupName writes the stamp and prune reads it back
 * through parseStamp, so the two formats must change together.
 */
#include "logger/rotate.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "util/platform.h"

namespace korq::log {
namespace {

namespace fs = std::filesystem;

// "2021-04-25T10-28-14.123"
constexpr size_t kStampLength = 23;

struct NameParts {
  std::string folder;  // with its trailing slash, or empty
  std::string stem;
  std::string ext;
};

// Splits so that folder + stem + ext gives the path back. Only the last extension comes off:
// a/b.tar.gz becomes a/, b.tar and .gz.
NameParts splitName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  NameParts p;
  std::string file = path;
  if (slash != std::string::npos) {
    p.folder = path.substr(0, slash + 1);
    file = path.substr(slash + 1);
  }
  const fs::path f(file);
  p.stem = f.stem().string();
  p.ext = f.extension().string();
  return p;
}

// The number must fill the whole field: in "1x" parsing stops at the x, so ptr is not last. The
// caller makes sure that pos + len lies within s.
bool readField(std::string_view s, size_t pos, size_t len, int* out) {
  const char* first = s.data() + pos;
  const char* last = first + len;
  auto [ptr, ec] = std::from_chars(first, last, *out);
  return ec == std::errc() && ptr == last;
}

// The time in a backup stamp, or false when the text is not a stamp.
bool parseStamp(std::string_view s, TimePoint* t) {
  if (s.size() != kStampLength || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != '-' ||
      s[16] != '-' || s[19] != '.') {
    return false;
  }
  int year, mon, day, hour, min, sec, ms;
  if (!readField(s, 0, 4, &year) || !readField(s, 5, 2, &mon) || !readField(s, 8, 2, &day) ||
      !readField(s, 11, 2, &hour) || !readField(s, 14, 2, &min) || !readField(s, 17, 2, &sec) ||
      !readField(s, 20, 3, &ms)) {
    return false;
  }
  // tm counts years from 1900 and months from 0, so 2021-04 becomes 121 and 3. timegm reads UTC,
  // matching gmtime_r in backupName.
  std::tm tm{};
  tm.tm_year = year - 1900, tm.tm_mon = mon - 1, tm.tm_mday = day;
  tm.tm_hour = hour, tm.tm_min = min, tm.tm_sec = sec;
  *t = std::chrono::system_clock::from_time_t(timegm(&tm)) + std::chrono::milliseconds(ms);
  return true;
}

}  // namespace

// Tries each prefix in turn: for /var/log/ that is /var, /var/log and /var/log/. EEXIST counts as
// success, which covers that repeat and folders made earlier or by another process.
Status makeFolders(const std::string& path, unsigned mode) {
  if (path.empty()) return {};
  size_t pos = 0;
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    const std::string prefix = path.substr(0, pos);
    if (prefix.empty() || prefix == "/") continue;
    if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) {
      return fail("mkdir " + prefix + ": " + std::strerror(errno));
    }
  }
  return {};
}

RotatingFileWriter::RotatingFileWriter(Options opts) : opts_(std::move(opts)) {}

RotatingFileWriter::~RotatingFileWriter() {
  closeFile();
  if (folderFd_ >= 0) ::close(folderFd_);
}

TimePoint RotatingFileWriter::now() const {
  return opts_.clock ? opts_.clock() : std::chrono::system_clock::now();
}

std::string RotatingFileWriter::backupName(const std::string& path, TimePoint t) {
  using namespace std::chrono;
  const NameParts p = splitName(path);
  // floor rounds towards the past, so ms stays within 0 to 999 even for times before 1970.
  const auto secs = floor<seconds>(t);
  const auto ms = duration_cast<milliseconds>(t - secs).count();
  const std::time_t tt = system_clock::to_time_t(secs);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  return fmt::format("{}{}-{:04d}-{:02d}-{:02d}T{:02d}-{:02d}-{:02d}.{:03d}{}", p.folder, p.stem,
                     tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                     ms, p.ext);
}

Status RotatingFileWriter::write(std::string_view line) {
  // A flock belongs to the open folder descriptor, which the threads using this writer share, so
  // it cannot keep them apart; the mutex does.
  std::lock_guard lk(mu_);
  const long long len = static_cast<long long>(line.size());
  if (len > opts_.maxSizeBytes) {
    return fail(
        fmt::format("write length {} exceeds maximum file size {}", len, opts_.maxSizeBytes));
  }
  // Other korq processes may write the same file: one of them at a time looks at the file,
  // rotates it and appends.
  FolderLock folder(lockFolder());
  if (fd_ >= 0 && !stillCurrent()) closeFile();  // another process rotated it away
  if (fd_ < 0) {
    if (Status s = openExistingOrNew(line.size()); !s) return s;
  } else {
    struct stat st {};
    if (::fstat(fd_, &st) == 0) size_ = st.st_size;  // what the others wrote counts too
    // With a limit of 10, a 4-byte line still fits after 6 bytes, while a 2-byte line after 10
    // rotates first.
    if (size_ + len > opts_.maxSizeBytes) {
      if (Status s = rotate(); !s) return s;
    }
  }
  // One write to a file opened for appending: a record lands whole after every other.
  if (!writeAll(fd_, line)) return fail("write " + opts_.path + ": " + std::strerror(errno));
  size_ += len;
  return {};
}

// Compares the device too, since an inode number is unique only within one. A missing file also
// gives false, so write opens the log anew.
bool RotatingFileWriter::stillCurrent() const {
  struct stat byName {
  }, open{};
  return ::stat(opts_.path.c_str(), &byName) == 0 && ::fstat(fd_, &open) == 0 &&
         byName.st_ino == open.st_ino && byName.st_dev == open.st_dev;
}

// Locks the folder and not the log, because a lock on the log would move away with it at the
// rename.
int RotatingFileWriter::lockFolder() {
  if (folderFd_ < 0) {
    const NameParts p = splitName(opts_.path);
    if (!makeFolders(p.folder, 0744)) return -1;
    folderFd_ =
        ::open(p.folder.empty() ? "." : p.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (folderFd_ < 0) return -1;
  while (::flock(folderFd_, LOCK_EX) != 0) {
    if (errno != EINTR) return -1;  // no lock to be had: write as a single process would
  }
  return folderFd_;
}

// Unlocks without closing: the writer keeps the descriptor for its next write.
RotatingFileWriter::FolderLock::~FolderLock() {
  if (fd_ >= 0) ::flock(fd_, LOCK_UN);
}

Status RotatingFileWriter::sync() {
  std::lock_guard lk(mu_);
  if (fd_ >= 0 && ::fsync(fd_) != 0) {
    return fail("sync " + opts_.path + ": " + std::strerror(errno));
  }
  return {};
}

// Expects fd_ to be closed. Pruning here applies the age limit even when no rotation follows.
Status RotatingFileWriter::openExistingOrNew(size_t writeLen) {
  prune();
  struct stat st {};
  if (::stat(opts_.path.c_str(), &st) != 0) {
    if (errno == ENOENT) return openNew();
    return fail("stat " + opts_.path + ": " + std::strerror(errno));
  }
  if (st.st_size + static_cast<long long>(writeLen) > opts_.maxSizeBytes) return rotate();
  fd_ = ::open(opts_.path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  // Renaming needs rights on the folder, not on the file, so a log that cannot be opened for
  // writing is moved aside.
  if (fd_ < 0) return openNew();
  // The log may hold reply bodies: a file left readable by others is closed to them now.
  if ((st.st_mode & 077) != 0) ::fchmod(fd_, st.st_mode & 0700);
  size_ = st.st_size;
  return {};
}

// Callers must have closed fd_ first, as it is overwritten here.
Status RotatingFileWriter::openNew() {
  const NameParts p = splitName(opts_.path);
  if (Status s = makeFolders(p.folder, 0744); !s) return s;
  struct stat st {};
  if (::stat(opts_.path.c_str(), &st) == 0) {
    // A backup of the same millisecond (another process rotated just before) is never
    // replaced: the next free millisecond names this one.
    TimePoint t = now();
    std::string backup = backupName(opts_.path, t);
    struct stat taken {};
    // lstat also counts a dangling link as a taken name. If .123 is taken, .124 is tried next.
    for (int i = 0; i < 1000 && ::lstat(backup.c_str(), &taken) == 0; ++i) {
      t += std::chrono::milliseconds(1);
      backup = backupName(opts_.path, t);
    }
    if (::rename(opts_.path.c_str(), backup.c_str()) != 0) {
      return fail("rename " + opts_.path + " " + backup + ": " + std::strerror(errno));
    }
  }
  fd_ = ::open(opts_.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
  if (fd_ < 0) return fail("open " + opts_.path + ": " + std::strerror(errno));
  size_ = 0;
  return {};
}

// Prunes last so that the new backup counts towards maxBackups.
Status RotatingFileWriter::rotate() {
  closeFile();
  if (Status s = openNew(); !s) return s;
  prune();
  return {};
}

void RotatingFileWriter::closeFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void RotatingFileWriter::prune() {
  if (opts_.maxBackups <= 0 && opts_.maxAgeDays <= 0) return;
  const NameParts p = splitName(opts_.path);
  const std::string prefix = p.stem + "-";
  struct Backup {
    TimePoint time;
    fs::path path;
  };
  std::vector<Backup> backups;
  std::error_code ec;
  for (fs::directory_iterator it(p.folder.empty() ? "." : p.folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The size test comes first to keep both compares and the substr below in range.
    if (name.size() < prefix.size() + p.ext.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - p.ext.size(), p.ext.size(), p.ext) != 0) {
      continue;
    }
    TimePoint t;
    const std::string_view stamp =
        std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - p.ext.size());
    // korq-notes.log passes the name test, but "notes" is no stamp, so that file is left alone.
    if (!parseStamp(stamp, &t) || !it->is_regular_file(ec)) continue;
    backups.push_back({t, it->path()});
  }
  std::sort(backups.begin(), backups.end(),
            [](const Backup& a, const Backup& b) { return a.time > b.time; });
  // The first keep entries, the newest, stay: three backups with maxBackups 2 give keep 2, and
  // index 2 is deleted.
  size_t keep = backups.size();
  if (opts_.maxBackups > 0) keep = std::min(keep, static_cast<size_t>(opts_.maxBackups));
  if (opts_.maxAgeDays > 0) {
    const TimePoint cutoff = now() - std::chrono::hours(24) * opts_.maxAgeDays;
    while (keep > 0 && backups[keep - 1].time < cutoff) --keep;
  }
  // A failed removal is ignored, so it cannot fail the log write.
  for (size_t i = keep; i < backups.size(); ++i) fs::remove(backups[i].path, ec);
}

}  // namespace korq::log
