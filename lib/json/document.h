#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json/nodes.h"
#include "util/result.h"

// JSON reading into a compact cell tree.
//
// A Document keeps the body it was given and one flat stream of 32-bit words in document
// order, one to three words a value (nodes.h); a Cell is a handle (tree pointer + word
// index) onto one value of it. Texts are views:
// into the body when the string had no escapes and valid UTF-8, otherwise into an arena of
// unescaped text. Number cells keep their exact text ("1.50", "-0", "1E400", 20-digit
// integers); the number grammar is checked while reading.
//
// Strings: escapes are decoded; a \u escape of a lone surrogate becomes U+FFFD; bytes that are
// not valid UTF-8 are accepted and each replaced by U+FFFD in the text (so a string always
// reads as valid UTF-8). Raw control characters below U+0020 are an error.
//
// Our own reader rather than simdjson (tried and dropped) or another package, because of what
// the replies need: invalid UTF-8 replaced rather than rejected (simdjson refuses the whole
// body), failures with the exact byte offset of the fault, every number's exact text, and
// "the first value, ignore the rest" without a pre-scan of the body. One strict pass does all
// of it.
namespace korq::json {

enum class Kind : std::uint8_t { null, boolean, number, string, array, object };

// "null", "bool", "number", "string", "array", "object": the words failure texts use.
const char* kindName(Kind kind);

enum class Mode {
  firstValue,  // the first complete value after leading whitespace; the rest is not examined
  exactlyOne,  // exactly one value with nothing but whitespace around it
};

// Deepest nesting of arrays and objects that reading accepts.
inline constexpr int kMaxDepth = 1024;
// Largest body that reading accepts (offsets in the body are 29 bits).
inline constexpr std::size_t kMaxBody = (std::size_t{1} << 29) - 1;

class Cell;

// One member of an object: its unescaped name and its value.
struct Member;

// A value in a Document. Default-constructed, it is the absent cell (valid() false), which
// find() returns for a missing member; every other accessor reads it as null, so lookups can
// be chained. Copying is cheap; a Cell is only valid while its Document lives.
class Cell {
 public:
  Cell() = default;

  bool valid() const { return tree_ != nullptr; }
  explicit operator bool() const { return valid(); }

  Kind kind() const { return tree_ ? tree_->kind(index_) : Kind::null; }
  bool isNull() const { return kind() == Kind::null; }
  // True for the literal true; false for anything else.
  bool isTrue() const { return tree_ && tree_->isTrue(index_); }
  // String: the unescaped text. Number: its exact text. Anything else: empty.
  [[gnu::always_inline]] std::string_view text() const {
    return tree_ ? tree_->text(index_) : std::string_view();
  }
  // Elements of an array or members of an object; 0 for anything else.
  std::size_t size() const { return tree_ ? tree_->size(index_) : 0; }

  class ElementIterator;
  class MemberIterator;
  struct Elements;
  struct Members;
  // Iterating the elements of anything but an array, or the members of anything but an
  // object, yields nothing.
  Elements elements() const;
  Members members() const;

  // The member called name: the last one of that exact name, else the last one whose name
  // matches ignoring letter case; the absent cell when none does or this is not an object.
  Cell find(std::string_view name) const;

  // Same tree and node.
  bool operator==(const Cell& other) const = default;

 private:
  friend class Document;
  friend class ElementIterator;
  friend class MemberIterator;
  Cell(const detail::Tree* tree, std::uint32_t index) : tree_(tree), index_(index) {}
  // Index of the word after this value.
  std::uint32_t next() const { return tree_->next(index_); }

  const detail::Tree* tree_ = nullptr;
  std::uint32_t index_ = 0;
};

struct Member {
  std::string_view name;
  Cell value;
};

class Cell::ElementIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = Cell;
  using difference_type = std::ptrdiff_t;
  using reference = Cell;
  using pointer = void;
  ElementIterator() = default;
  Cell operator*() const { return Cell(tree_, index_); }
  ElementIterator& operator++() {
    index_ = Cell(tree_, index_).next();
    return *this;
  }
  ElementIterator operator++(int) {
    auto old = *this;
    ++*this;
    return old;
  }
  bool operator==(const ElementIterator& o) const { return index_ == o.index_; }

 private:
  friend class Cell;
  ElementIterator(const detail::Tree* tree, std::uint32_t index) : tree_(tree), index_(index) {}
  const detail::Tree* tree_ = nullptr;
  std::uint32_t index_ = 0;
};

class Cell::MemberIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = Member;
  using difference_type = std::ptrdiff_t;
  using reference = Member;
  using pointer = void;
  MemberIterator() = default;
  Member operator*() const { return {tree_->text(index_), Cell(tree_, tree_->next(index_))}; }
  MemberIterator& operator++() {
    index_ = tree_->next(tree_->next(index_));
    return *this;
  }
  MemberIterator operator++(int) {
    auto old = *this;
    ++*this;
    return old;
  }
  bool operator==(const MemberIterator& o) const { return index_ == o.index_; }

 private:
  friend class Cell;
  MemberIterator(const detail::Tree* tree, std::uint32_t index) : tree_(tree), index_(index) {}
  const detail::Tree* tree_ = nullptr;
  std::uint32_t index_ = 0;  // the member's name; its value follows
};

struct Cell::Elements {
  ElementIterator first, last;
  ElementIterator begin() const { return first; }
  ElementIterator end() const { return last; }
};

struct Cell::Members {
  MemberIterator first, last;
  MemberIterator begin() const { return first; }
  MemberIterator end() const { return last; }
};

inline Cell::Elements Cell::elements() const {
  if (kind() != Kind::array) return {};
  const std::uint32_t first = detail::Tree::firstChild(index_);
  return {ElementIterator(tree_, first), ElementIterator(tree_, next())};
}

inline Cell::Members Cell::members() const {
  if (kind() != Kind::object) return {};
  const std::uint32_t first = detail::Tree::firstChild(index_);
  return {MemberIterator(tree_, first), MemberIterator(tree_, next())};
}

// Owns a body and the cells read from it. Moving a Document keeps its cells valid.
class Document {
 public:
  Document();
  ~Document();
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;

  // Reads body. Fails with the fault (e.g. "invalid character 'x' looking for beginning of
  // value at offset 12", "unexpected end of JSON input"; offsets count bytes from 0) and
  // leaves the document empty.
  Status parse(std::string body, Mode mode);

  // The value read; the absent cell before a successful parse.
  Cell root() const;
  // The whole body as given, including anything after the value in firstValue mode.
  std::string_view body() const;
  // Offset just after the value read.
  std::size_t valueEnd() const;

 private:
  std::unique_ptr<detail::Tree> tree_;
};

// The members of an object read as a dictionary: in ascending byte order of their names, and
// of a repeated name only the last. Empty for anything but an object.
std::vector<Member> sortedMembers(Cell object);

// Whether text holds exactly one JSON value with nothing but whitespace around it.
bool valid(std::string_view text);

// Whether text is exactly one JSON number ("-0", "1.50", "1E400").
bool isNumber(std::string_view text);

// The text of a JSON number as a signed 64-bit integer; false when it has a fraction or an
// exponent or lies outside the range.
bool parseInt64(std::string_view text, std::int64_t* out);

// The text of a JSON number as the nearest double; false when it lies beyond the range of a
// double (1E400). Values too small for a double read as zero of the same sign.
bool parseDouble(std::string_view text, double* out);

}  // namespace korq::json
