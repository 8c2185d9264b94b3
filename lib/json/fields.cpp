/*
 * Turns the cells of a parsed document into C++ values and gathers errors in the Decoder. Fields
 * settles once, in its constructor, which field a member belongs to; later calls read the bound
 * cells through the element readers, which report a mismatch through wrongKind. A failure does not
 * stop the reading, so the Decoder has to be checked afterwards.
 */
#include "lib/json/fields.h"

#include <fmt/format.h>

#include <cassert>

#include "lib/json/tree.h"

namespace korq::json {

void Decoder::fail(std::string text) {
  // An empty err_ means success, so text must not be empty or the failure would go unnoticed.
  if (err_.empty()) err_ = std::move(text);
}

std::string Decoder::path() const { return fmt::format("{}", fmt::join(path_, ".")); }

void Decoder::wrongKind(Cell got, std::string_view type, bool withText) {
  std::string what = kindName(got.kind());
  if (withText) what += fmt::format(" {}", got.text());
  if (path_.empty()) {
    fail(fmt::format("json: cannot unmarshal {} into value of type {}", what, type));
  } else {
    fail(fmt::format("json: cannot unmarshal {} into field {} of type {}", what, path(), type));
  }
}

void readText(Decoder& d, Cell c, std::string* out) {
  if (c.isNull()) return;
  if (c.kind() != Kind::string) return d.wrongKind(c, "string");
  out->assign(c.text());
}

void readBool(Decoder& d, Cell c, bool* out) {
  if (c.isNull()) return;
  if (c.kind() != Kind::boolean) return d.wrongKind(c, "bool");
  *out = c.isTrue();
}

void readInt64(Decoder& d, Cell c, std::int64_t* out) {
  if (c.isNull()) return;
  if (c.kind() != Kind::number) return d.wrongKind(c, "int64");
  if (!parseInt64(c.text(), out)) d.wrongKind(c, "int64", true);
}

void readDouble(Decoder& d, Cell c, double* out) {
  if (c.isNull()) return;
  if (c.kind() != Kind::number) return d.wrongKind(c, "double");
  if (!parseDouble(c.text(), out)) d.wrongKind(c, "double", true);
}

void readCell(Decoder&, Cell c, Cell* out) { *out = c; }

Fields::Fields(Decoder& d, Cell object, std::span<const std::string_view> names,
               std::string_view type)
    : d_(d), names_(names) {
  if (object.isNull()) return;
  if (object.kind() != Kind::object) {
    // With nothing bound, the field calls that follow leave their outputs alone.
    d.wrongKind(object, type);
    return;
  }
  for (Member m : object.members()) {
    std::size_t target = names.size();
    for (std::size_t f = 0; f < names.size(); ++f) {
      if (names[f] == m.name) {
        target = f;
        break;
      }
    }
    // Runs only when no exact match was found, and setting target ends it: with names "name" and
    // "Name", a member "NAME" gets index 0.
    for (std::size_t f = 0; target == names.size() && f < names.size(); ++f) {
      if (detail::foldEqual(names[f], m.name)) target = f;
    }
    if (target < names.size()) bound_.emplace_back(target, m.value);
  }
}

std::size_t Fields::field(std::string_view name) const {
  for (std::size_t f = 0; f < names_.size(); ++f) {
    if (names_[f] == name) return f;
  }
  assert(false && "a field read by Fields must be among its names");
  // Reached only when asserts are compiled out; bound_ holds no such index, so nothing is read.
  return names_.size();
}

}  // namespace korq::json
