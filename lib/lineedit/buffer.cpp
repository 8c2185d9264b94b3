/*
 * Keeps a line of UTF-8 text and a byte cursor, and works out where motions land and what edits
 * do. Motions only compute an offset and change nothing; moveTo() and apply() are what move the
 * cursor, and both clip to the text. Motions step by whole code points, so from a cursor on a code
 * point boundary they land on another one.
 */
#include "lib/lineedit/buffer.h"

#include <algorithm>

#include "util/unicode.h"
#include "util/utf8.h"

namespace korq::lineedit {
namespace {

bool isWordChar(char32_t cp) {
  if (cp >= 0x80) return cp != 0x3000 && cp != 0xFFFD;  // ideographic space, broken bytes
  return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
}

bool isSpace(char32_t cp) { return cp == ' ' || cp == '\t'; }

}  // namespace

// The cursor reads text_, not the moved-from parameter; this relies on text_ being declared before
// cursor_.
Buffer::Buffer(std::string text) : text_(std::move(text)), cursor_(text_.size()) {}

std::size_t Buffer::cursorChars() const { return utf8::countCodePoints(text_, cursor_); }

void Buffer::apply(const Edit& e) {
  // The offset is clipped first, so the subtraction below cannot wrap around. On "abcd", offset 3
  // with length 99 becomes length 1.
  std::size_t offset = std::min(e.offset, text_.size());
  std::size_t length = std::min(e.length, text_.size() - offset);
  // Tested after clipping, so a deletion wholly past the end also leaves the cursor alone.
  if (length == 0 && e.replacement.empty()) return;
  text_.replace(offset, length, e.replacement);
  cursor_ = offset + e.replacement.size();
}

void Buffer::moveTo(std::size_t offset) { cursor_ = std::min(offset, text_.size()); }

std::size_t Buffer::charEndAt(std::size_t offset) const {
  if (offset >= text_.size()) return text_.size();
  // The first code point is taken whatever it is, even a combining mark at the start of the text.
  offset += utf8::decodeAt(text_, offset).length;
  while (offset < text_.size()) {
    utf8::CodePoint cp = utf8::decodeAt(text_, offset);
    if (!unicode::isCombining(cp.value)) break;
    offset += cp.length;
  }
  return offset;
}

std::size_t Buffer::charLeft() const {
  std::size_t at = cursor_;
  while (at > 0) {
    at = utf8::previousCodePoint(text_, at);
    // Marks are stepped over until their base is reached; if the text starts with a mark, the loop
    // ends at 0.
    if (!unicode::isCombining(utf8::decodeAt(text_, at).value)) break;
  }
  return at;
}

std::size_t Buffer::charRight() const { return charEndAt(cursor_); }

std::size_t Buffer::wordLeft() const {
  std::size_t at = cursor_;
  // Captures at by reference, so it follows the loops below. It must only be called while at > 0,
  // which they test first.
  auto before = [&] { return utf8::decodeAt(text_, utf8::previousCodePoint(text_, at)).value; };
  while (at > 0 && !isWordChar(before())) at = utf8::previousCodePoint(text_, at);
  while (at > 0 && isWordChar(before())) at = utf8::previousCodePoint(text_, at);
  return at;
}

std::size_t Buffer::wordRight() const {
  std::size_t at = cursor_;
  while (at < text_.size() && !isWordChar(utf8::decodeAt(text_, at).value)) at = charEndAt(at);
  while (at < text_.size() && isWordChar(utf8::decodeAt(text_, at).value)) at = charEndAt(at);
  return at;
}

std::size_t Buffer::bigWordLeft() const {
  std::size_t at = cursor_;
  auto before = [&] { return utf8::decodeAt(text_, utf8::previousCodePoint(text_, at)).value; };
  while (at > 0 && isSpace(before())) at = utf8::previousCodePoint(text_, at);
  while (at > 0 && !isSpace(before())) at = utf8::previousCodePoint(text_, at);
  return at;
}

Edit Buffer::transpose() const {
  Buffer probe = *this;
  // For "abc" with the cursor at the end, mid becomes 2, start 1 and end 3, so "bc" is replaced by
  // "cb".
  if (probe.cursor_ == text_.size()) probe.cursor_ = charLeft();  // at the end: the last two
  std::size_t mid = probe.cursor_;
  std::size_t start = probe.charLeft();
  std::size_t end = probe.charRight();
  // Nothing to swap at the start of the line or with a single character; the empty edit keeps the
  // cursor in place.
  if (start == mid || mid == end) return {cursor_, 0, {}};
  return {start, end - start, text_.substr(mid, end - mid) + text_.substr(start, mid - start)};
}

}  // namespace korq::lineedit
