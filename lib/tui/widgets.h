#pragma once
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "lib/tui/canvas.h"

// The widgets of the full-screen views, each drawn by a pure function from its values and a
// rectangle into a Canvas: a bordered group of sparklines, a bordered list, and a grid that
// shares the screen out by ratios.
namespace korq::tui {

// The characters a screen can show: block elements and box lines on a UTF-8 terminal, an
// ASCII ramp and +-| elsewhere.
struct Glyphs {
  char32_t bars[8];  // a bar's top cell filled to 1/8 ... 8/8
  char32_t horizontal, vertical, topLeft, topRight, bottomLeft, bottomRight;
  bool ascii;
};
const Glyphs& unicodeGlyphs();
const Glyphs& asciiGlyphs();

struct Sparkline {
  std::deque<double> values;  // oldest first
  std::string title;
  // Shown after the title, two spaces apart from it and one from each other, as many as fit
  // (the last ones go first).
  std::vector<std::string> notes;
  Style titleStyle;
  Style lineStyle;
};

// Sparklines stacked top to bottom inside one border.
struct SparklineGroup {
  std::vector<Sparkline*> lines;  // display order; owned elsewhere
  std::string title;
  Style borderStyle;
  Style titleStyle;
};

struct ListBox {
  std::vector<std::string> header;  // drawn above the rows in headerStyle, wrapped like them
  std::vector<std::string> rows;
  std::string title;
  Style borderStyle;
  Style titleStyle;
  Style textStyle;
  Style selectedStyle;
  Style headerStyle;
  int selected = 0;  // the row drawn in selectedStyle
  bool wrap = false;
};

// A border around r with title on its top edge, cut to fit; returns the inner rectangle.
Rect drawBox(Canvas& c, Rect r, const std::string& title, Style border, Style titleStyle,
             const Glyphs& g);

// One sparkline in r: its title (and the notes that fit) on the top row, bars below, one column per
// value from the oldest, as many as fit, each scaled to the largest value held.
void drawSparkline(Canvas& c, Rect r, const Sparkline& s, const Glyphs& g);

// The group's border and title, then its sparklines in bands of equal height (the last band
// takes the remainder; at least one row each while rows last).
void drawSparklineGroup(Canvas& c, Rect r, const SparklineGroup& group, const Glyphs& g);

// The list's border and title, then its header and rows from the top, long rows wrapped onto the
// next lines when wrap is on (cut otherwise), as many as fit.
void drawList(Canvas& c, Rect r, const ListBox& list, const Glyphs& g);

// A layout of rows and columns with size ratios, laid out once over a rectangle: a row item
// takes its ratio of the height (its children side by side), a column item its ratio of the
// width (its children stacked). Positions and sizes are truncated to whole cells.
class Grid {
 public:
  struct Item {
    enum class Kind { row, column } kind;
    double ratio;
    int widget = -1;  // a caller's widget number, for a leaf
    std::vector<Item> children;
  };
  static Item row(double ratio, std::vector<Item> children) {
    return {Item::Kind::row, ratio, -1, std::move(children)};
  }
  static Item row(double ratio, int widget) { return {Item::Kind::row, ratio, widget, {}}; }
  static Item column(double ratio, std::vector<Item> children) {
    return {Item::Kind::column, ratio, -1, std::move(children)};
  }
  static Item column(double ratio, int widget) { return {Item::Kind::column, ratio, widget, {}}; }

  void setRect(Rect r) { rect_ = r; }
  const Rect& rect() const { return rect_; }
  void set(std::vector<Item> items) { items_ = std::move(items); }
  bool empty() const { return items_.empty(); }

  struct Placed {
    int widget;
    Rect rect;
    bool operator==(const Placed&) const = default;
  };
  // Where each widget goes, in the order of the items.
  std::vector<Placed> layout() const { return layout(rect_); }
  // The same over another rectangle.
  std::vector<Placed> layout(Rect r) const;

 private:
  Rect rect_;
  std::vector<Item> items_;
};

// One item of a status line, and a shorter form of it (empty: none).
struct StatusItem {
  std::string text;
  std::string shortText;
};

// The items joined by sep in at most width columns: every item in full when that fits, else
// with their short forms, then without items from the right until the rest fits. The first
// item always stays; alone too wide, it is left for the canvas to cut.
std::string fitStatus(const std::vector<StatusItem>& items, std::string_view sep, int width,
                      bool ascii);

}  // namespace korq::tui
