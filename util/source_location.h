#pragma once
// The place in the source that called a function, for the logger's caller positions.
// std::source_location where the standard library has it. libstdc++ 12 defines it only for
// compilers with __builtin_source_location (g++ 11 and later, clang 15 and later); clang 14,
// which the fuzzing build uses, gets the same two facts from __builtin_FILE and
// __builtin_LINE, which every compiler of the last decade has.
#include <cstdint>
#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
namespace korq {
using SourceLocation = std::source_location;
}  // namespace korq
#else
namespace korq {
class SourceLocation {
 public:
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          std::uint_least32_t line = __builtin_LINE()) noexcept {
    SourceLocation l;
    l.file_ = file;
    l.line_ = line;
    return l;
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr std::uint_least32_t line() const noexcept { return line_; }

 private:
  const char* file_ = "";
  std::uint_least32_t line_ = 0;
};
}  // namespace korq
#endif
