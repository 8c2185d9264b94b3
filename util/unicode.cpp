#include "util/unicode.h"

#include <utf8proc.h>

#include "util/ascii.h"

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

char32_t toUpper(char32_t cp) {
  if (cp < 0x80) return static_cast<unsigned char>(ascii::toUpper(static_cast<char>(cp)));
  if (cp == 0xDF || cp > 0x10FFFF) return cp;
  return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(cp)));
}

}  // namespace korq::unicode
