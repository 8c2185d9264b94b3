#include "util/utf8.h"

#include <algorithm>

namespace korq::utf8 {

std::size_t previousCodePoint(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  if (offset == 0) return 0;
  // Step back over up to three continuation bytes, then check the sequence really ends here;
  // if not, the last byte stands alone (it decodes as U+FFFD).
  for (std::size_t back = 1; back <= 4 && back <= offset; ++back) {
    const std::size_t start = offset - back;
    if (!isContinuation(text[start]) || back == 4) {
      return start + decodeAt(text, start).length == offset ? start : offset - 1;
    }
  }
  return offset - 1;
}

std::size_t countCodePoints(std::string_view text, std::size_t end) {
  end = std::min(end, text.size());
  std::size_t n = 0;
  for (std::size_t i = 0; i < end; i += decodeAt(text, i).length) ++n;
  return n;
}

std::size_t startAtOrBefore(std::string_view text, std::size_t cut) {
  cut = std::min(cut, text.size());
  for (int k = 0; k < 3 && cut > 0 && cut < text.size() && isContinuation(text[cut]); ++k) --cut;
  return cut;
}

}  // namespace korq::utf8
