#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A screen drawn as a value: a grid of styled character cells that widgets draw into and
// the terminal layer only copies out. Nothing here touches a terminal.
namespace korq::tui {

// Foreground colours: the eight standard palette numbers; the background is always the
// terminal's own.
enum Color : std::int8_t {
  kDefault = -1,
  kBlack = 0,
  kRed = 1,
  kGreen = 2,
  kYellow = 3,
  kBlue = 4,
  kMagenta = 5,
  kCyan = 6,
  kWhite = 7,
};

struct Style {
  Color fg = kDefault;
  bool operator==(const Style&) const = default;
};

// One cell: a character with at most one combining mark on it, or the right half of the
// wide character in the cell before it (tail).
struct Cell {
  char32_t ch = U' ';
  char32_t mark = 0;
  Style style;
  bool tail = false;
  bool operator==(const Cell&) const = default;
};

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  int right() const { return x + w; }
  int bottom() const { return y + h; }
  bool empty() const { return w <= 0 || h <= 0; }
  bool operator==(const Rect&) const = default;
};

// Display columns of UTF-8 text as text() would place it without a limit.
int textColumns(std::string_view utf8, bool ascii = false);

class Canvas {
 public:
  Canvas() = default;
  Canvas(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  // Every cell blank again.
  void clear();

  // Places one character; outside the canvas it is dropped.
  void put(int x, int y, char32_t ch, Style style);

  // Writes UTF-8 text from (x, y) on one row, never past column limit (exclusive, clipped to
  // the canvas). Wide characters take two cells and are never split at the limit; combining
  // marks go on the character before them. Control characters and bytes that are not UTF-8
  // never reach a cell as such: they are written in their visible escaped form (\x1b, \n).
  // With ascii, every character outside printable ASCII shows as '?'. Returns the column
  // after the last cell written.
  int text(int x, int y, std::string_view utf8, Style style, int limit, bool ascii = false);

  const Cell& at(int x, int y) const { return cells_[static_cast<std::size_t>(y * width_ + x)]; }

  // Row y as UTF-8 text (tails left out), for tests and the terminal layer.
  std::string rowText(int y) const;
  // Row y's foreground colours, one character per cell: '.' default, '0'..'7' a palette
  // number; for tests.
  std::string rowColors(int y) const;

 private:
  Cell& cell(int x, int y) { return cells_[static_cast<std::size_t>(y * width_ + x)]; }
  int width_ = 0;
  int height_ = 0;
  std::vector<Cell> cells_;
};

}  // namespace korq::tui
