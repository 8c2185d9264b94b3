#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace korq::flags {

// A small command-line flag parser: text and boolean flags, one or two leading dashes,
// "-name=value" or "-name value" for text flags, "-name", "-name=true" or "-name=false" for
// booleans; parsing stops at the first argument that is not a flag (or after "--").
// No Debian package has exactly these semantics, hence our own.
class FlagSet {
 public:
  explicit FlagSet(std::string program) : program_(std::move(program)) {}

  void text(std::string name, std::string* target, std::string usage);
  void boolean(std::string name, bool* target, std::string usage);

  enum class Outcome { ok, help };
  // Parses args (without the program name): ok, or help for -h/-help/--help. Fails with the
  // fault text of a wrong flag.
  Result<Outcome> parse(const std::vector<std::string>& args);

  // The usage listing: every flag in name order with its kind and usage text.
  std::string usage() const;

  // Arguments left after the flags (ignored by korq, kept for completeness).
  const std::vector<std::string>& rest() const { return rest_; }

 private:
  struct Flag {
    std::string name;
    bool isBool;
    std::string* text;
    bool* flag;
    std::string usage;
  };
  const Flag* find(std::string_view name) const;

  std::string program_;
  std::vector<Flag> flags_;
  std::vector<std::string> rest_;
};

}  // namespace korq::flags
