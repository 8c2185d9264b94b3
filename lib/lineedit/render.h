#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "lib/lineedit/menu.h"

namespace korq::lineedit {

// What an earlier drawing left on the screen: how many rows it used and on which of them it
// left the cursor. {0, 0} before the first drawing of a line.
struct Frame {
  int rows = 0;
  int cursorRow = 0;
  bool operator==(const Frame&) const = default;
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

// SGR parameters of the menu's cells and the menu's height.
struct Style {
  std::string suggestionSgr = "30;107";
  std::string descriptionSgr = "30;47";
  std::string selectedSgr = "97;46";
  std::string scrollTrackSgr = "47";
  std::string scrollThumbSgr = "100";
  std::size_t menuRows = 6;
};

struct Drawing {
  std::string bytes;  // to be written with one write()
  Frame frame;
  int cursorColumn = 0;
};

// The bytes that replace the previous drawing with this scene on a terminal `columns` wide:
// back to the previous drawing's first row, erase down, the prompt and line in rows of at most
// `columns` columns (a wide character that does not fit moves to the next row), the menu rows,
// then the cursor to its place. Control characters show in caret notation (^A).
Drawing render(const Scene& scene, const Style& style, int columns, Frame previous);

// Columns the text takes as render() draws it.
int textColumns(std::string_view text);

}  // namespace korq::lineedit
