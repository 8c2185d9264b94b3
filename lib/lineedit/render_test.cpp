#include "lib/lineedit/render.h"

#include <gtest/gtest.h>

#include <vector>

#include "lib/lineedit/utf8.h"

namespace korq::lineedit {
namespace {

#define CSI "\x1b["

// A terminal reduced to what the editor writes: glyphs with their widths, CR, LF, cursor up and
// right, erase down, SGR (ignored). Like xterm, writing the last column leaves the cursor there
// with a wrap pending. Rows grow as needed.
class Screen {
 public:
  explicit Screen(int columns) : cols_(columns) {}

  void write(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      if (bytes.substr(i).starts_with(CSI)) {
        std::size_t end = bytes.find_first_of("ACJm", i + 2);
        int n = std::max(1, std::atoi(std::string(bytes.substr(i + 2, end - i - 2)).c_str()));
        char op = bytes[end];
        if (op == 'A') row_ = std::max(0, row_ - n), wrap_ = false;
        if (op == 'C') col_ = std::min(cols_ - 1, col_ + n), wrap_ = false;
        if (op == 'J') {
          at(row_).resize(static_cast<std::size_t>(col_));
          rows_.resize(static_cast<std::size_t>(row_ + 1));
        }
        i = end + 1;
      } else if (bytes[i] == '\r') {
        col_ = 0, wrap_ = false, ++i;
      } else if (bytes[i] == '\n') {
        ++row_, wrap_ = false, ++i;
      } else {
        CodePoint cp = decodeAt(bytes, i);
        put(bytes.substr(i, cp.length), displayWidth(cp.value));
        i += cp.length;
      }
    }
  }

  // The rows as text, trailing blanks dropped.
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    for (auto& r : rows_) {
      std::string s;
      for (auto& cell : r) s += cell;
      s.erase(s.find_last_not_of(' ') + 1);
      out.push_back(s);
    }
    return out;
  }
  int row() const { return row_; }
  int col() const { return col_; }

 private:
  std::vector<std::string>& at(int row) {
    if (rows_.size() <= static_cast<std::size_t>(row))
      rows_.resize(static_cast<std::size_t>(row) + 1);
    return rows_[static_cast<std::size_t>(row)];
  }
  void put(std::string_view glyph, int width) {
    if (width == 0) {
      at(row_)[static_cast<std::size_t>(std::max(0, col_ - (wrap_ ? 0 : 1)))] += glyph;
      return;
    }
    if (wrap_ || col_ + width > cols_) ++row_, col_ = 0, wrap_ = false;
    auto& r = at(row_);
    if (r.size() < static_cast<std::size_t>(col_ + width))
      r.resize(static_cast<std::size_t>(col_ + width), " ");
    r[static_cast<std::size_t>(col_)] = glyph;
    if (width == 2) r[static_cast<std::size_t>(col_ + 1)] = "";
    col_ += width;
    if (col_ == cols_) col_ = cols_ - 1, wrap_ = true;
  }

  int cols_;
  int row_ = 0, col_ = 0;
  bool wrap_ = false;
  std::vector<std::vector<std::string>> rows_;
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
    Drawing d = render({c.prompt, l.text, l.cursor}, Style{}, c.columns, {});
    EXPECT_EQ(d.frame.cursorRow, c.row) << c.line << " in " << c.columns;
    EXPECT_EQ(d.cursorColumn, c.column) << c.line << " in " << c.columns;
    EXPECT_EQ(d.frame.rows, c.rows) << c.line << " in " << c.columns;
    Screen s(c.columns);
    s.write(d.bytes);
    EXPECT_EQ(s.row(), c.row) << c.line;
    EXPECT_EQ(s.col(), c.column) << c.line;
  }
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
    Frame frame;
  };
  const Case cases[] = {
      {"cursor inside", {"> ", "abc", 1}, 80, {}, "\r" CSI "J> abc\r" CSI "3C", {1, 0}},
      {"cursor at end", {"> ", "abc", 3}, 80, {}, "\r" CSI "J> abc", {1, 0}},
      {"over a taller drawing", {"> ", "", 0}, 80, {4, 2}, CSI "2A\r" CSI "J> ", {1, 0}},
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
    Drawing d = render(c.scene, Style{}, c.columns, c.previous);
    EXPECT_EQ(d.bytes, c.bytes) << c.name;
    EXPECT_EQ(d.frame, c.frame) << c.name;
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
    Drawing d = render(scene, Style{}, 30, f);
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
    s.write(render({"", "s", 1, &menu, 0}, Style{}, c.columns, {}).bytes);
    ASSERT_EQ(s.lines().size(), 2u);
    EXPECT_EQ(s.lines()[1], c.row.substr(0, c.row.find_last_not_of(' ') + 1)) << c.columns;
  }
}

}  // namespace
}  // namespace korq::lineedit
