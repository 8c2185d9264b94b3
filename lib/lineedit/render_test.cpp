#include "lib/lineedit/render.h"

#include <gtest/gtest.h>

#include <vector>

#include "util/unicode.h"
#include "util/utf8.h"

namespace korq::lineedit {
namespace {

#define CSI "\x1b["

// A terminal reduced to what the editor writes: glyphs with their widths, CR, LF, cursor up and
// right, erase down, SGR (ignored). Like xterm, writing the last column leaves the cursor there
// with a wrap pending. The screen has `height` rows: a line feed on the last one scrolls the top
// row away, and the cursor never goes above the first. resize() rewraps the rows as tmux does:
// rows the terminal wrapped itself are joined again and split at the new width, and the cursor
// stays on its cell.
class Screen {
 public:
  explicit Screen(int columns, int height = 1000) : cols_(columns), height_(height) {}

  void write(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      if (bytes.substr(i).starts_with(CSI)) {
        std::size_t end = bytes.find_first_of("ACJm", i + 2);
        int n = std::max(1, std::atoi(std::string(bytes.substr(i + 2, end - i - 2)).c_str()));
        char op = bytes[end];
        if (op == 'A') row_ = std::max(0, row_ - n), wrap_ = false;
        if (op == 'C') col_ = std::min(cols_ - 1, col_ + n), wrap_ = false;
        if (op == 'J') {
          auto& cells = at(row_).cells;
          cells.resize(std::min(cells.size(), static_cast<std::size_t>(col_)));
          rows_.resize(static_cast<std::size_t>(row_ + 1));
        }
        i = end + 1;
      } else if (bytes[i] == '\r') {
        col_ = 0, wrap_ = false, ++i;
      } else if (bytes[i] == '\n') {
        at(row_).wrapped = false;
        lineFeed(), wrap_ = false, ++i;
      } else {
        utf8::CodePoint cp = utf8::decodeAt(bytes, i);
        put(bytes.substr(i, cp.length), unicode::displayWidth(cp.value));
        i += cp.length;
      }
    }
  }

  void resize(int columns) {
    // The logical lines, and the cursor's line and cell in it.
    std::vector<std::vector<std::string>> logical(1);
    std::size_t cursorLine = 0, cursorCell = 0;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
      if (static_cast<int>(r) == row_) {
        cursorLine = logical.size() - 1;
        cursorCell = logical.back().size() + static_cast<std::size_t>(col_ + (wrap_ ? 1 : 0));
      }
      auto& cells = rows_[r].cells;
      logical.back().insert(logical.back().end(), cells.begin(), cells.end());
      if (!rows_[r].wrapped && r + 1 < rows_.size()) logical.emplace_back();
    }
    cols_ = columns;
    rows_.clear();
    int cursorRow = 0;
    for (std::size_t l = 0; l < logical.size(); ++l) {
      std::size_t first = rows_.size();
      rows_.emplace_back();
      for (std::size_t c = 0; c < logical[l].size();) {
        std::size_t width = c + 1 < logical[l].size() && logical[l][c + 1].empty() ? 2 : 1;
        if (static_cast<int>(rows_.back().cells.size() + width) > cols_) {
          rows_.back().wrapped = true;
          rows_.emplace_back();
        }
        for (std::size_t k = 0; k < width; ++k) rows_.back().cells.push_back(logical[l][c + k]);
        c += width;
      }
      if (l != cursorLine) continue;
      std::size_t at = cursorCell, r = first;
      while (at >= rows_[r].cells.size() && rows_[r].wrapped) at -= rows_[r++].cells.size();
      cursorRow = static_cast<int>(r);
      col_ = std::min(static_cast<int>(at), cols_ - 1);
      wrap_ = static_cast<int>(at) >= cols_;
    }
    if (cursorRow >= height_) {  // the top goes into the history to keep the cursor on screen
      rows_.erase(rows_.begin(), rows_.begin() + (cursorRow - height_ + 1));
      cursorRow = height_ - 1;
    }
    if (static_cast<int>(rows_.size()) > height_) rows_.resize(static_cast<std::size_t>(height_));
    row_ = cursorRow;
  }

  // The rows as text, trailing blanks dropped.
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    for (auto& r : rows_) {
      std::string s;
      for (auto& cell : r.cells) s += cell;
      s.erase(s.find_last_not_of(' ') + 1);
      out.push_back(s);
    }
    return out;
  }
  int row() const { return row_; }
  int col() const { return col_; }
  // What the cursor is on ("" past the end of its row).
  std::string underCursor() {
    auto& cells = at(row_).cells;
    return static_cast<std::size_t>(col_) < cells.size() ? cells[static_cast<std::size_t>(col_)]
                                                         : "";
  }

 private:
  struct Row {
    std::vector<std::string> cells;
    bool wrapped = false;  // the terminal wrapped it: it goes on in the next row
  };
  Row& at(int row) {
    if (rows_.size() <= static_cast<std::size_t>(row))
      rows_.resize(static_cast<std::size_t>(row) + 1);
    return rows_[static_cast<std::size_t>(row)];
  }
  void lineFeed() {
    if (row_ + 1 < height_) {
      ++row_;
    } else {
      rows_.erase(rows_.begin());
    }
    at(row_);
  }
  void put(std::string_view glyph, int width) {
    if (width == 0) {
      at(row_).cells[static_cast<std::size_t>(std::max(0, col_ - (wrap_ ? 0 : 1)))] += glyph;
      return;
    }
    if (wrap_ || col_ + width > cols_) {
      at(row_).wrapped = true;
      lineFeed(), col_ = 0, wrap_ = false;
    }
    auto& r = at(row_).cells;
    if (r.size() < static_cast<std::size_t>(col_ + width))
      r.resize(static_cast<std::size_t>(col_ + width), " ");
    r[static_cast<std::size_t>(col_)] = glyph;
    if (width == 2) r[static_cast<std::size_t>(col_ + 1)] = "";
    col_ += width;
    if (col_ == cols_) col_ = cols_ - 1, wrap_ = true;
  }

  int cols_;
  int height_;
  int row_ = 0, col_ = 0;
  bool wrap_ = false;
  std::vector<Row> rows_;
};

struct Line {
  std::string text;
  std::size_t cursor;
};

Line parse(std::string_view marked) {
  std::size_t bar = marked.find('|');
  return {std::string(marked.substr(0, bar)) + std::string(marked.substr(bar + 1)), bar};
}

const std::string kPrompt = "korq-我的工作空间 > ";  // 20 columns

// Where the cursor lands, and how many rows the drawing takes; the screen must agree.
TEST(Render, CursorAmongWideCharacters) {
  struct Case {
    std::string prompt, line;
    int columns, row, column, rows;
  };
  const Case cases[] = {
      {kPrompt, "|", 80, 0, 20, 1},         {kPrompt, "ab|c", 80, 0, 22, 1},
      {kPrompt, "我的|工作", 80, 0, 24, 1}, {kPrompt, "e\u0301|x", 80, 0, 21, 1},
      {kPrompt, "a\x01|", 80, 0, 23, 1},  // control characters as ^A
      {kPrompt, "|", 20, 1, 0, 2},        // the prompt fills the row
      {kPrompt, "我|", 21, 1, 2, 2},      // one column left: the wide character moves down
      {kPrompt, "a|我", 22, 1, 0, 2},     // the cursor sits on the moved character
      {kPrompt, "|", 10, 2, 1, 3},        // the prompt itself wraps, wide characters whole
      {"> ", "abcdefgh|", 5, 2, 0, 3},      {"> ", "abc|defgh", 5, 1, 0, 3},
      {"> ", "我的工作|空间", 6, 1, 4, 3},
  };
  for (const Case& c : cases) {
    Line l = parse(c.line);
    Drawing d = render({c.prompt, l.text, l.cursor}, Style{}, {c.columns, 50}, {});
    EXPECT_EQ(d.frame.cursorRow, c.row) << c.line << " in " << c.columns;
    EXPECT_EQ(d.cursorColumn, c.column) << c.line << " in " << c.columns;
    EXPECT_EQ(d.frame.rows, c.rows) << c.line << " in " << c.columns;
    Screen s(c.columns);
    s.write(d.bytes);
    EXPECT_EQ(s.row(), c.row) << c.line;
    EXPECT_EQ(s.col(), c.column) << c.line;
  }
}

// A frame of `rows` rows with the cursor on row `cursorRow`, drawn for any width.
Frame drawn(int rows, int cursorRow) {
  Frame f;
  f.rows = rows;
  f.cursorRow = cursorRow;
  return f;
}

TEST(Render, ExactBytes) {
  Menu two;
  two.open({{"select", "pick columns"}, {"self", ""}}, 6);
  two.next();
  Menu many;
  many.open({{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}}, 2);
  many.next(), many.next(), many.next(), many.next();
  struct Case {
    std::string name;
    Scene scene;
    int columns;
    Frame previous;
    std::string bytes;
    std::pair<int, int> frame;  // rows, cursor row
  };
  const Case cases[] = {
      {"cursor inside", {"> ", "abc", 1}, 80, {}, "\r" CSI "J> abc\r" CSI "3C", {1, 0}},
      {"cursor at end", {"> ", "abc", 3}, 80, {}, "\r" CSI "J> abc", {1, 0}},
      {"over a taller drawing", {"> ", "", 0}, 80, drawn(4, 2), CSI "2A\r" CSI "J> ", {1, 0}},
      {"full rows", {"> ", "abcdefgh", 8}, 5, {}, "\r" CSI "J> abc\r\ndefgh\r\n", {3, 2}},
      {"menu with descriptions",
       {"> ", "sel", 3, &two, 0},
       40,
       {},
       "\r" CSI "J> sel"
       "\r\n" CSI "2C" CSI "97;46m select " CSI "97;46m pick columns " CSI "0m"
       "\r\n" CSI "2C" CSI "30;107m self   " CSI "30;47m              " CSI "0m" CSI "2A\r" CSI
       "5C",
       {3, 0}},
      {"scrolled menu with a bar",
       {"", "x", 1, &many, 0},
       40,
       {},
       "\r" CSI "Jx"
       "\r\n" CSI "30;107m c " CSI "47m " CSI "0m"
       "\r\n" CSI "97;46m d " CSI "100m " CSI "0m" CSI "2A\r" CSI "1C",
       {3, 0}},
  };
  for (const Case& c : cases) {
    Drawing d = render(c.scene, Style{}, {c.columns, 50}, c.previous);
    EXPECT_EQ(d.bytes, c.bytes) << c.name;
    EXPECT_EQ(std::pair(d.frame.rows, d.frame.cursorRow), c.frame) << c.name;
  }
}

// Highlighted runs and ghost text: each run switches its colour on and off, a row break
// closes it and the next row opens it again, and the cursor counts wide characters exactly
// whatever the colours.
TEST(Render, HighlightsAndGhostExactBytes) {
  // "M::温度 = 'ab" : a namespace, a wide-character name, an unclosed string
  const std::string text = "M::温度 = 'ab";
  const Highlight runs[] = {{0, 3, "36"}, {12, 15, "1;31"}};
  struct Case {
    std::string name;
    std::size_t cursor;
    int columns;
    std::string ghost;
    std::string bytes;
    std::pair<int, int> frame;  // rows, cursor row
  };
  const Case cases[] = {
      {"cursor mid-line after wide characters", 9, 80, "",
       "\r" CSI "J> " CSI "36mM::" CSI "0m温度 = " CSI "1;31m'ab" CSI "0m\r" CSI "9C",
       {1, 0}},
      {"a run broken by the row end", 14, 7, "",
       "\r" CSI "J> " CSI "36mM::" CSI "0m温\r\n度 = " CSI "1;31m'a" CSI "0m\r\n" CSI
       "1;31mb" CSI "0m\r",
       {3, 2}},
      {"ghost after the cursor at the end", 15, 80, "c' by host",
       "\r" CSI "J> " CSI "36mM::" CSI "0m温度 = " CSI "1;31m'ab" CSI "0m" CSI "90mc' by host" CSI
       "0m\r" CSI "15C",
       {1, 0}},
      {"ghost wrapping to the next row", 15, 16, "c' by",
       "\r" CSI "J> " CSI "36mM::" CSI "0m温度 = " CSI "1;31m'ab" CSI "0m" CSI "90mc" CSI
       "0m\r\n" CSI "90m' by" CSI "0m" CSI "1A\r" CSI "15C",
       {2, 0}},
  };
  for (const Case& c : cases) {
    const Scene scene{"> ", text, c.cursor};
    Drawing d = render(scene, Style{}, {c.columns, 50}, {}, {runs, c.ghost});
    EXPECT_EQ(d.bytes, c.bytes) << c.name;
    EXPECT_EQ(std::pair(d.frame.rows, d.frame.cursorRow), c.frame) << c.name;
    // Without colours the same places: the bytes less their SGR sequences.
    Drawing plain = render(scene, Style{}, {c.columns, 50}, {});
    EXPECT_EQ(plain.cursorColumn, d.cursorColumn) << c.name;
  }
}

// Successive drawings replace each other on screen: a menu disappears, a shorter line leaves
// nothing behind, and the menu moves left when it would not fit under its word.
TEST(Render, RedrawsOnAScreen) {
  Menu menu;
  menu.open({{"select", "pick columns"}, {"我的工作空间", "a workspace"}}, 6);
  menu.next();
  menu.next();
  Screen s(30);
  Frame f;
  auto draw = [&](Scene scene) {
    Drawing d = render(scene, Style{}, {30, 50}, f);
    f = d.frame;
    s.write(d.bytes);
  };
  draw({"> ", "a long line that wraps around twice", 10});
  draw({"> ", "x 我", 5, &menu, 2});
  EXPECT_EQ(s.lines(), (std::vector<std::string>{
                           "> x 我",
                           "   select        pick columns",
                           "   我的工作空间  a workspace",
                       }));
  EXPECT_EQ(s.row(), 0);
  EXPECT_EQ(s.col(), 6);
  draw({"> ", "x 我的工作空间 and more text here", 4, &menu, 4});
  EXPECT_EQ(s.lines(), (std::vector<std::string>{
                           "> x 我的工作空间 and more text",
                           " here",
                           "   select        pick columns",
                           "   我的工作空间  a workspace",
                       }));
  draw({"> ", "ok", 2});
  EXPECT_EQ(s.lines(), (std::vector<std::string>{"> ok"}));
  EXPECT_EQ(s.col(), 4);
}

// On a narrow terminal descriptions go first, then texts are cut with an ellipsis.
TEST(Render, NarrowMenu) {
  Menu menu;
  menu.open({{"show_tag_value(keyin=[])", "show metric tag values"}}, 6);
  struct Case {
    int columns;
    std::string row;
  };
  const Case cases[] = {
      {60, " show_tag_value(keyin=[])  show metric tag values"},
      {40, " show_tag_value(keyin=[])  show metric… "},
      {20, " show_tag_value(ke… "},
  };
  for (const Case& c : cases) {
    Screen s(c.columns);
    s.write(render({"", "s", 1, &menu, 0}, Style{}, {c.columns, 50}, {}).bytes);
    ASSERT_EQ(s.lines().size(), 2u);
    EXPECT_EQ(s.lines()[1], c.row.substr(0, c.row.find_last_not_of(' ') + 1)) << c.columns;
  }
}

// A line feed in the text starts a row of its own; the cursor on it sits at the end of its row.
TEST(Render, LineFeedsStartRows) {
  struct Case {
    std::string line;
    int columns;
    std::vector<std::string> rows;
    int row, column;
  };
  const Case cases[] = {
      {"select *|\nfrom cpu", 40, {"> select *", "from cpu"}, 0, 10},
      {"select *\n|from cpu", 40, {"> select *", "from cpu"}, 1, 0},
      {"abc\n\n|", 40, {"> abc", "", ""}, 2, 0},
      {"abcdefgh|\nx", 10, {"> abcdefgh", "x"}, 0, 9},  // a full row: the cursor on its end
  };
  for (const Case& c : cases) {
    Line l = parse(c.line);
    Screen s(c.columns);
    Drawing d = render({"> ", l.text, l.cursor}, Style{}, {c.columns, 50}, {});
    s.write(d.bytes);
    EXPECT_EQ(s.lines(), c.rows) << c.line;
    EXPECT_EQ(s.row(), c.row) << c.line;
    EXPECT_EQ(s.col(), c.column) << c.line;
    EXPECT_EQ(d.frame.rows, static_cast<int>(c.rows.size())) << c.line;
  }
}

// After output, a wrapped line is redrawn in place whatever the resizes: the screen then shows
// the output and the line once, as a fresh drawing at the last width would, on a terminal that
// rewraps its rows (tmux here). Negative widths resize without a drawing in between.
TEST(Render, ResizeRedrawsInPlace) {
  Menu menu;
  menu.open({{"select", "pick columns"}, {"self", ""}}, 6);
  menu.next();
  std::string wide;
  for (int i = 0; i < 20; ++i) wide += "我的工作空间";
  const std::string xs(150, 'x');
  struct Case {
    std::string name, text;
    std::size_t cursor;
    const Menu* menu;
    std::vector<int> widths;
  };
  const Case cases[] = {
      {"cursor at the end", xs, xs.size(), nullptr, {100, 60, 100}},
      {"cursor inside", xs, 70, nullptr, {100, 60, 100, 33, 150}},
      {"wide characters", wide, 3 * 61, nullptr, {81, 40, 79, 120, 41}},
      {"menu open", xs, xs.size(), &menu, {100, 60, 100}},
      {"line feeds", "select *\n" + xs + "\nlimit 1", 9 + 120, nullptr, {100, 30, 100}},
      {"two resizes, one drawing", xs, 100, nullptr, {100, -80, 60, -130, -70, 100}},
      {"the same width", xs, 12, nullptr, {100, 100}},
  };
  const std::string output = "earlier output\r\nmore output\r\n";
  for (const Case& c : cases) {
    Scene scene{"korq-demo > ", c.text, c.cursor, c.menu, 0};
    Screen s(c.widths[0], 40);
    s.write(output);
    Frame f;
    for (int w : c.widths) {
      s.resize(std::abs(w));
      if (w < 0) continue;
      Drawing d = render(scene, Style{}, {w, 40}, f);
      f = d.frame;
      s.write(d.bytes);
    }
    int last = c.widths.back();
    Screen fresh(last, 40);
    fresh.write(output);
    fresh.write(render(scene, Style{}, {last, 40}, {}).bytes);
    EXPECT_EQ(s.lines(), fresh.lines()) << c.name;
    EXPECT_EQ(s.row(), fresh.row()) << c.name;
    EXPECT_EQ(s.col(), fresh.col()) << c.name;
  }
}

// A drawing never takes more rows than the screen has: the menu gets the rows the line leaves
// (keeping its selection in view) and a line taller than the screen shows the rows around the
// cursor, scrolling only as far as the cursor needs.
TEST(Render, FitsTheScreenHeight) {
  Menu menu;
  menu.open({{"a1", ""}, {"a2", ""}, {"a3", ""}, {"a4", ""}, {"a5", ""}, {"a6", ""}, {"a7", ""}},
            6);
  for (int i = 0; i < 6; ++i) menu.next();  // a6
  Screen small(40, 5);
  small.write("out\r\nout\r\nout\r\n");
  Drawing d = render({"> ", "a", 1, &menu, 0}, Style{}, {40, 5}, {});
  small.write(d.bytes);
  EXPECT_EQ(d.frame.rows, 5);
  EXPECT_EQ(small.lines(), (std::vector<std::string>{"> a", "   a3", "   a4", "   a5", "   a6"}));
  EXPECT_EQ(small.row(), 0);
  EXPECT_EQ(small.col(), 3);

  // 3,000 characters on 80x24: the character under the cursor is the one at the cursor.
  std::string text;
  for (int i = 0; i < 3000; ++i) text += static_cast<char>('a' + i % 26);
  Screen s(80, 24);
  s.write("out\r\n");
  Frame f;
  std::vector<int> tops;
  for (std::size_t cursor : {3000, 1500, 1043, 1500, 0, 79, 2999, 2990}) {
    Drawing drawing = render({"> ", text, cursor}, Style{}, {80, 24}, f);
    f = drawing.frame;
    s.write(drawing.bytes);
    EXPECT_LE(f.rows, 24) << cursor;
    EXPECT_EQ(s.underCursor(), cursor < text.size() ? text.substr(cursor, 1) : "") << cursor;
    if (f.top == 0) {  // the drawing's first row holds the prompt
      EXPECT_EQ(s.lines()[static_cast<std::size_t>(s.row() - f.cursorRow)].substr(0, 4), "> ab");
    }
    tops.push_back(f.top);
  }
  // 3,002 columns make 38 rows: rows 14 to 37 show the end; row 18 is in view, row 13 moves the
  // view up by one row only; row 0 holds the prompt.
  EXPECT_EQ(tops, (std::vector<int>{14, 14, 13, 13, 0, 0, 14, 14}));
}

}  // namespace
}  // namespace korq::lineedit
