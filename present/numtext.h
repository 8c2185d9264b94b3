#pragma once
// Number cells as the pretty view prints them, on the fast path: the texts come from a read
// document, so their grammar is already checked and only the conversion is left.
#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace korq {

// The text of a JSON number as a signed 64-bit integer; false when it has a fraction or an
// exponent or lies outside the range. Same answers as json::parseInt64 for a valid number.
bool numberAsInt64(std::string_view text, std::int64_t* out);

// The text of a JSON number as the nearest double; false when it lies beyond the range of a
// double. Same answers as json::parseDouble for a valid number.
bool numberAsDouble(std::string_view text, double* out);

// Appends value in decimal.
inline void appendInt64(std::string& out, std::int64_t value) {
  const fmt::format_int digits(value);
  out.append(digits.data(), digits.size());
}

// The failure text of a number conversion that did not succeed, as the log shows it:
// `strconv.ParseInt: parsing "1.5e12": invalid syntax`, or with "value out of range" when
// outOfRange.
std::string conversionFailure(std::string_view function, std::string_view text, bool outOfRange);

// Appends value in fixed notation with exactly six decimals, rounded to the nearest (ties to
// even), byte for byte as fmt's "{:.6f}" writes it: "-0.000000" for negative zero, every
// integer digit of a huge value.
void appendFixed6(std::string& out, double value);

}  // namespace korq
