#pragma once
// Internal to lib/json (document.h includes it so that the cell accessors are inline): the
// word stream that holds a read document's values.
//
// Every value is one to three 32-bit words in document order. The low three bits of the
// first word say what it is; the other 29 bits hold:
//   null, false, true         nothing                                        1 word
//   number                    the offset of its text in the body             1 word
//   string without escapes    the offset of its first byte in the body       1 word
//     (and valid UTF-8)
//   other string              nothing; then its offset in the arena of       3 words
//                             decoded text, then its length
//   array, object             the number of elements or members; then the    2 words
//                             index of the word after the value
// An object's members are each a string for the name followed by the value. The length of
// a number or of a string kept in the body is not stored: the number's grammar was checked
// when it was read, so its end is found again by the same rule, and a string without escapes
// ends at the first quote. A row of four cells thus costs 24 bytes.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace korq::json {
enum class Kind : std::uint8_t;
}

namespace korq::json::detail {

enum Code : std::uint32_t {
  kNull = 0,
  kFalse = 1,
  kTrue = 2,
  kNumber = 3,
  kPlainString = 4,
  kArenaString = 5,
  kArray = 6,
  kObject = 7,
};
inline constexpr unsigned kCodeBits = 3;
inline constexpr std::uint32_t kCodeMask = 7;

// The words of one document, reserved once from the size of the body (no value takes more
// words than twice the bytes it spans), so the store never moves and never grows: a large
// reserve is address space only, and its pages become memory as they fill.
class WordStore {
 public:
  WordStore() = default;
  ~WordStore() { release(); }
  WordStore(const WordStore&) = delete;
  WordStore& operator=(const WordStore&) = delete;

  // Room for at least n words; false when the memory cannot be had.
  bool reserve(std::size_t n) {
    release();
    const std::size_t bytes = n * sizeof(std::uint32_t);
    if (bytes >= kMapAt) {
      void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (p == MAP_FAILED) return false;
      // No MADV_HUGEPAGE: measured on a 52 MB reply it saved no time and rounded the peak
      // up by a huge page or two.
      words_ = static_cast<std::uint32_t*>(p);
      mapped_ = bytes;
    } else {
      words_ = new (std::nothrow) std::uint32_t[n];
      if (!words_) return false;
    }
    capacity_ = n;
    return true;
  }
  std::uint32_t size() const { return size_; }
  bool full(std::size_t more) const { return capacity_ - size_ < more; }
  std::uint32_t operator[](std::uint32_t i) const { return words_[i]; }
  std::uint32_t& operator[](std::uint32_t i) { return words_[i]; }
  void push(std::uint32_t w) { words_[size_++] = w; }

 private:
  static constexpr std::size_t kMapAt = std::size_t(256) << 10;

  void release() {
    if (mapped_) {
      ::munmap(words_, mapped_);
    } else {
      delete[] words_;
    }
    words_ = nullptr;
    mapped_ = 0;
    size_ = capacity_ = 0;
  }

  std::uint32_t* words_ = nullptr;
  std::size_t mapped_ = 0;  // bytes mapped, or 0 when allocated
  std::uint32_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The end of a number whose grammar was already checked:
// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
// Whether the eight bytes at p are all decimal digits.
inline bool eightDigits(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return (((v & 0xF0F0F0F0F0F0F0F0) | (((v + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) >> 4)) ==
          0x3333333333333333);
}

[[gnu::always_inline]] inline const char* skipDigits(const char* p, const char* end) {
  while (end - p >= 8 && eightDigits(p)) p += 8;
  while (p < end && static_cast<unsigned char>(*p - '0') < 10) ++p;
  return p;
}

[[gnu::always_inline]] inline const char* numberEnd(const char* p, const char* end) {
  if (*p == '-') ++p;
  if (*p == '0') {
    ++p;  // a leading zero stands alone
  } else {
    p = skipDigits(p, end);
  }
  if (p < end && *p == '.') p = skipDigits(p + 1, end);
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (*p == '+' || *p == '-') ++p;
    p = skipDigits(p, end);
  }
  return p;
}

class Tree {
 public:
  std::string body;
  std::string arena;
  WordStore words;
  std::size_t valueEnd = 0;

  std::uint32_t code(std::uint32_t i) const { return words[i] & kCodeMask; }
  Kind kind(std::uint32_t i) const {
    // null, false, true, number, string, string, array, object
    static constexpr std::uint8_t kKinds[8] = {0, 1, 1, 2, 3, 3, 4, 5};
    return static_cast<Kind>(kKinds[code(i)]);
  }
  bool isTrue(std::uint32_t i) const { return code(i) == kTrue; }
  [[gnu::always_inline]] std::string_view text(std::uint32_t i) const {
    const std::uint32_t w = words[i];
    switch (w & kCodeMask) {
      case kNumber: {
        const char* p = body.data() + (w >> kCodeBits);
        return {p, static_cast<std::size_t>(numberEnd(p, body.data() + body.size()) - p)};
      }
      case kPlainString: {
        const std::size_t at = w >> kCodeBits;
        const char* p = body.data() + at;
        const void* q = std::memchr(p, '"', body.size() - at);
        return {p, static_cast<std::size_t>(static_cast<const char*>(q) - p)};
      }
      case kArenaString:
        return {arena.data() + words[i + 1], words[i + 2]};
      default:
        return {};
    }
  }
  bool container(std::uint32_t i) const { return code(i) >= kArray; }
  // Elements or members of a container; 0 for anything else.
  std::uint32_t size(std::uint32_t i) const { return container(i) ? words[i] >> kCodeBits : 0; }
  // The index of the word after the value at i.
  std::uint32_t next(std::uint32_t i) const {
    const std::uint32_t c = code(i);
    if (c >= kArray) return words[i + 1];
    return c == kArenaString ? i + 3 : i + 1;
  }
  // The first element or member of a container.
  static std::uint32_t firstChild(std::uint32_t i) { return i + 2; }
};

}  // namespace korq::json::detail
