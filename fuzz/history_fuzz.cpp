// A history file and a session's lines: the file is loaded, the lines added, the history saved
// (merged into the file as it is then). Checked: every line of the file and the session is in
// the saved file when they all fit within the bound, and what is saved is always the newest
// part of them, in order.
//
// Input: one byte of bound (0-255), then the file's bytes up to the first NUL, then the
// session's lines separated by NUL (empty ones skipped, line feeds made spaces: lines at the
// prompt are single, non-empty lines).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "shell/history.h"
#include "util/platform.h"

namespace {

using namespace korq;

// The entries of a history file: split at line feeds; a line feed at the very end ends the last
// entry; an empty file has none.
std::vector<std::string> entriesOf(const std::string& text) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  std::string body = text.back() == '\n' ? text.substr(0, text.size() - 1) : text;
  std::size_t start = 0;
  for (;;) {
    std::size_t lf = body.find('\n', start);
    out.push_back(body.substr(start, lf == std::string::npos ? std::string::npos : lf - start));
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  return out;
}

const std::string& folder() {
  static const std::string dir = [] {
    // In memory where there is such a folder: every save flushes to the disk.
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? "/dev/shm"
                                           : std::filesystem::temp_directory_path();
    std::string t = (base / "korq-fuzz-history-XXXXXX").string();
    return std::string(::mkdtemp(t.data()));
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int bound = data[0];
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t nul = rest.find('\0');
  const std::string file = rest.substr(0, nul);
  std::vector<std::string> lines;
  if (nul != std::string::npos) {
    std::size_t start = nul + 1;
    while (start <= rest.size()) {
      std::size_t end = rest.find('\0', start);
      std::string line =
          rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
      for (char& c : line) {
        if (c == '\n') c = ' ';
      }
      if (!line.empty()) lines.push_back(line);
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }

  const std::string path = folder() + "/korq_history";
  FUZZ_CHECK(writeWholeFile(path, file, 0600).ok(), path);
  static const log::Logger logger = fuzz::discardingLogger();
  {
    History h(path, bound, logger);
    h.load();
    FUZZ_CHECK(h.historyLines().size() <= static_cast<std::size_t>(bound), file);
    for (const std::string& line : lines) h.addHistory({line});
    h.updateHistoryOnExit();
  }

  std::vector<std::string> all = entriesOf(file);
  auto saved = readWholeFile(path);
  FUZZ_CHECK(saved.ok(), saved.error());
  const std::string& got = *saved;
  if (lines.empty() && (bound == 0 || all.empty())) {
    // Nothing loaded and nothing added: the file is left alone.
    FUZZ_CHECK(got == file, file);
    return 0;
  }
  all.insert(all.end(), lines.begin(), lines.end());
  std::string joined;
  for (std::size_t i = 0; i < all.size(); ++i) joined += (i ? "\n" : "") + all[i];
  if (all.size() <= static_cast<std::size_t>(bound)) {
    // Everything fits: nothing is lost, nothing is added, the order holds.
    FUZZ_CHECK(got == joined, file);
    return 0;
  }
  // Over the bound: the newest entries, whole and in order.
  FUZZ_CHECK(got.size() <= joined.size(), file);
  FUZZ_CHECK(joined.compare(joined.size() - got.size(), got.size(), got) == 0, file);
  FUZZ_CHECK(
      got.empty() || got.size() == joined.size() || joined[joined.size() - got.size() - 1] == '\n',
      file);
  return 0;
}
