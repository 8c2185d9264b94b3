/*
 * Prepares the text of a watch frame: finds the table cells that changed since the run before,
 * marks them, and cuts the lines to the window. changedCells gives byte ranges in ascending order
 * without overlap, the form markRanges needs to insert its escape sequences. cutToWidth can then
 * shorten a marked line, because it copies such sequences without counting them as columns.
 * frameText applies that cut to each row it emits and stops at the window's height. Positions in a
 * line are bytes, while widths are terminal columns.
 */
#include "watch/screen_text.h"

#include "util/unicode.h"
#include "util/utf8.h"
#include "util/visible.h"

namespace korq::watch {
namespace {

struct Cell {
  std::size_t begin, end;  // the text between two bars
};

// Each closing bar also opens the next cell, so "|a|b|" gives two cells. Text before the first bar
// or after the last belongs to none, and a line with a single bar has no cells.
std::vector<Cell> cellsOf(std::string_view line, std::string_view bar) {
  std::vector<Cell> cells;
  std::size_t at = line.find(bar);
  while (at != std::string_view::npos) {
    const std::size_t begin = at + bar.size();
    const std::size_t next = line.find(bar, begin);
    if (next == std::string_view::npos) break;
    cells.push_back({begin, next});
    at = next;
  }
  return cells;
}

std::pair<std::size_t, std::size_t> trimmed(std::string_view line, Cell c) {
  std::size_t b = c.begin, e = c.end;
  while (b < e && line[b] == ' ') ++b;
  while (e > b && line[e - 1] == ' ') --e;
  // A blank cell keeps its full range, so a value that vanished still leaves something to mark.
  if (b == e) return {c.begin, c.end};
  return {b, e};
}

}  // namespace

std::vector<Ranges> changedCells(const std::vector<std::string>& prev,
                                 const std::vector<std::string>& cur, std::string_view bar) {
  // One entry per line of cur even on the early return, so the result can be indexed like cur.
  std::vector<Ranges> marks(cur.size());
  if (prev.empty() || bar.empty()) return marks;
  for (std::size_t i = 0; i < cur.size(); ++i) {
    const std::vector<Cell> now = cellsOf(cur[i], bar);
    if (now.empty()) continue;
    std::vector<Cell> before;
    if (i < prev.size()) before = cellsOf(prev[i], bar);
    for (std::size_t k = 0; k < now.size(); ++k) {
      const std::string_view text =
          std::string_view(cur[i]).substr(now[k].begin, now[k].end - now[k].begin);
      if (k < before.size() && std::string_view(prev[i]).substr(
                                   before[k].begin, before[k].end - before[k].begin) == text) {
        continue;
      }
      marks[i].push_back(trimmed(cur[i], now[k]));
    }
  }
  return marks;
}

std::string markRanges(std::string_view line, const Ranges& ranges) {
  std::string out;
  std::size_t at = 0;
  for (const auto& [b, e] : ranges) {
    // Ranges out of order, overlapping, reversed or past the end are skipped, which keeps the
    // substr calls within the line.
    if (b < at || e > line.size() || b > e) continue;
    out.append(line.substr(at, b - at));
    out += "\x1b[7m";
    out.append(line.substr(b, e - b));
    // Turns off reverse video alone, so a colour set earlier in the line goes on. In "|a|bc|" the
    // range 3 to 5 wraps just "bc".
    out += "\x1b[27m";
    at = e;
  }
  out.append(line.substr(at));
  return out;
}

std::string cutToWidth(std::string_view line, int width) {
  std::string out;
  int used = 0;
  bool styled = false;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      // The search starts after the '[', which itself lies in the range of final bytes and would
      // end the sequence at once.
      std::size_t e = i + 2;
      while (e < line.size() && !(line[e] >= 0x40 && line[e] <= 0x7e)) ++e;
      if (e < line.size()) ++e;
      out.append(line.substr(i, e - i));
      styled = true;
      i = e;
      continue;
    }
    const std::size_t next = utf8::nextStart(line, i + 1);
    std::string_view ch = line.substr(i, next - i);
    std::string shown;
    if (static_cast<unsigned char>(ch[0]) < 0x20 || ch[0] == 0x7f) {
      shown = visible(ch);  // a control character never reaches the terminal as such
    } else {
      shown = std::string(ch);
    }
    // Measured on the replacement text, as a control character may take several columns once made
    // visible.
    const int w = static_cast<int>(unicode::textWidth(shown));
    // A character is never split: one two columns wide with a single column left is dropped. One
    // of zero width still fits in a full line.
    if (used + w > width) break;
    used += w;
    out += shown;
    i = next;
  }
  // The cut may have dropped the sequence that ends a colour or a mark, which would then run on
  // into the next rows.
  if (styled) out += "\x1b[m";
  return out;
}

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) lf = text.size();
    lines.emplace_back(text.substr(at, lf - at));
    // Steps over the line feed: "a\n\nb\n" gives "a", "" and "b", and empty text gives no lines.
    at = lf + 1;
  }
  return lines;
}

std::string frameText(std::string_view header, std::string_view failure,
                      const std::vector<std::string>& lines, int width, int height, bool noColor) {
  std::string out = "\x1b[H";
  int row = 0;
  auto put = [&](const std::string& text) {
    if (row >= height) return;
    // Written before a row rather than after it, since a line break after the bottom row would
    // scroll the window.
    if (row > 0) out += "\r\n";
    out += text;
    out += "\x1b[K";
    ++row;
  };
  put(cutToWidth(header, width));
  if (!failure.empty()) {
    // On one row: a failure of several lines (an error reply as JSON) would push the result
    // off the screen.
    std::string first;
    for (char c : failure) {
      if (c == '\n' || c == '\r') c = ' ';
      // Runs of spaces shrink to one, so the indentation of a JSON reply does not use up the row.
      if (c != ' ' || first.empty() || first.back() != ' ') first += c;
    }
    // The colour goes in before the cut, so cutToWidth sees it and adds the reset.
    put(noColor ? cutToWidth(first, width) : cutToWidth("\x1b[31m" + first, width));
  }
  for (const std::string& line : lines) put(cutToWidth(line, width));
  out += "\x1b[J";
  return out;
}

}  // namespace korq::watch
