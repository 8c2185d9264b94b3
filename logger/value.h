#pragma once
#include <fmt/core.h>

#include <cstddef>
#include <exception>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>

namespace korq::log {

// One argument of a log call, viewed without copying and rendered only when a line is
// written. Texts and custom values are borrowed: an Arg lives no longer than the call.
struct Arg {
  enum class Kind : unsigned char {
    text,
    error,
    sint,
    uint,
    real,
    boolean,
    character,
    null,
    custom
  };
  using RenderFn = void (*)(const void*, std::string&);

  Kind kind = Kind::null;
  std::string_view text;  // text, error (its what()), character (one byte)
  long long sint = 0;
  unsigned long long uint = 0;
  double real = 0;
  bool boolean = false;
  const void* custom = nullptr;
  RenderFn render = nullptr;
};

template <class>
inline constexpr bool kAlwaysFalse = false;

template <class T>
inline constexpr bool kIsText =
    std::is_convertible_v<const std::remove_cvref_t<T>&, std::string_view>;

template <class T>
Arg makeArg(const T& v) {
  using D = std::remove_cvref_t<T>;
  Arg a;
  if constexpr (std::is_same_v<D, bool>) {
    a.kind = Arg::Kind::boolean, a.boolean = v;
  } else if constexpr (std::is_same_v<D, char>) {
    a.kind = Arg::Kind::character, a.text = std::string_view(&v, 1);
  } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
    a.kind = Arg::Kind::sint, a.sint = v;
  } else if constexpr (std::is_integral_v<D>) {
    a.kind = Arg::Kind::uint, a.uint = v;
  } else if constexpr (std::is_enum_v<D>) {
    a.kind = Arg::Kind::sint, a.sint = static_cast<long long>(v);
  } else if constexpr (std::is_floating_point_v<D>) {
    a.kind = Arg::Kind::real, a.real = static_cast<double>(v);
  } else if constexpr (std::is_same_v<D, std::nullptr_t>) {
    a.kind = Arg::Kind::null;
  } else if constexpr (kIsText<D>) {
    if constexpr (std::is_pointer_v<D>) {
      if (v == nullptr) return a;  // null
    }
    a.kind = Arg::Kind::text, a.text = std::string_view(v);
  } else if constexpr (std::is_base_of_v<std::exception, D>) {
    a.kind = Arg::Kind::error, a.text = v.what();
  } else if constexpr (fmt::is_formattable<D>::value) {
    a.kind = Arg::Kind::custom, a.custom = &v;
    a.render = [](const void* p, std::string& out) {
      fmt::format_to(std::back_inserter(out), "{}", *static_cast<const D*>(p));
    };
  } else if constexpr (std::is_convertible_v<const D&, std::string>) {
    a.kind = Arg::Kind::custom, a.custom = &v;
    a.render = [](const void* p, std::string& out) {
      out += std::string(*static_cast<const D*>(p));
    };
  } else {
    static_assert(kAlwaysFalse<D>,
                  "korq::log: this type has no text form (give it a fmt formatter)");
  }
  return a;
}

// The value's generic text: texts as they are, numbers in decimal (shortest form for reals),
// true/false, a failure's message, "<nil>" for null.
void appendText(std::string& out, const Arg& a);

// The value as a JSON value: texts, failures and custom values as strings, numbers as numbers
// (non-finite reals as "NaN", "+Inf", "-Inf"), true/false, null.
void appendJsonValue(std::string& out, const Arg& a);

// Joins values; a space goes between two neighbours only when neither is a text.
void appendJoined(std::string& out, const Arg* args, size_t n);

// printf-style formatting. %v and %s take any value's generic text, the number conversions
// (d i u x X o c e E f F g G) take numbers, %q quotes, %% is a percent sign. Flags, width,
// precision and C length modifiers are accepted. Never throws: a missing value gives
// %!<verb>(MISSING), an unknown verb %!<verb>(<value>).
void appendPrintf(std::string& out, std::string_view format, const Arg* args, size_t n);

// Appends key/value pairs as JSON members `"k":v,...`; a comma goes first when out is not
// empty. A key that is not a text is used by its generic text.
void appendPairs(std::string& out, const Arg* args, size_t n);

// True when every even-position type (a key) is a text.
template <class... A>
constexpr bool keysAreTexts() {
  constexpr bool isText[] = {kIsText<A>..., true};
  for (size_t i = 0; i < sizeof...(A); i += 2) {
    if (!isText[i]) return false;
  }
  return true;
}

template <class... A>
std::string renderPairs(const A&... kv) {
  static_assert(sizeof...(A) % 2 == 0, "korq::log: key/value pairs come in twos");
  static_assert(keysAreTexts<A...>(), "korq::log: every key must be a text");
  std::string out;
  if constexpr (sizeof...(A) > 0) {
    const Arg args[] = {makeArg(kv)...};
    appendPairs(out, args, sizeof...(A));
  }
  return out;
}

}  // namespace korq::log
