#include "lib/lineedit/menu.h"

#include <gtest/gtest.h>

namespace korq::lineedit {
namespace {

// Moves (n: next, p: previous) over seven entries shown three at a time: the selection, and
// the first entry in view.
TEST(Menu, SelectionWrapsAndScrollsIntoView) {
  struct Case {
    std::string moves;
    int selected;
    std::size_t first;
  };
  const Case cases[] = {
      {"", Menu::kNone, 0}, {"n", 0, 0},        {"nnn", 2, 0},    {"nnnn", 3, 1},
      {"nnnnnnn", 6, 4},    {"nnnnnnnn", 0, 0}, {"p", 6, 4},      {"pp", 5, 4},
      {"pppp", 3, 3},       {"ppppp", 2, 2},    {"nnnnnp", 3, 2},
  };
  for (const Case& c : cases) {
    Menu m;
    m.open({{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}, {"e", ""}, {"f", ""}, {"g", ""}}, 3);
    for (char move : c.moves) move == 'n' ? m.next() : m.previous();
    EXPECT_EQ(m.selected(), c.selected) << c.moves;
    EXPECT_EQ(m.first(), c.first) << c.moves;
    EXPECT_EQ(m.visibleRows(), 3u);
  }
}

TEST(Menu, ClosedMenuIgnoresMoves) {
  Menu m;
  m.next();
  EXPECT_FALSE(m.isOpen());
  EXPECT_EQ(m.selection(), nullptr);
}

}  // namespace
}  // namespace korq::lineedit
