#pragma once
#include <string>
#include <utility>
#include <variant>

namespace korq {

// How an operation that can fail says so. Two shapes, used everywhere a library or the
// fatal-exit rule does not fix another one:
//   Status     nothing, or a failure text       Status f();      if (auto s = f(); !s) s.error()
//   Result<T>  a value, or a failure text       Result<T> f();   if (!r) r.error(); else *r
// Both are made from a value (or nothing) on success and from fail("text") on failure. The
// text is complete as it stands: the caller shows or logs it without adding to it, or wraps
// it in its own words.
struct Failure {
  std::string text;
};

inline Failure fail(std::string text) { return Failure{std::move(text)}; }

class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  Status(Failure f) : failed_(true), error_(std::move(f.text)) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return !failed_; }
  // The failure text; empty on success.
  const std::string& error() const { return error_; }

 private:
  bool failed_ = false;
  std::string error_;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure f) : v_(std::in_place_index<1>, std::move(f)) {}
  // A failed Status as a failed Result (a Status that succeeded cannot become a value).
  static Result failed(const Status& s) { return Result(Failure{s.error()}); }

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // The value; only on success.
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // The failure text; empty on success.
  const std::string& error() const {
    static const std::string none;
    return ok() ? none : std::get<1>(v_).text;
  }
  // The outcome without the value.
  Status status() const { return ok() ? Status() : Status(Failure{std::get<1>(v_).text}); }

 private:
  std::variant<T, Failure> v_;
};

}  // namespace korq
