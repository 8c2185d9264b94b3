#include "lib/json/document.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "lib/json/tree.h"
#include "util/ascii.h"
#include "util/utf8.h"

namespace korq::json {

using detail::Tree;

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::null:
      return "null";
    case Kind::boolean:
      return "bool";
    case Kind::number:
      return "number";
    case Kind::string:
      return "string";
    case Kind::array:
      return "array";
    case Kind::object:
      return "object";
  }
  return "?";
}

namespace {

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isSpace(unsigned char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::uint32_t hex4(const unsigned char* s) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v * 16 + static_cast<std::uint32_t>(hexValue(s[i]));
  return v;
}

// A byte as failure texts show it: 'x', '\'', '"', '\n', '\x01'.
std::string describe(unsigned char c) {
  switch (c) {
    case '\'':
      return "'\\''";
    case '\n':
      return "'\\n'";
    case '\r':
      return "'\\r'";
    case '\t':
      return "'\\t'";
  }
  if (c >= 0x20 && c < 0x7F) return fmt::format("'{}'", static_cast<char>(c));
  return fmt::format("'\\x{:02x}'", c);
}

// Any byte of the eight at p that ends a plain run inside a string: '"', '\\', a control
// character or a byte of a multi-byte sequence.
bool plainWord(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  auto hasZero = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
  std::uint64_t stop = (v & highs) | ((v - 0x20 * ones) & ~v & highs) | hasZero(v ^ (ones * '"')) |
                       hasZero(v ^ (ones * '\\'));
  return stop == 0;
}

// The grammar of a number from p: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
struct NumberScan {
  const unsigned char* stop;  // just after the number, or at the faulty byte
  const char* fault;          // nullptr when the number is complete
  bool atEnd;                 // the input ended inside the number
};

const unsigned char* digitsEnd(const unsigned char* s, const unsigned char* end) {
  auto p = reinterpret_cast<const char*>(s);
  return reinterpret_cast<const unsigned char*>(
      detail::skipDigits(p, reinterpret_cast<const char*>(end)));
}

NumberScan scanNumber(const unsigned char* s, const unsigned char* end) {
  auto endOf = [&]() { return NumberScan{s, "", true}; };
  if (*s == '-') {
    if (++s == end) return endOf();
    if (!isDigit(*s)) return {s, "in numeric literal", false};
  }
  if (*s == '0') {
    ++s;
  } else {
    s = digitsEnd(s, end);
  }
  if (s < end && *s == '.') {
    if (++s == end) return endOf();
    if (!isDigit(*s)) return {s, "after decimal point in numeric literal", false};
    s = digitsEnd(s, end);
  }
  if (s < end && (*s == 'e' || *s == 'E')) {
    if (++s == end) return endOf();
    if (*s == '+' || *s == '-') {
      if (++s == end) return endOf();
    }
    if (!isDigit(*s)) return {s, "in exponent of numeric literal", false};
    while (s < end && isDigit(*s)) ++s;
  }
  return {s, nullptr, false};
}

// One pass over the text. Without kBuild it only checks the text (valid()).
template <bool kBuild>
class Parser {
 public:
  Parser(std::string_view text, Tree* tree)
      : begin_(reinterpret_cast<const unsigned char*>(text.data())),
        p_(begin_),
        end_(begin_ + text.size()),
        tree_(tree) {}

  bool run(Mode mode);
  const std::string& error() const { return err_; }
  std::size_t valueEnd() const { return valueEnd_; }

 private:
  enum class Step { fail, value, done };

  bool atEnd() {
    err_ = "unexpected end of JSON input";
    return false;
  }
  bool bad(const unsigned char* at, std::string_view context) {
    err_ = fmt::format("invalid character {} {} at offset {}", describe(*at), context, at - begin_);
    return false;
  }
  Step badStep(const unsigned char* at, std::string_view context) {
    bad(at, context);
    return Step::fail;
  }
  Step atEndStep() {
    atEnd();
    return Step::fail;
  }
  void skipSpace() {
    while (p_ < end_ && isSpace(*p_)) ++p_;
  }
  std::uint32_t offset(const unsigned char* at) const {
    return static_cast<std::uint32_t>(at - begin_);
  }
  // A value of one word: its code and, for a number or a string kept in the body, the
  // offset of its text.
  void add(detail::Code code, std::uint32_t offset = 0) {
    if constexpr (kBuild) tree_->words.push(code | (offset << detail::kCodeBits));
  }
  void countChild() {
    if constexpr (kBuild) {
      if (!open_.empty()) tree_->words[open_.back().node] += 1u << detail::kCodeBits;
    }
  }
  bool open(Kind kind);
  void close();
  Step afterValue(Mode mode);
  bool key();
  bool string();
  bool number();
  bool literal(std::string_view word, detail::Code code);
  void decode(const unsigned char* s, const unsigned char* stop);

  struct Open {
    std::uint32_t node;
    bool object;
  };

  const unsigned char* begin_;
  const unsigned char* p_;
  const unsigned char* end_;
  Tree* tree_;
  std::vector<Open> open_;
  std::string err_;
  std::size_t valueEnd_ = 0;
};

template <bool kBuild>
bool Parser<kBuild>::run(Mode mode) {
  skipSpace();
  for (;;) {
    // A value starts at p_, whitespace already skipped.
    if (p_ == end_) return atEnd();
    bool ok = true;
    switch (*p_) {
      case '{':
        if (!open(Kind::object)) return false;
        ++p_;
        skipSpace();
        if (p_ == end_) return atEnd();
        if (*p_ == '}') {
          ++p_;
          close();
          break;
        }
        if (*p_ != '"') return bad(p_, "looking for beginning of object key string");
        if (!key()) return false;
        continue;
      case '[':
        if (!open(Kind::array)) return false;
        ++p_;
        skipSpace();
        if (p_ == end_) return atEnd();
        if (*p_ == ']') {
          ++p_;
          close();
          break;
        }
        countChild();
        continue;
      case '"':
        ok = string();
        break;
      case 't':
        ok = literal("true", detail::kTrue);
        break;
      case 'f':
        ok = literal("false", detail::kFalse);
        break;
      case 'n':
        ok = literal("null", detail::kNull);
        break;
      default:
        if (*p_ != '-' && !isDigit(*p_)) return bad(p_, "looking for beginning of value");
        ok = number();
    }
    if (!ok) return false;
    switch (afterValue(mode)) {
      case Step::fail:
        return false;
      case Step::done:
        return true;
      case Step::value:
        break;
    }
  }
}

// A value ended just before p_: close the containers that end here and move to the start of
// the next value, or finish when the outermost value is complete.
template <bool kBuild>
typename Parser<kBuild>::Step Parser<kBuild>::afterValue(Mode mode) {
  for (;;) {
    if (open_.empty()) {
      valueEnd_ = offset(p_);
      if (mode == Mode::exactlyOne) {
        skipSpace();
        if (p_ != end_) return badStep(p_, "after top-level value");
      }
      return Step::done;
    }
    skipSpace();
    if (p_ == end_) return atEndStep();
    if (open_.back().object) {
      if (*p_ == '}') {
        ++p_;
        close();
        continue;
      }
      if (*p_ != ',') return badStep(p_, "after object key:value pair");
      ++p_;
      skipSpace();
      if (p_ == end_) return atEndStep();
      if (*p_ != '"') return badStep(p_, "looking for beginning of object key string");
      return key() ? Step::value : Step::fail;
    }
    if (*p_ == ']') {
      ++p_;
      close();
      continue;
    }
    if (*p_ != ',') return badStep(p_, "after array element");
    ++p_;
    skipSpace();
    countChild();
    return Step::value;
  }
}

template <bool kBuild>
bool Parser<kBuild>::open(Kind kind) {
  if (open_.size() == static_cast<std::size_t>(kMaxDepth)) {
    err_ = fmt::format("nesting deeper than {} levels at offset {}", kMaxDepth, offset(p_));
    return false;
  }
  std::uint32_t node = 0;
  if constexpr (kBuild) {
    node = tree_->words.size();
    tree_->words.push(kind == Kind::object ? detail::kObject : detail::kArray);
    tree_->words.push(0);  // the index after the value, set when it closes
  }
  open_.push_back({node, kind == Kind::object});
  return true;
}

template <bool kBuild>
void Parser<kBuild>::close() {
  if constexpr (kBuild) tree_->words[open_.back().node + 1] = tree_->words.size();
  open_.pop_back();
}

// A member name at p_ (on its opening quote), then the colon; leaves p_ at the value.
template <bool kBuild>
bool Parser<kBuild>::key() {
  countChild();
  if (!string()) return false;
  skipSpace();
  if (p_ == end_) return atEnd();
  if (*p_ != ':') return bad(p_, "after object key");
  ++p_;
  skipSpace();
  return true;
}

template <bool kBuild>
bool Parser<kBuild>::string() {
  const unsigned char* start = p_ + 1;
  const unsigned char* s = start;
  bool plain = true;  // no escapes and valid UTF-8: the text is the body's bytes
  for (;;) {
    while (end_ - s >= 8 && plainWord(s)) s += 8;
    while (s < end_ && *s >= 0x20 && *s < 0x80 && *s != '"' && *s != '\\') ++s;
    if (s == end_) return atEnd();
    unsigned char c = *s;
    if (c == '"') break;
    if (c == '\\') {
      plain = false;
      if (++s == end_) return atEnd();
      switch (*s) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
          ++s;
          break;
        case 'u':
          ++s;
          for (int i = 0; i < 4; ++i, ++s) {
            if (s == end_) return atEnd();
            if (hexValue(*s) < 0) return bad(s, "in \\u hexadecimal character escape");
          }
          break;
        default:
          return bad(s, "in string escape code");
      }
    } else if (c < 0x20) {
      return bad(s, "in string literal");
    } else if (std::size_t n = utf8::validLength(s, end_)) {
      s += n;
    } else {
      plain = false;
      ++s;
    }
  }
  if constexpr (kBuild) {
    if (plain) {
      add(detail::kPlainString, offset(start));
    } else {
      std::size_t from = tree_->arena.size();
      decode(start, s);
      tree_->words.push(detail::kArenaString);
      tree_->words.push(static_cast<std::uint32_t>(from));
      tree_->words.push(static_cast<std::uint32_t>(tree_->arena.size() - from));
    }
  }
  p_ = s + 1;
  return true;
}

// Appends the text of a checked string body [s, stop) to the arena: escapes decoded, every
// byte that is not part of valid UTF-8 and every lone surrogate as U+FFFD.
template <bool kBuild>
void Parser<kBuild>::decode(const unsigned char* s, const unsigned char* stop) {
  std::string& out = tree_->arena;
  while (s < stop) {
    const unsigned char* run = s;
    while (s < stop && *s != '\\' && *s < 0x80) ++s;
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(s - run));
    if (s == stop) break;
    if (*s != '\\') {
      if (std::size_t n = utf8::validLength(s, stop)) {
        out.append(reinterpret_cast<const char*>(s), n);
        s += n;
      } else {
        out.append("\xEF\xBF\xBD");
        ++s;
      }
      continue;
    }
    unsigned char e = s[1];
    s += 2;
    switch (e) {
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'u': {
        std::uint32_t cp = hex4(s);
        s += 4;
        if (cp >= 0xD800 && cp < 0xE000) {
          // A high surrogate with a low one after it is one character; any other surrogate
          // stands for U+FFFD.
          if (cp < 0xDC00 && stop - s >= 6 && s[0] == '\\' && s[1] == 'u') {
            std::uint32_t low = hex4(s + 2);
            if (low >= 0xDC00 && low < 0xE000) {
              utf8::append(out, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
              s += 6;
              break;
            }
          }
          cp = 0xFFFD;
        }
        utf8::append(out, cp);
        break;
      }
      default:
        out.push_back(static_cast<char>(e));
        break;  // '"', '\\', '/'
    }
  }
}

template <bool kBuild>
bool Parser<kBuild>::number() {
  NumberScan scan = scanNumber(p_, end_);
  if (scan.atEnd) return atEnd();
  if (scan.fault) return bad(scan.stop, scan.fault);
  add(detail::kNumber, offset(p_));
  p_ = scan.stop;
  return true;
}

template <bool kBuild>
bool Parser<kBuild>::literal(std::string_view word, detail::Code code) {
  for (std::size_t i = 1; i < word.size(); ++i) {
    if (p_ + i == end_) return atEnd();
    if (p_[i] != static_cast<unsigned char>(word[i])) {
      return bad(p_ + i, fmt::format("in literal {} (expecting {})", word, describe(word[i])));
    }
  }
  add(code);
  p_ += word.size();
  return true;
}

}  // namespace

// Cell ----------------------------------------------------------------------------------------

Cell Cell::find(std::string_view name) const {
  Cell exact, folded;
  for (Member m : members()) {
    if (m.name == name) {
      exact = m.value;
    } else if (!exact && detail::foldEqual(m.name, name)) {
      folded = m.value;
    }
  }
  return exact ? exact : folded;
}

// Document ------------------------------------------------------------------------------------

Document::Document() = default;
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

Status Document::parse(std::string body, Mode mode) {
  tree_.reset();
  if (body.size() > kMaxBody) {
    return fail(fmt::format("body too large to read: {} bytes (limit {})", body.size(), kMaxBody));
  }
  auto tree = std::make_unique<Tree>();
  tree->body = std::move(body);
  // No value takes more than two words a byte (an unclosed "[" takes two for one), so the
  // words never outgrow this.
  if (!tree->words.reserve(2 * tree->body.size() + 4)) {
    return fail(fmt::format("cannot reserve memory to read a body of {} bytes", tree->body.size()));
  }
  Parser<true> parser(tree->body, tree.get());
  if (!parser.run(mode)) {
    return fail(parser.error());
  }
  tree->valueEnd = parser.valueEnd();
  tree_ = std::move(tree);
  return {};
}

Cell Document::root() const { return tree_ ? Cell(tree_.get(), 0) : Cell(); }

std::string_view Document::body() const {
  return tree_ ? std::string_view(tree_->body) : std::string_view();
}

std::size_t Document::valueEnd() const { return tree_ ? tree_->valueEnd : 0; }

// Free functions ------------------------------------------------------------------------------

bool valid(std::string_view text) {
  if (text.size() > kMaxBody) return false;
  Parser<false> parser(text, nullptr);
  return parser.run(Mode::exactlyOne);
}

bool isNumber(std::string_view text) {
  if (text.empty()) return false;
  auto s = reinterpret_cast<const unsigned char*>(text.data());
  NumberScan scan = scanNumber(s, s + text.size());
  return !scan.fault && scan.stop == s + text.size();
}

bool parseInt64(std::string_view text, std::int64_t* out) {
  if (!isNumber(text)) return false;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && ptr == text.data() + text.size();
}

namespace {

// For a number text outside the range of a double: whether it is too large rather than too
// small, from the decimal exponent of its first significant digit.
bool tooLarge(std::string_view text) {
  std::size_t i = text[0] == '-' ? 1 : 0, n = text.size();
  long long lead = 0;
  bool seen = false;
  for (; i < n && isDigit(text[i]); ++i) {
    if (seen) {
      ++lead;
    } else if (text[i] != '0') {
      seen = true;
    }
  }
  if (!seen && i < n && text[i] == '.') {
    for (++i; i < n && isDigit(text[i]); ++i) {
      --lead;
      if (text[i] != '0') break;
    }
  }
  while (i < n && text[i] != 'e' && text[i] != 'E') ++i;
  long long e = 0;
  if (i < n) {
    bool negative = text[++i] == '-';
    if (text[i] == '+' || text[i] == '-') ++i;
    for (; i < n; ++i) e = std::min(e * 10 + (text[i] - '0'), 1'000'000'000'000LL);
    if (negative) e = -e;
  }
  return lead + e >= 0;
}

}  // namespace

bool parseDouble(std::string_view text, double* out) {
  if (!isNumber(text)) return false;
  double v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec == std::errc::result_out_of_range) {
    if (tooLarge(text)) return false;
    *out = text[0] == '-' ? -0.0 : 0.0;
    return true;
  }
  if (ec != std::errc() || ptr != text.data() + text.size()) return false;
  *out = v;
  return true;
}

namespace detail {

namespace {

// The next character of s from i, folded: ASCII letters to lower case, U+017F to 's', U+212A
// to 'k'; a byte that starts no valid sequence stands for itself (offset by 0x110000 so it
// never equals a character).
std::uint32_t nextFolded(std::string_view s, std::size_t& i) {
  auto p = reinterpret_cast<const unsigned char*>(s.data()) + i;
  unsigned c = *p;
  if (c < 0x80) {
    ++i;
    return static_cast<unsigned char>(ascii::toLower(static_cast<char>(c)));
  }
  std::size_t n = utf8::validLength(s, i);
  if (n == 0) {
    ++i;
    return 0x110000 + c;
  }
  const std::uint32_t cp = utf8::valueOf(p, n);
  i += n;
  if (cp == 0x17F) return 's';
  if (cp == 0x212A) return 'k';
  return cp;
}

}  // namespace

bool foldEqual(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (nextFolded(a, i) != nextFolded(b, j)) return false;
  }
  return i == a.size() && j == b.size();
}

}  // namespace detail

std::vector<Member> sortedMembers(Cell object) {
  std::vector<Member> sorted(object.members().begin(), object.members().end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Member& a, const Member& b) { return a.name < b.name; });
  // Of equal names keep the last, which the stable sort left last among them.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (i + 1 < sorted.size() && sorted[i + 1].name == sorted[i].name) continue;
    sorted[kept++] = sorted[i];
  }
  sorted.resize(kept);
  return sorted;
}

}  // namespace korq::json
