#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json/document.h"

// JSON writing, compact or indented.
//
// Indented text has no prefix and four spaces per level, one member or element per line,
// "name": value with one space after the colon, and {} or [] for an empty object or array.
// Strings are written with these escapes: \" \\ \n \r \t; every other character below U+0020,
// DEL and the C1 controls (U+0080 to U+009F) as \u00xx (lower-case hex), so that no text in
// a display can drive a terminal; < > & as \u003c \u003e \u0026; U+2028 and U+2029 as \u2028
// and \u2029; each byte that is not part of valid UTF-8 as \ufffd. Everything else is written
// as it is.
namespace korq::json {

enum class Layout { compact, indented };

// How cell() writes objects: members sorted by name with the last of equal names kept (an
// object read as a dictionary), or every member in the order it was read.
enum class ObjectOrder { byName, asRead };

// How cell() writes numbers: their text unchanged, or re-encoded as the nearest double (which
// fails for a number beyond the range of a double).
enum class Numbers { asText, asDouble };

// Whether a member helper leaves out an empty value (empty text, false, zero).
enum class Omit { never, whenEmpty };

class Writer {
 public:
  using Flush = std::function<void(std::string_view)>;

  // Appends the text to *out.
  explicit Writer(std::string* out, Layout layout = Layout::compact);
  // Also hands the text of *out to flush, then clears *out, whenever it passes flushAt bytes
  // and at finish(): for writing large values without holding all their text.
  Writer(std::string* out, Layout layout, Flush flush, std::size_t flushAt = 1 << 16);

  Writer& beginObject();
  Writer& endObject();
  Writer& beginArray();
  Writer& endArray();
  // The name of the next member; the value follows with any value call.
  Writer& key(std::string_view name);

  Writer& string(std::string_view text);
  // A number given as its text, written unchanged; a text that is not a JSON number fails.
  Writer& number(std::string_view text);
  Writer& integer(std::int64_t value);
  // The shortest text that reads back as the same double: plain decimal for zero and
  // magnitudes in [1e-6, 1e21), otherwise exponent form with a sign and at least one
  // digit (1e+21, 1e-7, 1.5e-10). NaN and infinities fail.
  Writer& floating(double value);
  Writer& boolean(bool value);
  Writer& null();
  // A value as it was read; the absent cell is written as null.
  Writer& cell(Cell value, ObjectOrder order = ObjectOrder::byName,
               Numbers numbers = Numbers::asText);

  // "name": value, left out when omit says so and the value is empty.
  Writer& textMember(std::string_view name, std::string_view value, Omit omit = Omit::never);
  Writer& boolMember(std::string_view name, bool value, Omit omit = Omit::never);
  Writer& intMember(std::string_view name, std::int64_t value, Omit omit = Omit::never);

  // A list: null when missing, [] when empty. write(Writer&, const T&) writes one element.
  template <class T, class Write>
  Writer& list(const std::optional<std::vector<T>>& items, Write write) {
    if (!items) return null();
    return list(*items, write);
  }
  template <class T, class Write>
  Writer& list(const std::vector<T>& items, Write write) {
    beginArray();
    for (const T& item : items) write(*this, item);
    return endArray();
  }

  // A dictionary as an object with its members in ascending byte order of their names
  // (std::map's own order); null when missing.
  template <class T, class Write>
  Writer& dictionary(const std::optional<std::map<std::string, T>>& entries, Write write) {
    if (!entries) return null();
    return dictionary(*entries, write);
  }
  template <class T, class Write>
  Writer& dictionary(const std::map<std::string, T>& entries, Write write) {
    beginObject();
    for (const auto& [name, value] : entries) {
      key(name);
      write(*this, value);
    }
    return endObject();
  }

  // Whether everything written so far was writable; the text is unusable when not.
  bool ok() const { return err_.empty(); }
  // The first failure, e.g. "json: unsupported value: NaN".
  const std::string& error() const { return err_; }
  // Hands the rest of the text to the flush function, if any; returns ok().
  bool finish();

 private:
  struct Level {
    bool object;
    bool any;
  };
  void beforeValue();
  void newline(std::size_t depth);
  void fail(std::string text);
  void maybeFlush() {
    if (flush_ && out_->size() >= flushAt_) flushNow();
  }
  void flushNow();
  void writeCell(Cell value, ObjectOrder order, Numbers numbers);

  std::string* out_;
  bool indented_;
  Flush flush_;
  std::size_t flushAt_ = 0;
  std::vector<Level> levels_;
  bool afterKey_ = false;
  std::string err_;
};

// Element writers for list() and dictionary().
inline void writeText(Writer& w, const std::string& text) { w.string(text); }
inline void writeCell(Writer& w, const Cell& value) { w.cell(value); }

// Appends text as a quoted JSON string with the escapes above.
void appendQuoted(std::string* out, std::string_view text);

// Appends a double as floating() writes it; false (nothing appended) for NaN and infinities.
bool appendDouble(std::string* out, double value);

}  // namespace korq::json
