#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "logger/layout.h"
#include "logger/sink.h"
#include "util/result.h"

namespace korq::log {

using Clock = std::function<TimePoint()>;

// A log file that is moved aside when it would grow past a size. Opened at the first write
// (appending to an existing file, new files 0600, missing folders 0744). Before a write that
// would make the file larger than maxSizeBytes, the file becomes the backup
// <stem>-YYYY-MM-DDTHH-MM-SS.mmm<ext> (UTC, same folder) and a new file starts. At most
// maxBackups backups stay (oldest by name time deleted first; 0 keeps all) and backups older
// than maxAgeDays days are deleted (0 keeps all). Each write holds the writer's lock.
//
// Several processes may write one file: each record is one write to the file opened for
// appending, and the look at the file, a rotation and the write happen under an exclusive
// lock (flock) on the file's folder, which every writer takes. A writer whose file another
// process has rotated away opens the current one before it writes, and the size limit counts
// what every writer wrote.
class RotatingFileWriter : public Sink {
 public:
  struct Options {
    std::string path;
    long long maxSizeBytes = 0;
    int maxBackups = 0;
    int maxAgeDays = 0;
    Clock clock;  // empty: the system clock
  };

  explicit RotatingFileWriter(Options opts);
  ~RotatingFileWriter() override;
  RotatingFileWriter(const RotatingFileWriter&) = delete;
  RotatingFileWriter& operator=(const RotatingFileWriter&) = delete;

  // Fails with "write length N exceeds maximum file size M" for a line longer than the
  // maximum size; nothing is written then.
  Status write(std::string_view line) override;
  Status sync() override;
  bool reportsFailures() const override { return true; }
  std::string describe() const override { return "rotating:" + opts_.path; }

  // The backup name of path for a rotation at time t.
  static std::string backupName(const std::string& path, TimePoint t);

 private:
  TimePoint now() const;
  bool stillCurrent() const;
  int lockFolder();  // the locked folder's descriptor, or -1 when there is no lock to be had
  struct FolderLock {
    explicit FolderLock(int fd) : fd_(fd) {}
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    int fd_;
  };
  Status openExistingOrNew(size_t writeLen);
  Status openNew();
  Status rotate();
  void prune();
  void closeFile();

  Options opts_;
  std::mutex mu_;
  int fd_ = -1;
  int folderFd_ = -1;
  long long size_ = 0;
};

// Creates path and its missing parent folders with the given permission bits.
Status makeFolders(const std::string& path, unsigned mode);

}  // namespace korq::log
