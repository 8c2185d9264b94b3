/*
 * Moves a selection through a list: next() and previous() work out the wrapped index, then
 * select() stores it and shifts the window to it.
 */
#include "lib/lineedit/menu.h"

#include <algorithm>

namespace korq::lineedit {

void Menu::open(std::vector<Suggestion> entries, std::size_t rows) {
  entries_ = std::move(entries);
  // With zero rows, select() would put first_ one past the selection.
  rows_ = std::max<std::size_t>(rows, 1);
  selected_ = kNone;
  first_ = 0;
}

void Menu::close() { open({}, rows_); }

std::size_t Menu::visibleRows() const { return std::min(rows_, entries_.size()); }

const Suggestion* Menu::selection() const {
  return selected_ == kNone ? nullptr : &entries_[static_cast<std::size_t>(selected_)];
}

void Menu::next() {
  if (!isOpen()) return;
  int n = static_cast<int>(entries_.size());
  select(selected_ == kNone ? 0 : (selected_ + 1) % n);
}

void Menu::previous() {
  if (!isOpen()) return;
  int n = static_cast<int>(entries_.size());
  // kNone is -1, so having no selection also leads to the last entry.
  select(selected_ <= 0 ? n - 1 : selected_ - 1);
}

void Menu::select(int index) {
  selected_ = index;
  auto at = static_cast<std::size_t>(index);
  if (at < first_) first_ = at;
  // With 3 rows from 0, index 3 makes first_ 1.
  if (at >= first_ + rows_) first_ = at + 1 - rows_;
}

}  // namespace korq::lineedit
