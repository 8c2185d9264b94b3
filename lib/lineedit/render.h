#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/lineedit/menu.h"

namespace korq::lineedit {

// The terminal's size in character cells.
struct Size {
  int columns = 80;
  int rows = 24;
};

// What an earlier drawing left on the screen: how many rows it used, on which of them it left
// the cursor, and enough of its layout to find its first row again after the terminal was
// resized. {} before the first drawing of a line.
struct Frame {
  int rows = 0;
  int cursorRow = 0;
  int columns = 0;  // the width it was drawn for
  int top = 0;      // the first row of the line shown (rows above it were left out)
  // The cell widths of the glyphs on each drawn row from the first to the cursor's (a byte of
  // 1 or 2 per glyph, 0 for a combining mark), and how many glyphs precede the cursor on its
  // row. A terminal that rewraps its rows on a resize moves them as these say.
  std::vector<std::string> cells;
  std::size_t cursorGlyph = 0;
  bool operator==(const Frame&) const = default;
};

// A run of the line drawn with SGR parameters: the bytes [begin, end) of the text.
struct Highlight {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string_view sgr;
  bool operator==(const Highlight&) const = default;
};

// What to draw: the prompt, the line with its cursor (a byte offset), and the completion menu
// (null or closed for none), lined up under the character at byte offset menuAnchor.
struct Scene {
  std::string_view prompt;
  std::string_view text;
  std::size_t cursor = 0;
  const Menu* menu = nullptr;
  std::size_t menuAnchor = 0;
};

// How the line is dressed: its highlighted runs (in order, not overlapping), and text
// suggested after it (drawn in Style::ghostSgr, the cursor staying before it).
struct Decoration {
  std::span<const Highlight> highlights;
  std::string_view ghost;
};

// SGR parameters of the menu's cells and the menu's height.
struct Style {
  std::string suggestionSgr = "30;107";
  std::string descriptionSgr = "30;47";
  std::string selectedSgr = "97;46";
  std::string scrollTrackSgr = "47";
  std::string scrollThumbSgr = "100";
  std::string ghostSgr = "90";
  std::size_t menuRows = 6;
};

struct Drawing {
  std::string bytes;  // to be written with one write()
  Frame frame;
  int cursorColumn = 0;
};

// The bytes that replace the previous drawing with this scene on a terminal of `size`: back to
// the previous drawing's first row, erase down, the prompt and line in rows of at most
// `size.columns` columns (a wide character that does not fit moves to the next row, a line
// feed in the text starts a row), the menu rows, then the cursor to its place. Control
// characters show in caret notation (^A). A highlighted run, and the ghost text, switch their
// SGR on where they start and reset it where they end and at the end of every row, so each row
// stands on its own.
//
// The drawing never takes more than `size.rows` rows: a taller line shows the rows around the
// cursor (scrolling no more than it must from the previous drawing's view), and the menu gets
// fewer rows, keeping its selection in view. When `previous` was drawn for another width, the
// terminal is taken to have rewrapped its rows to the new width, as tmux, VTE, kitty and most
// current terminals do, so the way back to its first row is counted in the rewrapped rows.
Drawing render(const Scene& scene, const Style& style, Size size, const Frame& previous,
               const Decoration& decoration = {});

// Columns the text takes as render() draws it (on one row).
int textColumns(std::string_view text);

// Rows between a previous drawing's first row and its cursor once the terminal has rewrapped
// it to `columns`.
int rowsAboveCursor(const Frame& previous, int columns);

}  // namespace korq::lineedit
