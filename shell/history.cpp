#include "shell/history.h"

#include <sys/stat.h>

#include <filesystem>

#include "util/platform.h"

namespace korq {

std::string historyPath(const std::string& homeDir) {
  return (std::filesystem::path(homeDir) / ".korq" / "korq_history").lexically_normal().string();
}

History::History(std::string path, std::int64_t maxHistory, const log::Logger& log)
    : path_(std::move(path)), max_(maxHistory < 0 ? 0 : maxHistory), log_(log) {}

void History::load() {
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0) return;
  auto read = readWholeFile(path_);
  if (!read) log_.fatal(read.error());
  const std::string& text = *read;
  lines_.clear();
  std::size_t start = 0;
  for (;;) {
    std::size_t lf = text.find('\n', start);
    if (lf == std::string::npos) {
      lines_.push_back(text.substr(start));
      break;
    }
    lines_.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
}

void History::addHistory(const std::vector<std::string>& lines) {
  lines_.insert(lines_.end(), lines.begin(), lines.end());
  const auto count = static_cast<std::int64_t>(lines_.size());
  if (count <= max_) return;
  const std::int64_t half = max_ / 2;
  log_.debugf("add history, cur %d, max: %d, truncate to %d", count, max_, half);
  lines_.erase(lines_.begin(), lines_.end() - half);
  write();
}

void History::updateHistoryOnExit() {
  log_.debug("dump history...");
  if (lines_.empty()) return;
  if (static_cast<std::int64_t>(lines_.size()) > max_) {
    lines_.erase(lines_.begin(), lines_.begin() + max_ / 2);
  }
  write();
  lines_.clear();
}

void History::write() {
  std::string text;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i) text += '\n';
    text += lines_[i];
  }
  // Replaced, not rewritten in place: a failed write never empties the file.
  // 0600: the history holds every query typed, which may name what others should not see.
  if (auto written = writeWholeFile(path_, text, 0600, /*replace=*/true); !written) {
    log_.errorf("update history error: %s", written.error());
  }
}

}  // namespace korq
