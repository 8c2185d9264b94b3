#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "logger/logger.h"

namespace korq {

// The lines entered across runs: loaded from the history file at start-up, extended by every
// non-empty line, and written back when the shell ends. The file holds the entries joined by
// line feeds, with no line feed after the last.
class History {
 public:
  // path: the history file; maxHistory: the bound (a negative bound counts as 0).
  History(std::string path, std::int64_t maxHistory, const log::Logger& log);

  // Reads the file when it exists. A file that exists but cannot be read is fatal.
  void load();
  // Appends; beyond the bound keeps the newest half of the bound and writes the file at once.
  void addHistory(const std::vector<std::string>& lines);
  // Writes the file (after dropping half the bound's worth of the oldest entries when over
  // the bound) and empties the list; an empty list leaves the file alone.
  void updateHistoryOnExit();

  const std::vector<std::string>& historyLines() const { return lines_; }
  const std::string& path() const { return path_; }

 private:
  void write();

  std::string path_;
  std::int64_t max_;
  const log::Logger& log_;
  std::vector<std::string> lines_;
};

// ~/.korq/korq_history for the home folder.
std::string historyPath(const std::string& homeDir);

}  // namespace korq
