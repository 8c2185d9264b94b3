#include "shell/suggest.h"

#include <algorithm>
#include <string>

#include "shell/krql.h"
#include "shell/text.h"
#include "util/ascii.h"
#include "util/utf8.h"

namespace korq {
namespace {

// For an ASCII text against an upper-cased ASCII word: the text's letters compared as their
// upper-case form.
bool startsWithUpper(std::string_view text, std::string_view upperWord) {
  if (text.size() < upperWord.size()) return false;
  for (std::size_t i = 0; i < upperWord.size(); ++i) {
    if (ascii::toUpper(text[i]) != upperWord[i]) return false;
  }
  return true;
}

// loose: the word's characters are in the text in order, but too far apart to offer it (or, for
// ASCII texts, perhaps not in order at all: see inOrderAscii).
enum class Match { none, prefix, inOrder, loose };

// Whether the word's characters are in text in order with gaps that sum to at most `limit`
// characters (inOrder) for some place of its first character, each next character taken at its
// leftmost place after the one before; else none where the first place shows that the text
// does not hold the word's characters in order at all, and loose where it might (a longer word
// can only match entries this one did not answer none for).
//
// For an ASCII text against an upper-cased ASCII word: letters compared as their upper case.
Match inOrderAscii(std::string_view upperWord, std::string_view text, std::size_t limit) {
  const char* end = text.data() + text.size();
  auto find = [end](const char* p, char upper) {
    while (p < end && ascii::toUpper(*p) != upper) ++p;
    return p;
  };
  // From the first character to the last, at most.
  const std::size_t maxSpan = limit + upperWord.size() - 1;
  bool first = true;
  for (const char* start = find(text.data(), upperWord[0]); start < end;) {
    std::size_t gaps = 0, i = 1;
    const char* at = start + 1;
    for (; i < upperWord.size() && gaps <= limit; ++i) {
      const char* q = find(at, upperWord[i]);
      if (q == end) return first ? Match::none : Match::loose;
      gaps += static_cast<std::size_t>(q - at);
      at = q + 1;
    }
    if (gaps <= limit) return Match::inOrder;
    first = false;
    // Each character taken from a later start lies no earlier than from this one, so the last
    // one found here (at - 1) bounds where the word can end: a later start must lie past
    // at - 1 - maxSpan.
    const std::size_t reached = static_cast<std::size_t>(at - 1 - text.data());
    const char* next = start + 1;
    if (reached > maxSpan) next = std::max(next, text.data() + (reached - maxSpan));
    start = find(next, upperWord[0]);
  }
  return first ? Match::none : Match::loose;
}

// The same for upper-cased UTF-8 texts, a whole character at a time (a lead byte never
// occurs inside another character, so a character's bytes found are that character).
Match inOrderUtf8(std::string_view upperWord, std::string_view text, std::size_t limit) {
  auto length = [](std::string_view s, std::size_t i) {
    return std::min(utf8::announcedLength(static_cast<unsigned char>(s[i])), s.size() - i);
  };
  const std::string_view first0 = upperWord.substr(0, length(upperWord, 0));
  bool first = true;
  for (std::size_t start = text.find(first0); start != std::string_view::npos;
       start = text.find(first0, start + first0.size())) {
    std::size_t gaps = 0, at = start + first0.size(), wi = first0.size();
    while (wi < upperWord.size() && (first || gaps <= limit)) {
      const std::string_view c = upperWord.substr(wi, length(upperWord, wi));
      const std::size_t q = c.size() == 1 ? text.find(c[0], at) : text.find(c, at);
      if (q == std::string_view::npos) return first ? Match::none : Match::loose;
      gaps += utf8::countStarts(text.substr(at, q - at));
      at = q + c.size();
      wi += c.size();
    }
    if (wi >= upperWord.size() && gaps <= limit) return Match::inOrder;
    first = false;
  }
  return first ? Match::none : Match::loose;
}

// How an entry matches a word: its text starts with the word, or holds the word's characters
// in order with few others between them (only for words of three characters or more).
class Matcher {
 public:
  explicit Matcher(std::string_view word)
      : upper_(upperUnicode(word)),
        bytes_(NameArena::charMask(upper_)),
        asciiWord_(ascii::isAscii(upper_)),
        wellFormed_(isWellFormed(upper_)),
        chars_(utf8::countStarts(upper_)),
        limit_(chars_ > 0 ? chars_ - 1 : 0) {}

  Match operator()(std::string_view text, std::string_view upper, bool asciiUpper) const {
    if (asciiUpper) {
      if (!asciiWord_) return Match::none;  // no ASCII text can hold it
      if (startsWithUpper(text, upper_)) return Match::prefix;
      return chars_ < 3 ? Match::none : inOrderAscii(upper_, text, limit_);
    }
    if (upper.starts_with(upper_)) return Match::prefix;
    if (chars_ < 3) return Match::none;
    // The whole word somewhere in the text: in order without a gap, so no walk is needed.
    if (wellFormed_ && upper.find(upper_) != std::string_view::npos) return Match::inOrder;
    return inOrderUtf8(upper_, upper, limit_);
  }
  Match operator()(const NameArena::Entry& e) const {
    if (bytes_ & ~e.chars) return Match::none;  // a byte of the word is not in the entry
    return (*this)(e.text, e.upper, e.asciiUpper);
  }

  const std::string& upper() const { return upper_; }
  std::size_t chars() const { return chars_; }

 private:
  std::string upper_;
  std::uint64_t bytes_;  // NameArena::charMask of the word
  bool asciiWord_;
  bool wellFormed_;  // valid UTF-8: a character found by its bytes starts where they do
  std::size_t chars_;
  std::size_t limit_;

  static bool isWellFormed(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
      const std::size_t n = utf8::validLength(s, i);
      if (n == 0) return false;
      i += n;
    }
    return true;
  }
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
  ++version_;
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
  if (offer == Offer::workspaces) {
    std::vector<SuggestionView> others;
    for (std::string_view name : context.workspaces) {
      if (name.find(' ') != std::string_view::npos) continue;  // switch_workspace takes one word
      const Match m = word.empty() ? Match::prefix : match(name, upperUnicode(name), false);
      if (m == Match::prefix) out.entries.push_back({name, "workspace"});
      if (m == Match::inOrder) others.push_back({name, "workspace"});
    }
    out.entries.insert(out.entries.end(), others.begin(), others.end());
  } else {
    // Positions of the entries that start with the word first, so their views are made once
    // into a list of the right size; the views of the others at once, as they come after them
    // (most of a long list of others is read once instead of twice).
    std::vector<NameArena::Position>& firstMatches = firstMatches_;
    std::vector<SuggestionView>& others = otherMatches_;
    firstMatches.clear();
    others.clear();
    // A longer word than one of the last calls' needs only look at what that one held.
    const bool narrow = match.chars() >= 3;
    const int place = static_cast<int>(offer);
    const Narrowed* from = nullptr;
    if (narrow) {
      if (narrowedVersion_ != version_) narrowed_.clear();
      narrowedVersion_ = version_;
      while (!narrowed_.empty() && (narrowed_.back().place != place ||
                                    !match.upper().starts_with(narrowed_.back().upper))) {
        narrowed_.pop_back();
      }
      if (!narrowed_.empty()) from = &narrowed_.back();
    }
    std::vector<NameArena::Position> held;
    if (narrow && from) held.reserve(from->candidates.size());  // it holds no more than these
    auto consider = [&](const NameArena::Entry& e, NameArena::Position pos) {
      if (offer == Offer::learnedOnly ? !e.learned
                                      : offer == Offer::query && e.kind == SuggestionKind::command) {
        return;
      }
      const Match m = match(e);
      if (narrow && m != Match::none) held.push_back(pos);
      if (m == Match::prefix) firstMatches.push_back(pos);
      if (m == Match::inOrder) others.push_back({e.text, e.desc});
    };
    if (from) {
      for (NameArena::Position pos : from->candidates) consider(entries_.at(pos), pos);
    } else {
      entries_.forEach(consider);
    }
    if (narrow && !(from && from->upper == match.upper())) {
      if (held.size() < held.capacity() / 2) held.shrink_to_fit();  // kept for later keys
      constexpr std::size_t kMaxNarrowed = 16;
      if (narrowed_.size() == kMaxNarrowed) narrowed_.erase(narrowed_.begin());
      narrowed_.push_back({match.upper(), place, std::move(held)});
    }
    out.entries.reserve(firstMatches.size() + others.size());
    for (NameArena::Position pos : firstMatches) {
      const NameArena::Entry e = entries_.at(pos);
      out.entries.push_back({e.text, e.desc});
    }
    out.entries.insert(out.entries.end(), others.begin(), others.end());
  }
  if (out.entries.size() == 1 && upperUnicode(out.entries.front().text) == match.upper()) {
    out.entries.clear();  // already complete
  }
  return out;
}

}  // namespace korq
