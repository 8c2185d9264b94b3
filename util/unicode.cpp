#include "util/unicode.h"

#include <utf8proc.h>

#include "util/ascii.h"
#include "util/utf8.h"

namespace korq::unicode {
namespace {

// Zero columns: nonspacing and enclosing marks, format characters except the soft hyphen,
// and the Hangul medial vowels and final consonants (drawn into the syllable before them).
bool zeroWidth(char32_t cp, const utf8proc_property_t& p) {
  if (cp == 0xAD) return false;
  if (cp >= 0x1160 && cp <= 0x11FF) return true;
  return p.category == UTF8PROC_CATEGORY_MN || p.category == UTF8PROC_CATEGORY_ME ||
         p.category == UTF8PROC_CATEGORY_CF;
}

// The CJK ideograph blocks and planes 2 and 3 take two columns, assigned or not.
bool cjkBlock(char32_t cp) {
  return (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) ||
         (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

const utf8proc_property_t& property(char32_t cp) {
  return *utf8proc_get_property(static_cast<utf8proc_int32_t>(cp));
}

}  // namespace

bool isCombining(char32_t cp) {
  return cp >= 0x300 && cp <= 0x10FFFF && zeroWidth(cp, property(cp));
}

int detail::displayWidthFrom0300(char32_t cp) {
  if (cp > 0x10FFFF) return 1;
  const utf8proc_property_t& p = property(cp);
  if (zeroWidth(cp, p)) return 0;
  if (cjkBlock(cp)) return 2;
  return p.charwidth == 2 ? 2 : 1;
}

std::size_t textWidth(std::string_view text) {
  // Printable ASCII, the usual text: a column a byte.
  std::size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i] - 0x20) < 0x5F) ++i;
  std::size_t w = i;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      w += c >= 0x20 && c != 0x7F;
      ++i;
      continue;
    }
    const utf8::CodePoint cp = utf8::decodeAt(text, i);
    w += static_cast<std::size_t>(displayWidth(cp.value));
    i += cp.length;
  }
  return w;
}

std::size_t prefixForWidth(std::string_view text, std::size_t columns) {
  std::size_t w = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const utf8::CodePoint cp = utf8::decodeAt(text, i);
    const auto cw = static_cast<std::size_t>(displayWidth(cp.value));
    if (w + cw > columns) break;
    w += cw;
    i += cp.length;
  }
  return i;
}

char32_t toUpper(char32_t cp) {
  if (cp < 0x80) return static_cast<unsigned char>(ascii::toUpper(static_cast<char>(cp)));
  if (cp == 0xDF || cp > 0x10FFFF) return cp;
  return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(cp)));
}

}  // namespace korq::unicode
