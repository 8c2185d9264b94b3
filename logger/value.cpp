/*
 * Renders log arguments as joined plain text, printf-style lines and JSON members, appending to a
 * string the caller owns. appendText gives the generic form that the other paths reuse. For
 * printf, appendPrintf parses one directive at a time into a Spec and passes it with the next
 * argument to appendConversion, which picks a number conversion through fmt or falls back to
 * padded generic text when verb and kind do not match. appendPairs walks the arguments in twos and
 * sends the values through appendJsonValue.
 */
#include "logger/value.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <cctype>
#include <cmath>

#include "logger/layout.h"
#include "util/utf8.h"

namespace korq::log {
namespace {

// Widths and precisions beyond this are clamped, so a broken format cannot ask for gigabytes.
constexpr int kMaxWidth = 4096;

// An error is left out although it also carries text, so joining an error "boom" and 7 gives "boom
// 7" with a space.
bool isTextKind(const Arg& a) {
  return a.kind == Arg::Kind::text || a.kind == Arg::Kind::character;
}

// A character counts as a number, so %d and %x print its byte value; %c checks the kind again to
// emit the byte itself.
bool isIntegral(const Arg& a) {
  return a.kind == Arg::Kind::sint || a.kind == Arg::Kind::uint || a.kind == Arg::Kind::character;
}

void appendReal(std::string& out, double d) {
  if (std::isnan(d)) {
    out += "NaN";
  } else if (std::isinf(d)) {
    out += d > 0 ? "+Inf" : "-Inf";
  } else {
    fmt::format_to(std::back_inserter(out), "{}", d);
  }
}

// One parsed directive. A width or precision of -1 means not given, which differs from 0: "%.0f"
// asks for no decimals.
struct Spec {
  std::string flags;
  int width = -1;
  int precision = -1;
  bool has(char f) const { return flags.find(f) != std::string::npos; }
};

// Cuts s after `limit` code points.
std::string_view truncateCodePoints(std::string_view s, size_t limit) {
  size_t i = utf8::nextStart(s, 0);
  for (size_t seen = 0; seen < limit && i < s.size(); ++seen) i = utf8::nextStart(s, i + 1);
  return s.substr(0, i);
}

void appendPadded(std::string& out, const Spec& spec, std::string_view text) {
  const size_t len = utf8::countStarts(text);
  // Width counts code points, so a two-byte "é" under %3s gets two spaces. The two tests keep -1
  // from becoming a huge size_t and the subtraction from wrapping.
  const size_t pad = spec.width > 0 && static_cast<size_t>(spec.width) > len ? spec.width - len : 0;
  if (spec.has('-')) {
    out += text;
    out.append(pad, ' ');
  } else {
    out.append(pad, ' ');
    out += text;
  }
}

void appendGeneric(std::string& out, const Spec& spec, const Arg& a) {
  std::string text;
  appendText(text, a);
  std::string_view view = text;
  if (spec.precision >= 0) view = truncateCodePoints(view, spec.precision);
  appendPadded(out, spec, view);
}

// One number conversion through fmt's printf, which follows C printf for these verbs.
template <class T>
void appendNumber(std::string& out, const Spec& spec, char verb, T value) {
  // The directive is rebuilt without length modifiers, since fmt takes the type from value: flags
  // "0" and width 5 become "%05d", and -42 prints as -0042.
  std::string f = "%" + spec.flags;
  if (spec.width >= 0) f += std::to_string(spec.width);
  if (spec.precision >= 0) f += "." + std::to_string(spec.precision);
  f += verb;
  try {
    out += fmt::sprintf(f, value);
  } catch (const std::exception&) {
    appendPadded(out, spec, std::to_string(value));
  }
}

void appendIntegral(std::string& out, const Spec& spec, char verb, const Arg& a) {
  if (a.kind == Arg::Kind::sint) {
    appendNumber(out, spec, verb, a.sint);
  } else if (a.kind == Arg::Kind::uint) {
    appendNumber(out, spec, verb, a.uint);
  } else {
    // Going through unsigned char keeps bytes from 0x80 up positive: 0xE9 prints as 233, not -23.
    appendNumber(out, spec, verb, static_cast<long long>(static_cast<unsigned char>(a.text[0])));
  }
}

void appendCodePoint(std::string& out, unsigned long long cp) {
  // Values past the last code point become U+FFFD. A negative sint arrives here as a huge unsigned
  // number, so it ends there too.
  utf8::append(out, cp > 0x10FFFF ? char32_t{0xFFFD} : static_cast<char32_t>(cp));
}

void appendConversion(std::string& out, const Spec& spec, char verb, const Arg& a) {
  switch (verb) {
    case 'v':
    case 's':
    case 't':
      appendGeneric(out, spec, a);
      return;
    case 'q': {
      std::string text, quoted;
      appendText(text, a);
      appendJsonString(quoted, text);
      appendPadded(out, spec, quoted);
      return;
    }
    case 'd':
    case 'i':
    case 'u':
      // u shares the verb d, so the argument's own kind decides the sign: -1 under %u prints as
      // -1.
      if (isIntegral(a)) return appendIntegral(out, spec, 'd', a);
      return appendGeneric(out, spec, a);
    case 'x':
    case 'X':
    case 'o':
      if (isIntegral(a)) return appendIntegral(out, spec, verb, a);
      if (verb != 'o' && (a.kind == Arg::Kind::text || a.kind == Arg::Kind::error)) {
        const char* digits = verb == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
        std::string hex;
        // Text is dumped byte by byte, so "hi" gives 6869. The unsigned casts matter: a negative
        // char would index outside digits.
        for (char c : a.text) {
          hex += digits[static_cast<unsigned char>(c) >> 4];
          hex += digits[static_cast<unsigned char>(c) & 0xF];
        }
        return appendPadded(out, spec, hex);
      }
      return appendGeneric(out, spec, a);
    case 'c':
      if (isIntegral(a)) {
        std::string ch;
        if (a.kind == Arg::Kind::character) {
          ch = a.text;
        } else {
          appendCodePoint(
              ch, a.kind == Arg::Kind::sint ? static_cast<unsigned long long>(a.sint) : a.uint);
        }
        return appendPadded(out, spec, ch);
      }
      return appendGeneric(out, spec, a);
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
      if (a.kind == Arg::Kind::real) return appendNumber(out, spec, verb, a.real);
      if (a.kind == Arg::Kind::sint)
        return appendNumber(out, spec, verb, static_cast<double>(a.sint));
      if (a.kind == Arg::Kind::uint)
        return appendNumber(out, spec, verb, static_cast<double>(a.uint));
      return appendGeneric(out, spec, a);
    default:
      // An unknown verb still uses up its argument, so later directives keep theirs: %z with 5
      // gives %!z(5).
      out += "%!";
      out += verb;
      out += '(';
      appendText(out, a);
      out += ')';
  }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int readNumber(std::string_view f, size_t& i) {
  int n = 0;
  while (i < f.size() && isDigit(f[i])) {
    // Clamping at each digit also keeps n from overflowing, as n * 10 + 9 is at most 40969.
    // Without digits the result is 0, so "%.f" means precision 0.
    n = std::min(kMaxWidth, n * 10 + (f[i] - '0'));
    ++i;
  }
  return n;
}

}  // namespace

void appendText(std::string& out, const Arg& a) {
  switch (a.kind) {
    case Arg::Kind::text:
    case Arg::Kind::error:
    case Arg::Kind::character:
      out += a.text;
      break;
    case Arg::Kind::sint:
      fmt::format_to(std::back_inserter(out), "{}", a.sint);
      break;
    case Arg::Kind::uint:
      fmt::format_to(std::back_inserter(out), "{}", a.uint);
      break;
    case Arg::Kind::real:
      appendReal(out, a.real);
      break;
    case Arg::Kind::boolean:
      out += a.boolean ? "true" : "false";
      break;
    case Arg::Kind::null:
      out += "<nil>";
      break;
    case Arg::Kind::custom:
      a.render(a.custom, out);
      break;
  }
}

void appendJsonValue(std::string& out, const Arg& a) {
  switch (a.kind) {
    case Arg::Kind::text:
    case Arg::Kind::error:
    case Arg::Kind::character:
      appendJsonString(out, a.text);
      break;
    case Arg::Kind::sint:
    case Arg::Kind::uint:
    case Arg::Kind::boolean:
      appendText(out, a);
      break;
    case Arg::Kind::real:
      // JSON has no literal for NaN or infinity, so those go out as quoted strings.
      if (std::isfinite(a.real)) {
        appendReal(out, a.real);
      } else {
        std::string text;
        appendReal(text, a.real);
        appendJsonString(out, text);
      }
      break;
    case Arg::Kind::null:
      out += "null";
      break;
    case Arg::Kind::custom: {
      std::string text;
      a.render(a.custom, text);
      appendJsonString(out, text);
      break;
    }
  }
}

void appendJoined(std::string& out, const Arg* args, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // The test looks at kinds, not contents: "n=", 1, 2, "!" gives "n=1 2!", and even an empty
    // text suppresses the space.
    if (i > 0 && !isTextKind(args[i - 1]) && !isTextKind(args[i])) out += ' ';
    appendText(out, args[i]);
  }
}

void appendPrintf(std::string& out, std::string_view f, const Arg* args, size_t n) {
  // Moves on only when a conversion takes an argument, so %% uses none, and arguments left at the
  // end are ignored.
  size_t next = 0;
  size_t i = 0;
  while (i < f.size()) {
    const size_t pct = f.find('%', i);
    if (pct == std::string_view::npos) {
      out += f.substr(i);
      return;
    }
    out += f.substr(i, pct - i);
    i = pct + 1;
    Spec spec;
    while (i < f.size() && std::string_view("-+# 0").find(f[i]) != std::string_view::npos)
      spec.flags += f[i++];
    if (i < f.size() && isDigit(f[i])) spec.width = readNumber(f, i);
    if (i < f.size() && f[i] == '.') {
      ++i;
      spec.precision = readNumber(f, i);
    }
    // C length modifiers (%ld, %zu, ...) are skipped; a lone one ("%t") is the verb.
    while (i + 1 < f.size() && std::string_view("hlLjzt").find(f[i]) != std::string_view::npos &&
           std::isalpha(static_cast<unsigned char>(f[i + 1]))) {
      ++i;
    }
    if (i >= f.size()) {
      out += "%!(NOVERB)";
      return;
    }
    const char verb = f[i++];
    if (verb == '%') {
      out += '%';
    } else if (next >= n) {
      out += "%!";
      out += verb;
      out += "(MISSING)";
    } else {
      appendConversion(out, spec, verb, args[next++]);
    }
  }
}

void appendPairs(std::string& out, const Arg* args, size_t n) {
  // An odd key at the end has no value and is dropped.
  for (size_t i = 0; i + 1 < n; i += 2) {
    // out must be empty or hold finished members, as anything else in it, such as an opening
    // brace, would be followed by a comma.
    if (!out.empty()) out += ',';
    if (args[i].kind == Arg::Kind::text) {
      appendJsonString(out, args[i].text);
    } else {
      std::string key;
      appendText(key, args[i]);
      appendJsonString(out, key);
    }
    out += ':';
    appendJsonValue(out, args[i + 1]);
  }
}

}  // namespace korq::log
