#include "shell/suggest.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "shell/text.h"
#include "util/ascii.h"
#include "util/utf8.h"

namespace korq {

const std::vector<Suggestion>& staticSuggestions() {
  static const std::vector<Suggestion> rows = {
      // query-language keywords
      {"AND", "..."},
      {"AS", "..."},
      {"ASC", "..."},
      {"BY", "..."},
      {"DESC", "..."},
      {"FALSE", "..."},
      {"FILL()", "fill default value"},
      {"FILTER", ""},
      {"GROUP", "..."},
      {"LIMIT", "..."},
      {"LINK", "..."},
      {"LINEAR", "..."},
      {"NIL", "..."},
      {"OFFSET", "..."},
      {"OR", "..."},
      {"ORDER", "..."},
      {"PREVIOUS", "..."},
      {"re()", "regex expressionn"},
      {"SLIMIT", "..."},
      {"SOFFSET", "..."},
      {"TRUE", "..."},
      {"tz()", "timezone function"},
      {"WITH", ""},
      // information
      {"INFO", "show token/workspace info"},
      // namespaces
      {"metric::", "metric namespace"},
      {"object::", "object namespace"},
      {"event::", "event namespace"},
      {"logging::", "logging namespace"},
      {"tracing::", "tracing namespace"},
      {"rum::", "RUM namespace"},
      {"M::", "metric namespace"},
      {"O::", "object namespace"},
      {"E::", "event namespace"},
      {"L::", "logging namespace"},
      {"T::", "tracing namespace"},
      {"R::", "RUM namespace"},
      // show functions
      {"show_measurement()", "show all metric names"},
      {"show_field_key()", "show metric fields"},
      {"show_tag_key()", "show metric tags"},
      {"show_tag_value(keyin=[])", "show metric tag values"},
      {"show_object_class()", "show object classes"},
      {"show_object_field()", "show object fields"},
      {"show_logging_source()", "show logging sources"},
      {"show_logging_field()", "show logging fields"},
      {"show_event_source()", "show event sources"},
      {"show_event_field()", "show event fields"},
      {"show_tracing_service()", "show tracing services"},
      {"show_tracing_field()", "show tracing fields"},
      {"show_rum_type()", "show RUM types"},
      {"show_rum_field(rum-type-value)", "show RUM type fields"},
      {"show_security_source()", "show security categories, same as show_security_category()"},
      {"show_security_category()", "show security categories"},
      {"show_security_field()", "show security fields"},
      // aggregate and transform functions
      {"avg()", ""},
      {"bottom()", ""},
      {"count()", ""},
      {"derivative()", ""},
      {"difference()", ""},
      {"distinct()", ""},
      {"first()", ""},
      {"float()", ""},
      {"int()", ""},
      {"last()", ""},
      {"log()", ""},
      {"match()", ""},
      {"max()", ""},
      {"min()", ""},
      {"moving_average()", ""},
      {"non_negative_derivative()", ""},
      {"percent()", ""},
      {"sum()", ""},
      {"top()", ""},
      // namespaced functions
      {"olvenix__krql.CHAIN()", ""},
      {"olvenix__krql.EXEC_EXPR()", ""},
      {"olvenix__krql.EXEC_FORMULA()", ""},
      {"olvenix__krql.ABS()", ""},
      {"olvenix__krql.CUMSUM()", ""},
      {"olvenix__krql.INTEGRAL()", ""},
      {"olvenix__krql.LOG2()", ""},
      {"olvenix__krql.LOG10()", ""},
      {"olvenix__krql.TOP()", ""},
      {"olvenix__krql.BOTTOM()", ""},
      {"olvenix__krql.DIFF()", ""},
      {"olvenix__krql.MIN()", ""},
      {"olvenix__krql.MAX()", ""},
      {"olvenix__krql.AVG()", ""},
      {"olvenix__krql.SUM()", ""},
      {"olvenix__krql.FIRST()", ""},
      {"olvenix__krql.LAST()", ""},
      // shell commands
      {"pretty", "pretty output"},
      {"json", "json output"},
      {"play", "play output"},
      {"speed_play_0.1X", "set play speed 0.1X"},
      {"speed_play_0.5X", "set play speed 0.5X"},
      {"speed_play_1X", "set play speed 1X"},
      {"speed_play_2X", "set play speed 2X"},
      {"speed_play_4X", "set play speed 4X"},
      {"speed_play_8X", "set play speed 8X"},
      {"echo_explain", "echo backend query"},
      {"echo_explain_off", "disable echo backend query"},
      {"disable_nil", "disable show nil values"},
      {"enable_multiple_field", "enable multiple field query"},
      {"disable_multiple_field", "disable multiple field query"},
      {"enable_nil", "show nil values"},
      {"file_output", "copy output to file"},
      {"file_output_off", "disable copy output to file"},
      {"file_output_truncate", "truncate output file"},
      {"clear", "clear suggestion cache"},
      {"version", "show korqcli version"},
      {"exit", "exit korqcli"},
      {"use", "clear USE_xxx"},
      {"use_rum", "use RUM data"},
      {"use_object", "use Object data"},
      {"use_metric", "use Metric data"},
      {"use_logging", "use Logging data"},
      {"use_tracing", "use Tracing data"},
      {"use_event", "use Event data"},
      {"use_security", "use Security data"},
      {"show_workspace", "show workspaces"},
      {"switch_workspace", "switch specified workspace"},
      {"help", "list shell commands"},
      // math functions
      {"abs", "math.abs"},
      {"cumsum", "cumsum"},
      {"log10", "log10"},
      {"log2", "log2"},
      {"non_negative_difference", "positive difference"},
  };
  return rows;
}

namespace {

constexpr unsigned char kLearned = 1;    // a learned name: no description of its own, "---"
constexpr unsigned char kSameUpper = 2;  // the upper-cased form is the text itself
// An ASCII text with lower-case letters: its upper-cased form is the text with a-z made A-Z,
// applied while matching instead of being stored (it would double a learned name's bytes).
constexpr unsigned char kAsciiUpper = 4;
constexpr std::string_view kLearnedDesc = "---";

std::size_t varintSize(std::size_t v) {
  std::size_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}

char* putVarint(char* p, std::size_t v) {
  while (v >= 0x80) {
    *p++ = static_cast<char>(0x80 | (v & 0x7F));
    v >>= 7;
  }
  *p++ = static_cast<char>(v);
  return p;
}

inline const char* getVarint(const char* p, std::size_t& v) {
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

bool isAscii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::uint64_t hashOf(std::string_view s) { return std::hash<std::string_view>{}(s); }

}  // namespace

struct SuggestionStore::Record {
  std::string_view text;
  std::string_view desc;
  std::string_view upper;  // empty when asciiUpper
  bool learned;
  bool asciiUpper;   // the upper-cased form is the text with a-z made A-Z
  std::size_t size;  // bytes of the whole record
};

SuggestionStore::SuggestionStore() : SuggestionStore(staticSuggestions()) {}

SuggestionStore::SuggestionStore(const std::vector<Suggestion>& rows) {
  for (const auto& r : rows) add(r.text, r.desc, false);
}

char* SuggestionStore::at(std::uint32_t pos) const {
  return blocks_[pos >> kBlockShift].bytes.get() + (pos & (kBlock - 1));
}

std::uint32_t SuggestionStore::reserve(std::size_t n) {
  if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < n) {
    Block b;
    b.capacity = std::max<std::size_t>(n, kBlock);
    b.bytes.reset(new char[b.capacity]);  // pages are touched as records fill them
    blocks_.push_back(std::move(b));
  }
  Block& b = blocks_.back();
  const auto pos = static_cast<std::uint32_t>(((blocks_.size() - 1) << kBlockShift) + b.used);
  b.used += n;
  return pos;
}

namespace {

// Decodes the record that starts at start (see add() for the layout).
[[gnu::always_inline]] inline void decodeRecord(const char* start, std::string_view& text,
                                                std::string_view& desc, std::string_view& upper,
                                                bool& learned, bool& asciiUpper,
                                                std::size_t& size) {
  const auto flags = static_cast<unsigned char>(*start);
  const char* p = start + 1;
  std::size_t textLen = 0, descLen = 0, upperLen = 0;
  p = getVarint(p, textLen);
  if (!(flags & kLearned)) p = getVarint(p, descLen);
  const bool stored = !(flags & (kSameUpper | kAsciiUpper));
  if (stored) p = getVarint(p, upperLen);
  learned = flags & kLearned;
  asciiUpper = flags & kAsciiUpper;
  text = {p, textLen};
  p += textLen;
  desc = learned ? kLearnedDesc : std::string_view(p, descLen);
  p += descLen;
  upper = stored ? std::string_view(p, upperLen) : asciiUpper ? std::string_view() : text;
  p += upperLen;
  size = static_cast<std::size_t>(p - start);
}

}  // namespace

SuggestionStore::Record SuggestionStore::read(std::uint32_t pos) const {
  Record r;
  decodeRecord(at(pos), r.text, r.desc, r.upper, r.learned, r.asciiUpper, r.size);
  return r;
}

template <class F>
void SuggestionStore::forEach(F&& f) const {
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    const auto base = static_cast<std::uint32_t>(i << kBlockShift);
    const char* bytes = blocks_[i].bytes.get();
    for (std::size_t off = 0, used = blocks_[i].used; off < used;) {
      Record r;
      decodeRecord(bytes + off, r.text, r.desc, r.upper, r.learned, r.asciiUpper, r.size);
      f(r, base + static_cast<std::uint32_t>(off));
      off += r.size;
    }
  }
}

void SuggestionStore::add(std::string_view text, std::string_view desc, bool learned) {
  // The upper-cased form, made once: nothing to keep for ASCII text (it is the text, or the
  // text with a-z made A-Z), the Unicode mapping for anything else.
  std::string unicodeUpper;
  unsigned char flags = learned ? kLearned : 0;
  if (isAscii(text)) {
    flags |= ascii::hasLower(text) ? kAsciiUpper : kSameUpper;
  } else {
    unicodeUpper = upperUnicode(text);
    if (unicodeUpper == text) flags |= kSameUpper;
  }
  const bool stored = !(flags & (kSameUpper | kAsciiUpper));
  const std::size_t upperLen = stored ? unicodeUpper.size() : 0;
  const std::size_t n = 1 + varintSize(text.size()) + (learned ? 0 : varintSize(desc.size())) +
                        (stored ? varintSize(upperLen) : 0) + text.size() +
                        (learned ? 0 : desc.size()) + upperLen;
  if (blocks_.size() >= (std::size_t(1) << (32 - kBlockShift)) - 1) return;  // 4 GiB of names
  const std::uint32_t pos = reserve(n);
  char* p = at(pos);
  *p++ = static_cast<char>(flags);
  p = putVarint(p, text.size());
  if (!learned) p = putVarint(p, desc.size());
  if (stored) p = putVarint(p, upperLen);
  std::memcpy(p, text.data(), text.size());
  p += text.size();
  if (!learned) {
    std::memcpy(p, desc.data(), desc.size());
    p += desc.size();
  }
  if (stored) std::memcpy(p, unicodeUpper.data(), upperLen);
  ++count_;
  if (learned) insertLearned(pos, hashOf(text));
}

void SuggestionStore::growSet() {
  std::vector<Slot> old = std::move(learned_);
  learned_.assign(std::max<std::size_t>(old.size() * 2, 1024), Slot{});
  const std::size_t mask = learned_.size() - 1;
  for (const Slot& s : old) {
    if (s.pos1 == 0) continue;
    std::size_t i = s.hash & mask;
    while (learned_[i].pos1 != 0) i = (i + 1) & mask;
    learned_[i] = s;
  }
}

void SuggestionStore::insertLearned(std::uint32_t pos, std::size_t hash) {
  // At most four slots in five in use, so a probe rarely runs long.
  if ((learnedCount_ + 1) * 5 > learned_.size() * 4) growSet();
  const std::size_t mask = learned_.size() - 1;
  std::size_t i = hash & mask;
  while (learned_[i].pos1 != 0) i = (i + 1) & mask;
  learned_[i] = Slot{pos + 1, static_cast<std::uint32_t>(hash)};
  ++learnedCount_;
}

void SuggestionStore::learnName(std::string_view name) {
  const std::uint64_t h = hashOf(name);
  if (!learned_.empty()) {
    const std::size_t mask = learned_.size() - 1;
    for (std::size_t i = h & mask; learned_[i].pos1 != 0; i = (i + 1) & mask) {
      if (learned_[i].hash == static_cast<std::uint32_t>(h) &&
          read(learned_[i].pos1 - 1).text == name) {
        return;
      }
    }
  }
  add(name, kLearnedDesc, true);
}

void SuggestionStore::resetSuggestions() {
  // The learned names, then every entry that is not one of them, into a new arena.
  std::vector<std::string_view> learned;
  learned.reserve(learnedCount_);
  forEach([&](const Record& r, std::uint32_t) {
    if (r.learned) learned.push_back(r.text);
  });
  std::sort(learned.begin(), learned.end());
  SuggestionStore kept(std::vector<Suggestion>{});
  forEach([&](const Record& r, std::uint32_t) {
    if (!std::binary_search(learned.begin(), learned.end(), r.text)) {
      kept.add(r.text, r.desc, false);
    }
  });
  *this = std::move(kept);
}

std::vector<SuggestionView> SuggestionStore::suggestions() const {
  std::vector<SuggestionView> out;
  out.reserve(count_);
  forEach([&](const Record& r, std::uint32_t) { out.push_back({r.text, r.desc}); });
  return out;
}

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

// The length of a namespace prefix ("M::", "o::", ... the seven letters of the use_*
// commands) at the start of word, or 0.
std::size_t namespacePrefix(std::string_view word) {
  static constexpr std::string_view kLetters = "MOELTRSmoeltrs";
  bool prefixed = word.size() >= 3 && word.substr(1, 2) == "::" &&
                  kLetters.find(word[0]) != std::string_view::npos;
  return prefixed ? 3 : 0;
}

}  // namespace

std::vector<SuggestionView> SuggestionStore::complete(std::string_view beforeCursor,
                                                      std::size_t* replaceFrom) const {
  std::vector<SuggestionView> out;
  std::size_t space = beforeCursor.rfind(' ');
  std::size_t start = space == std::string_view::npos ? 0 : space + 1;
  start += namespacePrefix(beforeCursor.substr(start));
  if (replaceFrom) *replaceFrom = start;
  std::string_view word = beforeCursor.substr(start);
  if (word.empty()) return out;
  const std::string upper = upperUnicode(word);
  // Entries that start with the word first, then the other matches, each in list order.
  // Positions first, so the views are made once into a list of the right size.
  std::vector<std::uint32_t> first, others;
  const bool asciiWord = isAscii(upper);  // else no ASCII text can hold it
  forEach([&](const Record& r, std::uint32_t pos) {
    if (r.asciiUpper) {
      if (!asciiWord) return;
      if (startsWithUpper(r.text, upper)) {
        first.push_back(pos);
      } else if (subsequenceUpper(upper, r.text)) {
        others.push_back(pos);
      }
    } else if (r.upper.starts_with(upper)) {
      first.push_back(pos);
    } else if (subsequence(upper, r.upper)) {
      others.push_back(pos);
    }
  });
  out.reserve(first.size() + others.size());
  for (const auto* list : {&first, &others}) {
    for (std::uint32_t pos : *list) {
      Record r = read(pos);
      out.push_back({r.text, r.desc});
    }
  }
  return out;
}

}  // namespace korq
