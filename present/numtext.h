#pragma once
// Number cells as the pretty view prints them, on the fast path: the texts come from a read
// document, so their grammar is already checked and only the conversion is left.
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

// Appends value in fixed notation with exactly six decimals, rounded to the nearest (ties to
// even), byte for byte as fmt's "{:.6f}" writes it: "-0.000000" for negative zero, every
// integer digit of a huge value.
void appendFixed6(std::string& out, double value);

}  // namespace korq
