#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace korq::lineedit {

// The one primitive every change of the text goes through: replace `length` bytes at `offset`
// with `replacement`. Inserting, deleting, killing and previewing a suggestion are all edits.
struct Edit {
  std::size_t offset = 0;
  std::size_t length = 0;
  std::string replacement;
  bool operator==(const Edit&) const = default;
};

// UTF-8 text with a cursor kept as a byte offset. A "character" for motions is a code point
// with the combining marks that follow it. Motions return target offsets; the edit makers
// return edits (an edit that changes nothing keeps the cursor where it is).
class Buffer {
 public:
  Buffer() = default;
  explicit Buffer(std::string text);  // cursor at the end

  const std::string& text() const { return text_; }
  std::size_t cursor() const { return cursor_; }
  bool empty() const { return text_.empty(); }
  // Code points before the cursor.
  std::size_t cursorChars() const;

  // Applies an edit (clipped to the text); the cursor goes to the end of the replacement.
  void apply(const Edit& e);
  void moveTo(std::size_t offset);

  std::size_t charLeft() const;
  std::size_t charRight() const;
  // Words are runs of letters and digits (any non-ASCII code point counts as a letter).
  std::size_t wordLeft() const;
  std::size_t wordRight() const;
  // Back over spaces, then back over everything that is not a space.
  std::size_t bigWordLeft() const;

  Edit insert(std::string_view s) const { return {cursor_, 0, std::string(s)}; }
  Edit deleteBefore(std::size_t from) const { return {from, cursor_ - from, {}}; }
  Edit deleteAfter(std::size_t to) const { return {cursor_, to - cursor_, {}}; }
  // Swaps the characters around the cursor (the last two at the end of the line).
  Edit transpose() const;

 private:
  std::size_t charEndAt(std::size_t offset) const;
  std::string text_;
  std::size_t cursor_ = 0;
};

}  // namespace korq::lineedit
