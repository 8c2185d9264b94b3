#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "logger/logger.h"
#include "util/atomic_file.h"
#include "util/result.h"

namespace korq {

// The lines entered across runs: loaded from the history file at start-up, extended by every
// non-empty line, and written back when the shell ends. The file holds the entries joined by
// line feeds, with no line feed after the last.
//
// Several sessions may share the file. A save never writes back the list this session read
// at start: under a lock on a file beside it, it reads the file as it is now, appends the
// lines this session added since its last save, cuts that to the bound, and replaces the file
// all or nothing. So no session's lines are lost while they all fit within the bound.
class History {
 public:
  // path: the history file; maxHistory: the bound (a negative bound counts as 0); write: how
  // the bytes reach the file (tests give a disk that fills up).
  History(std::string path, std::int64_t maxHistory, const log::Logger& log, ByteWriter write = {});

  // Reads the newest entries of the file when it exists, at most as many as the bound: only
  // the file's end is read. A file that exists but cannot be read is fatal.
  void load();
  // Appends; beyond the bound keeps the newest half of the bound and saves at once.
  void addHistory(const std::vector<std::string>& lines);
  // Saves (after dropping half the bound's worth of the oldest entries when over the bound)
  // and empties the list; an empty list leaves the file alone.
  void updateHistoryOnExit();

  // Told the failure's text when a save fails (besides the error log line); the run goes on.
  void onSaveFailure(std::function<void(const std::string&)> report) {
    report_ = std::move(report);
  }

  const std::vector<std::string>& historyLines() const { return lines_; }
  const std::string& path() const { return path_; }

 private:
  enum class Cut { keepNewestHalf, dropOldestHalf };
  void save(Cut cut);
  Status merge(Cut cut);

  std::string path_;
  std::int64_t max_;
  const log::Logger& log_;
  ByteWriter write_;
  std::function<void(const std::string&)> report_;
  std::vector<std::string> lines_;
  std::vector<std::string> unsaved_;  // added by this session since its last save
};

// ~/.korq/korq_history for the home folder.
std::string historyPath(const std::string& homeDir);

// The last `keep` entries of a history file, reading from its end only as far as they reach.
// Entries end at line feeds; a line feed at the very end ends the last entry rather than
// starting an empty one, so an empty file has no entries. A missing file has none; other
// failures are "open PATH: reason" or "read PATH: reason".
Result<std::vector<std::string>> readLastEntries(const std::string& path, std::size_t keep);

}  // namespace korq
