/*
 * Builds JSON text step by step at the end of a string the caller owns. A value call starts with
 * beforeValue(), which adds the comma and line break the enclosing container needs, then appends
 * its own text and checks whether the buffer is due to be flushed. The stack in levels_ has one
 * entry per open container, and afterKey_ ties a key() to the value that must follow it. A failure
 * does not stop the writing: the first message stays in err_, so callers check ok() or finish() at
 * the end.
 */
#include "lib/json/writer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>

#include "util/json_quote.h"

namespace korq::json {

void appendQuoted(std::string* out, std::string_view text) {
  appendJsonQuoted(*out, text, JsonEscapes::display);
}

bool appendDouble(std::string* out, double value) {
  // Comes before anything is appended: to_chars would write inf or nan, which are not JSON
  // numbers.
  if (!std::isfinite(value)) return false;
  // The shortest digits come from the scientific form; the plain layout is built from them,
  // since to_chars' own fixed form prints every digit of large values (12345678901234567168
  // where the shortest text that reads back is 12345678901234567000).
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
  double magnitude = std::fabs(value);
  // Zero is singled out because it is below 1e-6 and would otherwise come out as 0e+00.
  if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
    // The exponent comes padded to two digits (1e-07); the leading zero goes.
    std::size_t n = text.size();
    // Indexed from the end, so sign and digit count do not matter; the shortest possible text,
    // 1e-07, has five characters. There "1e-" is kept and the final 7 added. In 5e-324 the fourth
    // character from the end is the minus sign, so the text goes out whole.
    if (text[n - 4] == 'e' && text[n - 3] == '-' && text[n - 2] == '0') {
      out->append(text.substr(0, n - 2));
      out->push_back(text[n - 1]);
    } else {
      out->append(text);
    }
    return true;
  }
  // With the sign gone, the first digit is at index 0 and the point, if any, at index 1. Negative
  // zero carries its sign in the text too, so it gives -0.
  if (text[0] == '-') {
    out->push_back('-');
    text.remove_prefix(1);
  }
  std::size_t e = text.find('e');
  std::string digits(text.substr(0, e));
  if (digits.size() > 1) digits.erase(1, 1);  // the point after the first digit
  std::string_view exponent = text.substr(e + 1);
  // from_chars accepts a minus but not a plus; with the plus left in, it would fail and exp10
  // would stay 0.
  if (exponent[0] == '+') exponent.remove_prefix(1);
  int exp10 = 0;
  std::from_chars(exponent.data(), exponent.data() + exponent.size(), exp10);
  long point = exp10 + 1;  // digits before the decimal point
  long count = static_cast<long>(digits.size());
  // 1e-06 gives exp10 = -6 and point = -5: "0.", five zeros, then the digit, so 0.000001.
  if (point <= 0) {
    out->append("0.");
    out->append(static_cast<std::size_t>(-point), '0');
    out->append(digits);
  } else if (point >= count) {
    // 1.2345678901234567e+19 has 17 digits and point = 20, so three zeros are added.
    out->append(digits);
    out->append(static_cast<std::size_t>(point - count), '0');
  } else {
    // 2.25e+00 has the digits 225 and point = 1, which splits them into 2 and 25.
    out->append(digits, 0, static_cast<std::size_t>(point));
    out->push_back('.');
    out->append(digits, static_cast<std::size_t>(point));
  }
  return true;
}

Writer::Writer(std::string* out, Layout layout)
    : out_(out), indented_(layout == Layout::indented) {}

Writer::Writer(std::string* out, Layout layout, Flush flush, std::size_t flushAt)
    : out_(out),
      indented_(layout == Layout::indented),
      flush_(std::move(flush)),
      flushAt_(flushAt) {}

void Writer::newline(std::size_t depth) {
  out_->push_back('\n');
  out_->append(depth * 4, ' ');
}

// Called exactly once per value, before its text. After key() it only clears the flag, since key()
// has already written the comma and line break; a value at the top level needs neither.
void Writer::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  assert(!level.object && "an object member needs key() first");
  if (level.any) out_->push_back(',');
  level.any = true;
  if (indented_) newline(levels_.size());
}

// Later failures are dropped, so error() names the one that came first.
void Writer::fail(std::string text) {
  if (err_.empty()) err_ = std::move(text);
}

// The function sees a view of *out_, which is cleared right after, so it must copy whatever it
// wants to keep.
void Writer::flushNow() {
  flush_(*out_);
  out_->clear();
}

bool Writer::finish() {
  // Text still below flushAt_ is handed over only here. An empty buffer causes no call.
  if (flush_ && !out_->empty()) flushNow();
  return ok();
}

Writer& Writer::beginObject() {
  // Must run before the push: the separator belongs to the enclosing level, not to the new one.
  beforeValue();
  out_->push_back('{');
  levels_.push_back({true, false});
  return *this;
}

Writer& Writer::beginArray() {
  beforeValue();
  out_->push_back('[');
  levels_.push_back({false, false});
  return *this;
}

Writer& Writer::endObject() {
  assert(!levels_.empty() && levels_.back().object && !afterKey_);
  // Read before the pop removes the level. The line break comes after it, so that the brace is
  // indented like the line that opened the object; an empty object gets no break and stays {}.
  bool any = levels_.back().any;
  levels_.pop_back();
  if (any && indented_) newline(levels_.size());
  out_->push_back('}');
  maybeFlush();
  return *this;
}

Writer& Writer::endArray() {
  assert(!levels_.empty() && !levels_.back().object);
  bool any = levels_.back().any;
  levels_.pop_back();
  if (any && indented_) newline(levels_.size());
  out_->push_back(']');
  maybeFlush();
  return *this;
}

// Does the separator work for the whole member. There is no flush check here, so the name stays in
// the buffer at least until its value is written.
Writer& Writer::key(std::string_view name) {
  assert(!levels_.empty() && levels_.back().object && !afterKey_);
  Level& level = levels_.back();
  if (level.any) out_->push_back(',');
  level.any = true;
  if (indented_) newline(levels_.size());
  appendQuoted(out_, name);
  out_->append(indented_ ? ": " : ":");
  afterKey_ = true;
  return *this;
}

Writer& Writer::string(std::string_view text) {
  beforeValue();
  appendQuoted(out_, text);
  maybeFlush();
  return *this;
}

Writer& Writer::number(std::string_view text) {
  beforeValue();
  // The separator is already out at this point, so a rejected text leaves a gap in the output;
  // ok() is false from then on.
  if (!isNumber(text)) {
    fail(fmt::format("json: invalid number literal \"{}\"", text));
    return *this;
  }
  out_->append(text);
  maybeFlush();
  return *this;
}

Writer& Writer::integer(std::int64_t value) {
  beforeValue();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out_->append(buf, static_cast<std::size_t>(r.ptr - buf));
  maybeFlush();
  return *this;
}

Writer& Writer::floating(double value) {
  beforeValue();
  if (!appendDouble(out_, value)) {
    fail(fmt::format("json: unsupported value: {}",
                     std::isnan(value) ? "NaN" : (value > 0 ? "+Inf" : "-Inf")));
  }
  maybeFlush();
  return *this;
}

Writer& Writer::boolean(bool value) {
  beforeValue();
  out_->append(value ? "true" : "false");
  maybeFlush();
  return *this;
}

Writer& Writer::null() {
  beforeValue();
  out_->append("null");
  maybeFlush();
  return *this;
}

Writer& Writer::textMember(std::string_view name, std::string_view value, Omit omit) {
  if (omit == Omit::whenEmpty && value.empty()) return *this;
  return key(name).string(value);
}

Writer& Writer::boolMember(std::string_view name, bool value, Omit omit) {
  if (omit == Omit::whenEmpty && !value) return *this;
  return key(name).boolean(value);
}

Writer& Writer::intMember(std::string_view name, std::int64_t value, Omit omit) {
  if (omit == Omit::whenEmpty && value == 0) return *this;
  return key(name).integer(value);
}

Writer& Writer::cell(Cell value, ObjectOrder order, Numbers numbers) {
  if (!value) return null();
  writeCell(value, order, numbers);
  return *this;
}

void Writer::writeCell(Cell value, ObjectOrder order, Numbers numbers) {
  switch (value.kind()) {
    case Kind::null:
      null();
      return;
    case Kind::boolean:
      boolean(value.isTrue());
      return;
    case Kind::string:
      string(value.text());
      return;
    case Kind::number:
      if (numbers == Numbers::asText) {
        // Skips number() and its check, but still needs the separator step that number() would
        // have done.
        beforeValue();  // read numbers are already checked
        out_->append(value.text());
        maybeFlush();
      } else if (double d; parseDouble(value.text(), &d)) {
        floating(d);
      } else {
        fail(fmt::format("json: number {} is beyond the range of a double", value.text()));
        // Stands in for the number so that the member or element still has a value. Without it,
        // afterKey_ would stay set and trip the assertion in endObject().
        null();
      }
      return;
    case Kind::array:
      beginArray();
      // Recurses once per level of nesting, passing order and numbers down so that they hold for
      // the whole tree.
      for (Cell element : value.elements()) writeCell(element, order, numbers);
      endArray();
      return;
    case Kind::object:
      beginObject();
      if (order == ObjectOrder::asRead) {
        for (Member m : value.members()) {
          key(m.name);
          writeCell(m.value, order, numbers);
        }
      } else {
        for (const Member& m : sortedMembers(value)) {
          key(m.name);
          writeCell(m.value, order, numbers);
        }
      }
      endObject();
      return;
  }
}

}  // namespace korq::json
