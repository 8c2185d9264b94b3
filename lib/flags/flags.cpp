/*
 * Turns an argument list into writes through pointers registered beforehand. text() and boolean()
 * record a name and a target, parse() walks the arguments from left to right and stores each value
 * as soon as it is read, and usage() lists the same records. Flags must be registered before
 * parse(), and their targets must still be alive then. A failure leaves the values stored by
 * earlier arguments in place.
 */
#include "lib/flags/flags.h"

#include <algorithm>

namespace korq::flags {

void FlagSet::text(std::string name, std::string* target, std::string usage) {
  flags_.push_back({std::move(name), false, target, nullptr, std::move(usage)});
}

void FlagSet::boolean(std::string name, bool* target, std::string usage) {
  flags_.push_back({std::move(name), true, nullptr, target, std::move(usage)});
}

// The first match wins when a name is registered twice. The pointer leads into flags_, so it is
// good only until the next registration.
const FlagSet::Flag* FlagSet::find(std::string_view name) const {
  for (const auto& f : flags_) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

namespace {
// Matches whole spellings only, so "yes" and "tRUE" are refused; *out is then left as it was.
bool parseBool(std::string_view v, bool* out) {
  static constexpr std::string_view yes[] = {"1", "t", "T", "true", "TRUE", "True"};
  static constexpr std::string_view no[] = {"0", "f", "F", "false", "FALSE", "False"};
  if (std::find(std::begin(yes), std::end(yes), v) != std::end(yes)) {
    *out = true;
    return true;
  }
  if (std::find(std::begin(no), std::end(no), v) != std::end(no)) {
    *out = false;
    return true;
  }
  return false;
}
}  // namespace

Result<FlagSet::Outcome> FlagSet::parse(const std::vector<std::string>& args) {
  rest_.clear();
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;  // "" , "x" and "-" are not flags
    size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) {  // "--" ends the flags and is consumed
        ++i;
        break;
      }
    }
    std::string_view body = std::string_view(arg).substr(dashes);
    if (body.empty() || body[0] == '-' || body[0] == '=') {
      return fail("bad flag syntax: " + arg);
    }
    std::string_view name = body;
    std::string_view value;
    bool hasValue = false;
    // Only the first '=' splits: "run=a=b" gives "run" and "a=b". hasValue tells "-cfg=" (an empty
    // value) from "-cfg" (value in the next argument).
    if (auto eq = body.find('='); eq != std::string_view::npos) {
      name = body.substr(0, eq);
      value = body.substr(eq + 1);
      hasValue = true;
    }
    const Flag* f = find(name);
    if (!f) {
      // Reached only when the lookup failed, so a registered flag named "h" or "help" takes
      // precedence.
      if (name == "h" || name == "help") return Outcome::help;
      return fail("flag provided but not defined: -" + std::string(name));
    }
    if (f->isBool) {
      // A boolean does not look at the next argument: "-version false" sets true, and parsing then
      // stops at "false".
      bool v = true;
      if (hasValue && !parseBool(value, &v)) {
        return fail("invalid boolean value \"" + std::string(value) + "\" for -" +
                    std::string(name) + ": parse error");
      }
      *f->flag = v;
      continue;
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) {
        return fail("flag needs an argument: -" + std::string(name));
      }
      // The next argument is taken whatever it looks like, even "--"; advancing i keeps the loop
      // from reading it again as a flag.
      value = args[++i];
    }
    *f->text = std::string(value);
  }
  rest_.assign(args.begin() + static_cast<std::ptrdiff_t>(std::min(i, args.size())), args.end());
  return Outcome::ok;
}

std::string FlagSet::usage() const {
  // Sorting pointers leaves flags_ in registration order.
  std::vector<const Flag*> sorted;
  for (const auto& f : flags_) sorted.push_back(&f);
  std::sort(sorted.begin(), sorted.end(),
            [](const Flag* a, const Flag* b) { return a->name < b->name; });
  std::string out = "Usage of " + program_ + ":\n";
  for (const Flag* f : sorted) {
    std::string line = "  -" + f->name;
    line += f->isBool ? " bool" : " string";
    // Short names keep the usage on the same line, as flag listings usually do.
    line += line.size() <= 4 ? "\t" : "\n    \t";
    line += f->usage;
    out += line + "\n";
  }
  return out;
}

}  // namespace korq::flags
