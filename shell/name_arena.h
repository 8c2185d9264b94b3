#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shell/suggest_table.h"

namespace korq {

// The entries of the suggestion store in the order they were added: rows with a description
// and a kind of their own, and learned names, each learned once, with the description given
// when it was first learned (where it was seen: "tag key", "column of cpu"). Learned
// descriptions repeat a lot, so each distinct one is kept once and a record holds its number.
//
// Every entry lives in one arena of large blocks, as a small record: a mask of its characters,
// its text, its description (the number of one for a learned name) and its upper-cased form,
// made once when the entry is added; for ASCII text that form is the text itself or its
// letters made upper-case while matching, so nothing more is kept. Learned names are found
// again through an open-addressing hash set of record positions. A million distinct learned
// names cost about twice their bytes plus 8 bytes each, with no allocation per name.
class NameArena {
 public:
  // Where an entry's record starts.
  using Position = std::uint32_t;

  // One entry: views into the arena, valid until forgetLearned() (adding entries never moves
  // what is already there).
  struct Entry {
    std::string_view text;
    std::string_view desc;
    // The text upper-cased; empty when asciiUpper.
    std::string_view upper;
    bool learned = false;
    SuggestionKind kind = SuggestionKind::keyword;
    // Which bytes the upper-cased form holds (charMask): a word with a byte it lacks can be
    // neither its start nor in it in order.
    std::uint64_t chars = 0;
    // The text is ASCII with lower-case letters: its upper-cased form is the text with a-z
    // made A-Z, left to the reader rather than stored (it would double a learned name's bytes).
    bool asciiUpper = false;
  };

  static constexpr std::string_view kLearnedDesc = "---";

  // The bit of each byte a text holds, ASCII letters in either case alike.
  static std::uint64_t charMask(std::string_view text) {
    std::uint64_t m = 0;
    for (char c : text) {
      auto b = static_cast<unsigned char>(c);
      if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 'a' + 'A');
      m |= std::uint64_t(1) << (b % 64);
    }
    return m;
  }

  // Adds a row. Rows are never counted as learned, so a row may equal a learned name.
  void add(std::string_view text, std::string_view desc,
           SuggestionKind kind = SuggestionKind::keyword);
  // Adds name as a learned entry unless it was learned before.
  void learn(std::string_view name, std::string_view desc = kLearnedDesc);
  // Removes every learned entry and every row whose text equals a learned name, and forgets
  // what was learned.
  void forgetLearned();

  std::size_t size() const { return count_; }
  std::size_t learnedCount() const { return learnedCount_; }

  // Calls f(entry, position) for every entry in the order added.
  template <class F>
  void forEach(F&& f) const;
  Entry at(Position pos) const { return decode(bytesAt(pos), nullptr); }

 private:
  // Record flags (the first byte of a record).
  static constexpr unsigned char kLearned = 1;    // no description of its own
  static constexpr unsigned char kSameUpper = 2;  // the upper-cased form is the text itself
  static constexpr unsigned char kAsciiUpper = 4;
  static constexpr unsigned kKindShift = 3;  // the row's kind in the bits above

  // The record that starts at p; *length, when given, receives its size in bytes.
  [[gnu::always_inline]] inline Entry decode(const char* p, std::size_t* length) const;
  [[gnu::always_inline]] static inline const char* getVarint(const char* p, std::size_t& v);

  void append(std::string_view text, std::string_view desc, bool learned, SuggestionKind kind);
  std::size_t learnedDescIndex(std::string_view desc);
  // Position of a new record of n bytes; the record must then be written there whole.
  Position reserve(std::size_t n);
  char* bytesAt(Position pos) const {
    return blocks_[pos >> kBlockShift].bytes.get() + (pos & (kBlock - 1));
  }
  // Whether name, whose hash this is, was learned.
  bool findLearned(std::string_view name, std::uint64_t hash) const;
  void insertLearned(Position pos, std::uint64_t hash);
  void growSet();

  // Blocks of kBlock bytes (a larger record gets a block of its own); a position is the
  // block number times kBlock plus the offset in it.
  static constexpr std::uint32_t kBlockShift = 20;
  static constexpr std::uint32_t kBlock = 1u << kBlockShift;
  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t used = 0;
    std::size_t capacity = 0;
  };
  std::vector<Block> blocks_;
  std::size_t count_ = 0;
  // The learned names: record positions plus one (0 marks a free slot), with the low 32 bits
  // of each name's hash beside it so most probes never read the arena.
  struct Slot {
    std::uint32_t pos1 = 0;
    std::uint32_t hash = 0;
  };
  std::vector<Slot> learned_;
  std::size_t learnedCount_ = 0;
  // The descriptions of learned names, each once (a deque: views into it stay valid), and
  // views of them by number.
  std::deque<std::string> learnedDescTexts_;
  std::vector<std::string_view> learnedDescs_{kLearnedDesc};
  std::unordered_map<std::string_view, std::size_t> learnedDescIndex_{{kLearnedDesc, 0}};
};

// A record: flags (with the kind), the eight bytes of its character mask, the varint lengths of
// the text, the description (for a learned name: the number of its description) and the stored
// upper-cased form (only when it is neither the text nor its ASCII upper-casing), then those
// bytes in that order.
inline NameArena::Entry NameArena::decode(const char* start, std::size_t* length) const {
  const auto flags = static_cast<unsigned char>(*start);
  const char* p = start + 1;
  std::uint64_t chars;
  std::memcpy(&chars, p, sizeof chars);
  p += sizeof chars;
  std::size_t textLen = 0, descLen = 0, upperLen = 0;
  p = getVarint(p, textLen);
  p = getVarint(p, descLen);
  const bool stored = !(flags & (kSameUpper | kAsciiUpper));
  if (stored) p = getVarint(p, upperLen);
  Entry e;
  e.learned = flags & kLearned;
  e.asciiUpper = flags & kAsciiUpper;
  e.kind = static_cast<SuggestionKind>(flags >> kKindShift);
  e.chars = chars;
  e.text = {p, textLen};
  p += textLen;
  if (e.learned) {
    e.desc = learnedDescs_[descLen];
  } else {
    e.desc = std::string_view(p, descLen);
    p += descLen;
  }
  e.upper = stored ? std::string_view(p, upperLen) : e.asciiUpper ? std::string_view() : e.text;
  p += upperLen;
  if (length) *length = static_cast<std::size_t>(p - start);
  return e;
}

inline const char* NameArena::getVarint(const char* p, std::size_t& v) {
  if (static_cast<unsigned char>(*p) < 0x80) {
    v = static_cast<unsigned char>(*p);
    return p + 1;
  }
  v = 0;
  for (unsigned shift = 0;; shift += 7) {
    const auto b = static_cast<unsigned char>(*p++);
    v |= std::size_t(b & 0x7F) << shift;
    if (b < 0x80) return p;
  }
}

template <class F>
void NameArena::forEach(F&& f) const {
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    const auto base = static_cast<Position>(i << kBlockShift);
    const char* bytes = blocks_[i].bytes.get();
    for (std::size_t off = 0, used = blocks_[i].used; off < used;) {
      std::size_t length = 0;
      const Entry e = decode(bytes + off, &length);
      f(e, base + static_cast<Position>(off));
      off += length;
    }
  }
}

}  // namespace korq
