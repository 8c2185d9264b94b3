#include "shell/suggest.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "shell/krql.h"
#include "shell/text.h"
#include "util/ascii.h"
#include "util/utf8.h"

namespace korq {
namespace {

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

// The smallest sum of the gaps between the word's characters found in order in text, trying
// each place of its first character (then the leftmost place of each next one); above `limit`
// counts as no match. Both are upper case, or text is ASCII with its letters taken upper-cased.
bool tightInOrder(std::string_view upperWord, std::string_view text, bool foldText,
                  std::size_t limit) {
  auto same = [&](char t, char w) { return (foldText ? ascii::toUpper(t) : t) == w; };
  for (std::size_t start = 0; start < text.size(); ++start) {
    if (!same(text[start], upperWord[0])) continue;
    std::size_t gaps = 0, at = start + 1, i = 1;
    for (; i < upperWord.size() && gaps <= limit; ++i) {
      while (at < text.size() && !same(text[at], upperWord[i])) ++at, ++gaps;
      if (at == text.size()) return false;  // no later start can hold the rest either
      ++at;
    }
    if (i == upperWord.size() && gaps <= limit) return true;
  }
  return false;
}

// How an entry matches a word: its text starts with the word, or holds the word's characters
// in order with few others between them (only for words of three characters or more).
class Matcher {
 public:
  explicit Matcher(std::string_view word)
      : upper_(upperUnicode(word)),
        asciiWord_(ascii::isAscii(upper_)),
        chars_(utf8::countStarts(upper_)),
        limit_(chars_ > 0 ? chars_ - 1 : 0) {}

  Match operator()(std::string_view text, std::string_view upper, bool asciiUpper) const {
    if (asciiUpper) {
      if (!asciiWord_) return Match::none;  // no ASCII text can hold it
      if (startsWithUpper(text, upper_)) return Match::prefix;
      if (chars_ < 3 || !subsequenceUpper(upper_, text)) return Match::none;
      return tightInOrder(upper_, text, true, limit_) ? Match::inOrder : Match::none;
    }
    if (upper.starts_with(upper_)) return Match::prefix;
    if (chars_ < 3 || !subsequence(upper_, upper)) return Match::none;
    return tightInOrder(upper_, upper, false, limit_) ? Match::inOrder : Match::none;
  }
  Match operator()(const NameArena::Entry& e) const { return (*this)(e.text, e.upper, e.asciiUpper); }

  const std::string& upper() const { return upper_; }

 private:
  std::string upper_;
  bool asciiWord_;
  std::size_t chars_;
  std::size_t limit_;
};

// Which entries a place in the line takes.
enum class Offer { nothing, everything, query, learnedOnly, workspaces };

bool isSpace(krql::TokenKind k) { return k == krql::TokenKind::space; }

}  // namespace

SuggestionStore::SuggestionStore() : SuggestionStore(staticSuggestions()) {}

SuggestionStore::SuggestionStore(const std::vector<Suggestion>& rows) {
  for (const auto& r : rows) {
    entries_.add(r.text, r.desc, r.kind);
    if (r.kind == SuggestionKind::command) commandsUpper_.push_back(upperUnicode(r.text));
  }
  commandsUpper_.emplace_back("Q");
}

void SuggestionStore::learnName(std::string_view name, std::string_view desc) {
  if (desc.size() > kMaxDescBytes) {
    std::size_t cut = kMaxDescBytes;
    while (cut > 0 && (static_cast<unsigned char>(desc[cut]) & 0xC0) == 0x80) --cut;
    entries_.learn(name, std::string(desc.substr(0, cut)) + "\xE2\x80\xA6");
    return;
  }
  entries_.learn(name, desc);
}

std::vector<SuggestionView> SuggestionStore::suggestions() const {
  std::vector<SuggestionView> out;
  out.reserve(entries_.size());
  entries_.forEach([&](const NameArena::Entry& e, NameArena::Position) {
    out.push_back({e.text, e.desc});
  });
  return out;
}

Completion SuggestionStore::complete(std::string_view line, std::size_t cursor,
                                     const CompletionContext& context) const {
  cursor = std::min(cursor, line.size());
  const std::string_view before = line.substr(0, cursor);
  Completion out;
  out.replaceFrom = cursor;
  const std::vector<krql::Token> tokens = krql::tokenize(before);

  // The statement so far: its first word, and the word at the cursor.
  std::size_t first = 0;
  while (first < tokens.size() && isSpace(tokens[first].kind)) ++first;
  Offer offer = Offer::query;
  std::string_view word;
  if (first < tokens.size() && !context.continuing &&
      tokens[first].kind == krql::TokenKind::word && first + 1 < tokens.size()) {
    // A shell command takes nothing after it but switch_workspace, which takes a name: all the
    // rest of the line, spaces and signs included.
    const std::string upper = upperUnicode(before.substr(tokens[first].begin,
                                                         tokens[first].end - tokens[first].begin));
    if (isSpace(tokens[first + 1].kind) &&
        std::find(commandsUpper_.begin(), commandsUpper_.end(), upper) != commandsUpper_.end()) {
      if (upper != "SWITCH_WORKSPACE") return out;
      out.replaceFrom = tokens[first + 1].end;
      word = before.substr(out.replaceFrom);
      offer = Offer::workspaces;
    }
  }
  if (offer != Offer::workspaces) {
    if (tokens.empty()) return out;
    const krql::Token& last = tokens.back();
    if (last.kind != krql::TokenKind::word && last.kind != krql::TokenKind::number) return out;
    const std::size_t at = tokens.size() - 1;
    out.replaceFrom = last.begin;
    word = before.substr(last.begin);
    if (at > 0 && tokens[at - 1].kind == krql::TokenKind::nameSpace) {
      offer = Offer::learnedOnly;
    } else if (at == first && !context.continuing) {
      offer = Offer::everything;
    }
  }
  if (word.empty() && offer != Offer::workspaces) return out;

  const Matcher match(word);
  std::vector<SuggestionView> firstMatches, others;
  auto take = [&](Match m, std::string_view text, std::string_view desc) {
    if (m == Match::prefix) {
      firstMatches.push_back({text, desc});
    } else if (m == Match::inOrder) {
      others.push_back({text, desc});
    }
  };
  if (offer == Offer::workspaces) {
    for (std::string_view name : context.workspaces) {
      const std::string upper = upperUnicode(name);
      take(word.empty() ? Match::prefix : match(name, upper, false), name, "workspace");
    }
  } else {
    entries_.forEach([&](const NameArena::Entry& e, NameArena::Position) {
      switch (offer) {
        case Offer::learnedOnly:
          if (!e.learned) return;
          break;
        case Offer::query:
          if (e.kind == SuggestionKind::command) return;
          break;
        default:
          break;
      }
      take(match(e), e.text, e.desc);
    });
  }
  if (firstMatches.size() + others.size() == 1) {
    const SuggestionView& only = firstMatches.empty() ? others.front() : firstMatches.front();
    if (upperUnicode(only.text) == match.upper()) return out;  // already complete
  }
  out.entries = std::move(firstMatches);
  out.entries.insert(out.entries.end(), others.begin(), others.end());
  return out;
}

}  // namespace korq
