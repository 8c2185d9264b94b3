#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korq {

struct Suggestion {
  std::string text;
  std::string desc;
};

// The built-in rows: keywords, namespaces, show functions, functions and shell commands.
const std::vector<Suggestion>& staticSuggestions();

// An entry of the store as completion hands it out: views into the store, valid until the
// next resetSuggestions() (learning more names never moves what is already there).
struct SuggestionView {
  std::string_view text;
  std::string_view desc;
};

// What the prompt offers for completion: the built-in rows followed by names learned from
// printed results, each learned name once.
//
// Every entry lives in one arena of large blocks, as a small record: its text, its
// description (none for a learned name, whose description is always "---") and its
// upper-cased form, made once when the entry is added; for ASCII text that form is the text
// itself or its letters made upper-case while matching, so nothing more is kept. Learned names are
// found again through an open-addressing hash set of record positions. A result of a million
// distinct names costs about twice their bytes, with no allocation per name.
class SuggestionStore {
 public:
  SuggestionStore();  // the built-in rows
  explicit SuggestionStore(const std::vector<Suggestion>& rows);

  // Adds name with the description "---" unless it was learned before (only learned names
  // count: a name equal to a built-in row is added all the same).
  void learnName(std::string_view name);
  // Removes every learned name, and every row whose text equals one; forgets what was learned.
  void resetSuggestions();

  // The entries offered for the line text before the cursor: the word back to the last space,
  // matched as an in-order subsequence of each entry's text, ignoring letter case; none for
  // an empty word. A word that starts with a namespace prefix ("M::cp") is matched without
  // it. Entries whose text starts with the word come first, then the other matches, each
  // group in list order; no limit. replaceFrom, when given, receives the byte offset where the
  // matched word starts (after any namespace prefix): an accepted entry replaces no more.
  std::vector<SuggestionView> complete(std::string_view beforeCursor,
                                       std::size_t* replaceFrom = nullptr) const;

  // Every entry, in list order.
  std::vector<SuggestionView> suggestions() const;
  std::size_t size() const { return count_; }

 private:
  struct Record;
  // Calls f(record) for every entry in list order.
  template <class F>
  void forEach(F&& f) const;
  void add(std::string_view text, std::string_view desc, bool learned);
  // Position of a new record of n bytes; the record must then be written there whole.
  std::uint32_t reserve(std::size_t n);
  char* at(std::uint32_t pos) const;
  Record read(std::uint32_t pos) const;
  void insertLearned(std::uint32_t pos, std::size_t hash);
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
};

}  // namespace korq
