#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/json/document.h"

// Reading cells onto records.
//
// A record reader lists the member names of its fields and reads each field through Fields:
//
//   void readTag(json::Decoder& d, json::Cell c, Tag* out) {
//     static constexpr std::string_view kNames[] = {"name", "count"};
//     json::Fields f(d, c, kNames, "tag");
//     f.text("name", &out->Name);
//     f.int64("count", &out->Count);
//   }
//   if (!json::read(doc.root(), &tag, readTag, &err)) ...
//
// Matching: a member goes to the field of exactly its name, else to the first listed field
// whose name matches ignoring letter case; members of no field are ignored. When several
// members go to one field they are read in turn, so the last wins (dictionaries merge).
// Null: a null member leaves a text, boolean, number or record field as it is and makes a
// list or dictionary field missing; a null list element or dictionary value reads as T{}.
// Kinds: a member of the wrong kind fails the whole read, and the first failure is kept:
// "json: cannot unmarshal number into field series.tags of type string". Whatever a failed
// read filled in is not to be used.
namespace korq::json {

// The state of one read: the first failure and the member path being read.
class Decoder {
 public:
  bool ok() const { return err_.empty(); }
  const std::string& error() const { return err_; }

  // Keeps text as the failure unless one is kept already.
  void fail(std::string text);
  // Fails with "json: cannot unmarshal KIND into field PATH of type TYPE" ("into value of
  // type TYPE" outside any member); withText adds the number's text after its kind ("number
  // 1.5"), for a number of the right kind but an unfit value.
  void wrongKind(Cell got, std::string_view type, bool withText = false);
  // The dotted member path being read, e.g. "content.series.tags"; empty at the top.
  std::string path() const;

 private:
  friend class Fields;
  std::vector<std::string_view> path_;
  std::string err_;
};

// Element readers, also usable for list elements and dictionary values. A null cell leaves
// *out as it is, except readCell, which stores the null cell.
void readText(Decoder& d, Cell c, std::string* out);
void readBool(Decoder& d, Cell c, bool* out);
void readInt64(Decoder& d, Cell c, std::int64_t* out);  // a number with no fraction, in range
void readDouble(Decoder& d, Cell c, double* out);       // a number within the range of a double
void readCell(Decoder& d, Cell c, Cell* out);           // any value, kept as a view

// An array as a list (null: missing). read(Decoder&, Cell, T*) reads one element.
template <class T, class Read>
void readList(Decoder& d, Cell c, std::optional<std::vector<T>>* out, Read read) {
  if (c.isNull()) {
    out->reset();
    return;
  }
  if (c.kind() != Kind::array) return d.wrongKind(c, "array");
  std::vector<T>& items = out->emplace();
  items.reserve(c.size());
  for (Cell element : c.elements()) {
    T item{};
    read(d, element, &item);
    items.push_back(std::move(item));
  }
}

// An object as a dictionary (null: missing); members are added to a dictionary already
// there, a later member of the same name replacing an earlier one.
template <class T, class Read>
void readDictionary(Decoder& d, Cell c, std::optional<std::map<std::string, T>>* out, Read read) {
  if (c.isNull()) {
    out->reset();
    return;
  }
  if (c.kind() != Kind::object) return d.wrongKind(c, "object");
  if (!*out) out->emplace();
  for (Member m : c.members()) {
    T item{};
    read(d, m.value, &item);
    (**out)[std::string(m.name)] = std::move(item);
  }
}

// The members of one object, bound to a record's field names. An object that is null binds
// nothing; anything else but an object fails with the record's type name.
class Fields {
 public:
  Fields(Decoder& d, Cell object, std::span<const std::string_view> names, std::string_view type);

  void text(std::string_view name, std::string* out) { each(name, out, readText); }
  void boolean(std::string_view name, bool* out) { each(name, out, readBool); }
  void int64(std::string_view name, std::int64_t* out) { each(name, out, readInt64); }
  void floating(std::string_view name, double* out) { each(name, out, readDouble); }
  // The member's value as a view; stays the absent cell when there is no such member.
  void cell(std::string_view name, Cell* out) { each(name, out, readCell); }

  template <class T, class Read>
  void list(std::string_view name, std::optional<std::vector<T>>* out, Read read) {
    each(name, out,
         [&](Decoder& d, Cell c, std::optional<std::vector<T>>* o) { readList(d, c, o, read); });
  }
  template <class T, class Read>
  void dictionary(std::string_view name, std::optional<std::map<std::string, T>>* out, Read read) {
    each(name, out, [&](Decoder& d, Cell c, std::optional<std::map<std::string, T>>* o) {
      readDictionary(d, c, o, read);
    });
  }
  // A nested record: read(Decoder&, Cell, T*), typically one that uses Fields itself.
  template <class T, class Read>
  void record(std::string_view name, T* out, Read read) {
    each(name, out, read);
  }

 private:
  std::size_t field(std::string_view name) const;

  template <class Out, class Read>
  void each(std::string_view name, Out* out, Read read) {
    std::size_t f = field(name);
    for (const auto& [target, value] : bound_) {
      if (target != f) continue;
      d_.path_.push_back(names_[f]);
      read(d_, value, out);
      d_.path_.pop_back();
    }
  }

  Decoder& d_;
  std::span<const std::string_view> names_;
  std::vector<std::pair<std::size_t, Cell>> bound_;  // field index, member value; in order
};

// Reads root onto *out with read(Decoder&, Cell, T*); false with *err on failure.
template <class T, class Read>
bool read(Cell root, T* out, Read reader, std::string* err) {
  Decoder d;
  reader(d, root, out);
  if (!d.ok()) {
    *err = d.error();
    return false;
  }
  return true;
}

}  // namespace korq::json
