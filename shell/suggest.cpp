#include "shell/suggest.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "shell/text.h"
#include "util/ascii.h"
#include "util/utf8.h"

namespace korq {
namespace {

// The word completion matches: what follows the last space before the cursor, without a
// namespace prefix ("M::", "o::", ... the seven letters of the use_* commands).
struct Word {
  std::size_t start = 0;  // byte offset in the line
  std::string_view text;
};

Word completionWord(std::string_view beforeCursor) {
  static constexpr std::string_view kLetters = "MOELTRSmoeltrs";
  const std::size_t space = beforeCursor.rfind(' ');
  std::size_t start = space == std::string_view::npos ? 0 : space + 1;
  const std::string_view word = beforeCursor.substr(start);
  if (word.size() >= 3 && word.substr(1, 2) == "::" &&
      kLetters.find(word[0]) != std::string_view::npos) {
    start += 3;
  }
  return {start, beforeCursor.substr(start)};
}

// Whether every character of word occurs in text in the same order. Both are UTF-8: a
// character's bytes can only match at the start of a character of text, so matching byte
// sequences is matching characters.
bool subsequence(std::string_view word, std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  for (std::size_t i = 0; i < word.size();) {
    std::size_t n =
        std::min(utf8::announcedLength(static_cast<unsigned char>(word[i])), word.size() - i);
    if (n == 1) {
      p = static_cast<const char*>(std::memchr(p, word[i], static_cast<std::size_t>(end - p)));
      if (!p) return false;
      ++p;
    } else {
      std::string_view rest(p, static_cast<std::size_t>(end - p));
      std::size_t at = rest.find(word.substr(i, n));
      if (at == std::string_view::npos) return false;
      p += at + n;
    }
    i += n;
  }
  return true;
}

// For an ASCII text against an upper-cased ASCII word: the text's letters compared as their
// upper-case form.
bool startsWithUpper(std::string_view text, std::string_view upperWord) {
  if (text.size() < upperWord.size()) return false;
  for (std::size_t i = 0; i < upperWord.size(); ++i) {
    if (ascii::toUpper(text[i]) != upperWord[i]) return false;
  }
  return true;
}

bool subsequenceUpper(std::string_view upperWord, std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  for (char w : upperWord) {
    if (ascii::isUpper(w)) {
      const char lower = ascii::toLower(w);
      while (p < end && *p != w && *p != lower) ++p;
      if (p == end) return false;
    } else {
      p = static_cast<const char*>(std::memchr(p, w, static_cast<std::size_t>(end - p)));
      if (!p) return false;
    }
    ++p;
  }
  return true;
}

enum class Match { none, prefix, inOrder };

// How an entry matches a word, both upper-cased: its text starts with the word, or holds the
// word's characters in order.
class Matcher {
 public:
  explicit Matcher(std::string_view word)
      : upper_(upperUnicode(word)), asciiWord_(ascii::isAscii(upper_)) {}

  Match operator()(const NameArena::Entry& e) const {
    if (e.asciiUpper) {
      if (!asciiWord_) return Match::none;  // no ASCII text can hold it
      if (startsWithUpper(e.text, upper_)) return Match::prefix;
      return subsequenceUpper(upper_, e.text) ? Match::inOrder : Match::none;
    }
    if (e.upper.starts_with(upper_)) return Match::prefix;
    return subsequence(upper_, e.upper) ? Match::inOrder : Match::none;
  }

 private:
  std::string upper_;
  bool asciiWord_;
};

}  // namespace

SuggestionStore::SuggestionStore() : SuggestionStore(staticSuggestions()) {}

SuggestionStore::SuggestionStore(const std::vector<Suggestion>& rows) {
  for (const auto& r : rows) entries_.add(r.text, r.desc);
}

std::vector<SuggestionView> SuggestionStore::suggestions() const {
  std::vector<SuggestionView> out;
  out.reserve(entries_.size());
  entries_.forEach([&](const NameArena::Entry& e, NameArena::Position) {
    out.push_back({e.text, e.desc});
  });
  return out;
}

std::vector<SuggestionView> SuggestionStore::complete(std::string_view beforeCursor,
                                                      std::size_t* replaceFrom) const {
  const Word word = completionWord(beforeCursor);
  if (replaceFrom) *replaceFrom = word.start;
  if (word.text.empty()) return {};
  const Matcher match(word.text);
  // Entries that start with the word first, then the other matches, each in list order.
  // Positions first, so the views are made once into a list of the right size.
  std::vector<NameArena::Position> first, others;
  entries_.forEach([&](const NameArena::Entry& e, NameArena::Position pos) {
    switch (match(e)) {
      case Match::prefix:
        first.push_back(pos);
        break;
      case Match::inOrder:
        others.push_back(pos);
        break;
      case Match::none:
        break;
    }
  });
  std::vector<SuggestionView> out;
  out.reserve(first.size() + others.size());
  for (const auto* list : {&first, &others}) {
    for (NameArena::Position pos : *list) {
      const NameArena::Entry e = entries_.at(pos);
      out.push_back({e.text, e.desc});
    }
  }
  return out;
}

}  // namespace korq
