#include "config/config.h"

#include <fmt/format.h>
#include <toml++/toml.h>

#include <type_traits>
#include <variant>

#include "build_info.h"
#include "config/duration.h"
#include "util/ascii.h"
#include "util/large_stack.h"
#include "util/run_command.h"
#include "util/utf8.h"
#include "util/visible.h"

namespace korq {

Workspace::Workspace() : host(build::defaultServiceHost) {}

Workspace Workspace::blank() {
  Workspace w;
  w.wsid.clear();
  w.token.clear();
  w.desc.clear();
  w.https = false;
  w.host.clear();
  return w;
}

Config defaultConfig() { return Config{}; }

void deriveBaseURLs(Config& cfg) {
  for (auto& ws : cfg.workspaces) ws.baseURL = (ws.https ? "https://" : "http://") + ws.host;
}

namespace {

// A key the file has always had but no record keeps: a value of another type than text is
// still a fault, and -init writes it empty.
struct UnusedText {};

// A text that must be one of a few names, in any letter case; kept in lower case.
template <class Record>
struct OneOf {
  std::string Record::*field;
  const std::string_view* names;
  std::size_t count;
};

// The configuration keys of one record, in the order the -init text writes them: the one
// table that both the decoder and the writer go through. (The "api_options" table and the
// "workspace" array of tables hold the records; the code below handles those two.)
template <class Record>
struct Key {
  // A duration is a text in the file ("30s"), parsed by the decoder; it may not be negative.
  using Field = std::variant<std::string Record::*, std::int64_t Record::*, bool Record::*,
                             std::chrono::nanoseconds Record::*, UnusedText, OneOf<Record>>;
  enum class Write { always, unlessEmpty, unlessFalse, never };  // when -init writes the key

  std::string_view name;
  Field field;
  Write write = Write::always;
};

constexpr Key<Config> kConfigKeys[] = {
    {"timeout", &Config::timeout},
    {"max_history", &Config::maxHistory},
    {"log", &Config::logFile},
    {"log_level", &Config::logLevel},
    {"output", OneOf<Config>{&Config::output, kOutputNames, std::size(kOutputNames)},
     Key<Config>::Write::never},
    {"pager", &Config::pager, Key<Config>::Write::never},
    {"history_suggest", &Config::historySuggest, Key<Config>::Write::never},
};
constexpr Key<APIOption> kAPIOptionKeys[] = {
    {"max_duration", &APIOption::maxDuration, Key<APIOption>::Write::unlessEmpty},
    {"max_point", &APIOption::maxPoint},
    {"query", UnusedText{}},  // once the query being sent; each request carries its own now
    {"disable_multiple_field", &APIOption::disableMultipleField,
     Key<APIOption>::Write::unlessFalse},
};
constexpr Key<Workspace> kWorkspaceKeys[] = {
    {"workspace", &Workspace::wsid},
    {"token", &Workspace::token},
    {"desc", &Workspace::desc},
    {"https", &Workspace::https},
    {"host", &Workspace::host},
    {"token_cmd", &Workspace::tokenCmd, Key<Workspace>::Write::never},
};
constexpr std::string_view kAPIOptionsTable = "api_options";
constexpr std::string_view kWorkspaceArray = "workspace";

// The value for key in tbl: the exact key if present, else one that differs only in case.
const toml::node* findKey(const toml::table& tbl, std::string_view key) {
  if (const toml::node* n = tbl.get(key)) return n;
  for (const auto& [k, v] : tbl) {
    if (ascii::equalFold(k.str(), key)) return &v;
  }
  return nullptr;
}

std::string typeName(const toml::node& n) {
  switch (n.type()) {
    case toml::node_type::string:
      return "string";
    case toml::node_type::integer:
      return "integer";
    case toml::node_type::floating_point:
      return "float";
    case toml::node_type::boolean:
      return "boolean";
    case toml::node_type::date:
      return "date";
    case toml::node_type::time:
      return "time";
    case toml::node_type::date_time:
      return "datetime";
    case toml::node_type::array:
      return "array";
    case toml::node_type::table:
      return "table";
    default:
      return "none";
  }
}

struct Decoder {
  std::optional<std::string> fault;

  void mismatch(const toml::node& n, std::string_view key, std::string_view want) {
    if (fault) return;
    fault = fmt::format(
        "toml: line {} (last key \"{}\"): incompatible types: TOML value has type {}; "
        "destination has type {}",
        n.source().begin.line, key, typeName(n), want);
  }

  // A key holding a duration text; the parser's own failure text, or a negative value, fails.
  void duration(const toml::table& tbl, std::string_view key, std::chrono::nanoseconds& out) {
    std::optional<std::string> text;
    scalar(tbl, key, text, "string");
    if (!text || fault) return;
    auto d = parseDuration(*text);
    if (!d) {
      fault = d.error();
    } else if (d->count() < 0) {
      fault = fmt::format("{} {} is negative: a time limit is 0 (none) or more", key,
                          quoteDurationText(*text));
    } else {
      out = *d;
    }
  }

  // A key holding one of a few names.
  template <class Record>
  void oneOf(const toml::table& tbl, std::string_view key, const OneOf<Record>& choice,
             Record& r) {
    std::optional<std::string> text;
    scalar(tbl, key, text, "string");
    if (!text || fault) return;
    std::string list;
    for (std::size_t i = 0; i < choice.count; ++i) {
      if (ascii::equalFold(*text, choice.names[i])) {
        r.*choice.field = std::string(choice.names[i]);
        return;
      }
      list += std::string(i == 0 ? "" : i + 1 == choice.count ? " or " : ", ") +
              std::string(choice.names[i]);
    }
    fault = fmt::format("{} \"{}\" is not one of {}", key, visible(*text), list);
  }

  // A key holding a text, an integer or a boolean; absent keys leave out as it is.
  template <class T>
  void scalar(const toml::table& tbl, std::string_view key, T& out, std::string_view want) {
    const toml::node* n = findKey(tbl, key);
    if (!n || fault) return;
    if (auto v = n->as<T>())
      out = v->get();
    else
      mismatch(*n, key, want);
  }
  void scalar(const toml::table& tbl, std::string_view key, std::optional<std::string>& out,
              std::string_view want) {
    const toml::node* n = findKey(tbl, key);
    if (!n || fault) return;
    if (auto v = n->as<std::string>())
      out = v->get();
    else
      mismatch(*n, key, want);
  }
  // Every key of the table onto its field of the record.
  template <class Record, std::size_t N>
  void keys(const toml::table& tbl, const Key<Record> (&table)[N], Record& r) {
    for (const Key<Record>& k : table) {
      std::visit(
          [&](auto member) {
            if constexpr (std::is_same_v<decltype(member), UnusedText>) {
              std::string ignored;
              scalar(tbl, k.name, ignored, "string");
            } else if constexpr (std::is_same_v<decltype(member), OneOf<Record>>) {
              oneOf(tbl, k.name, member, r);
            } else {
              using T = std::remove_reference_t<decltype(r.*member)>;
              if constexpr (std::is_same_v<T, std::string>) {
                scalar(tbl, k.name, r.*member, "string");
              } else if constexpr (std::is_same_v<T, std::int64_t>) {
                scalar(tbl, k.name, r.*member, "int64");
              } else if constexpr (std::is_same_v<T, std::chrono::nanoseconds>) {
                duration(tbl, k.name, r.*member);
              } else {
                scalar(tbl, k.name, r.*member, "bool");
              }
            }
          },
          k.field);
    }
  }

  void workspaces(const toml::node& n, std::vector<Workspace>& list) {
    const toml::array* arr = n.as_array();
    if (!arr) return mismatch(n, kWorkspaceArray, "array of tables");
    for (const auto& e : *arr) {
      if (!e.is_table()) return mismatch(e, kWorkspaceArray, "table");
    }
    if (arr->size() == 1 && list.size() == 1) {
      keys(*(*arr)[0].as_table(), kWorkspaceKeys, list.front());
      return;
    }
    std::vector<Workspace> fresh;
    fresh.reserve(arr->size());
    for (const auto& e : *arr) {
      fresh.push_back(Workspace::blank());
      keys(*e.as_table(), kWorkspaceKeys, fresh.back());
    }
    if (!fault) list = std::move(fresh);
  }

  void config(const toml::table& tbl, Config& cfg) {
    keys(tbl, kConfigKeys, cfg);
    if (const toml::node* n = findKey(tbl, kAPIOptionsTable); n && !fault) {
      if (auto t = n->as_table())
        keys(*t, kAPIOptionKeys, cfg.apiOptions);
      else
        mismatch(*n, kAPIOptionsTable, "table");
    }
    if (const toml::node* n = findKey(tbl, kWorkspaceArray); n && !fault) workspaces(*n, cfg.workspaces);
  }
};

}  // namespace

namespace {

// The TOML library recurses once per part of a dotted key while parsing and once per level
// of nested tables while freeing them. A pass over the text before parsing bounds the parts
// of every key, and the parse runs on a stack with room for the deepest nesting left: 256
// levels of inline tables (the library's own bound) of kMaxKeyParts parts each.
constexpr std::size_t kParseStack = std::size_t(64) << 20;

std::string positionText(std::string_view text, std::size_t at) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if (!utf8::isContinuation(text[i])) {
      ++column;
    }
  }
  return fmt::format("toml: line {}, column {}: ", line, column);
}

// Index just past the string that starts at i with the quote q (one or three of them).
std::size_t skipString(std::string_view text, std::size_t i) {
  const char q = text[i];
  const bool basic = q == '"';
  const bool multi = text.substr(i, 3) == std::string_view(q == '"' ? "\"\"\"" : "'''");
  i += multi ? 3 : 1;
  while (i < text.size()) {
    const char c = text[i];
    if (basic && c == '\\') {
      i += 2;
      continue;
    }
    if (!multi && c == '\n') return i;  // unterminated: the parser says so
    if (c != q) {
      ++i;
      continue;
    }
    if (!multi) return i + 1;
    if (text.substr(i, 3) == std::string_view(q == '"' ? "\"\"\"" : "'''")) {
      i += 3;
      // Up to two more quotes belong to the text: the last three close it.
      for (int extra = 0; extra < 2 && i < text.size() && text[i] == q; ++extra) ++i;
      return i;
    }
    ++i;
  }
  return i;
}

// Refuses what no configuration holds and what could exhaust the parser's stack.
Status prescan(std::string_view text) {
  int dots = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '#':
        while (i < text.size() && text[i] != '\n') ++i;
        continue;
      case '"':
      case '\'':
        i = skipString(text, i);
        continue;
      case '.':
        if (++dots >= kMaxKeyParts) {
          return fail(positionText(text, i) +
                      fmt::format("a key or table name of more than {} parts", kMaxKeyParts));
        }
        break;
      case '=':
      case '\n':
      case '[':
      case ']':
      case '{':
      case '}':
      case ',':
        dots = 0;
        break;
      default:
        if (c >= 0x80) {
          return fail(positionText(text, i) +
                      "a character other than ASCII outside a string or a comment");
        }
    }
    ++i;
  }
  return {};
}

}  // namespace

std::string maskedURL(std::string_view url) {
  const std::size_t scheme = url.find("://");
  const std::size_t from = scheme == std::string_view::npos ? 0 : scheme + 3;
  const std::size_t authorityEnd = std::min(url.find_first_of("/?#", from), url.size());
  const std::size_t at = url.rfind('@', authorityEnd);
  if (at == std::string_view::npos || at < from) return std::string(url);
  const std::size_t colon = url.find(':', from);
  if (colon == std::string_view::npos || colon > at) return std::string(url);
  return std::string(url.substr(0, colon + 1)) + "***" + std::string(url.substr(at));
}

namespace {

// Whether text holds a control character: C0, DEL, or C1 (U+0080 to U+009F in UTF-8).
bool holdsControl(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7F) return true;
    if (b == 0xC2 && i + 1 < text.size() &&
        (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
      return true;
    }
  }
  return false;
}

// The fields that go on the wire and into messages take no control character. The token's
// value is never shown, not even in this message.
Status checkWorkspaces(const Config& cfg) {
  for (std::size_t i = 0; i < cfg.workspaces.size(); ++i) {
    const Workspace& w = cfg.workspaces[i];
    const std::pair<const char*, const std::string*> fields[] = {
        {"host", &w.host}, {"workspace", &w.wsid}, {"token", &w.token}};
    for (const auto& [key, value] : fields) {
      if (!holdsControl(*value)) continue;
      std::string shown =
          std::string(key) == "token" ? "" : " (\"" + visible(maskedURL(*value)) + "\")";
      return fail(
          fmt::format("workspace {}: {} holds a control character{}: not used", i + 1, key, shown));
    }
  }
  return {};
}

}  // namespace

Status resolveToken(Config& cfg, std::size_t index, const char* envToken) {
  Workspace& w = cfg.workspaces.at(index);
  if (w.tokenResolved) return {};
  const std::string name = "workspace \"" + visible(w.desc) + "\"";
  if (!w.tokenCmd.empty()) {
    auto ran = runShellCommand(w.tokenCmd, 64 << 10, 4 << 10);
    if (!ran) return fail(name + ": token_cmd could not start: " + ran.error());
    if (ran->status != 0) {
      std::string err = ran->err;
      while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
      return fail(fmt::format("{}: token_cmd failed with status {}{}{}", name, ran->status,
                              err.empty() ? "" : ": ", visible(err)));
    }
    std::string token = ran->out.substr(0, ran->out.find('\n'));
    if (!token.empty() && token.back() == '\r') token.pop_back();
    if (token.empty()) return fail(name + ": token_cmd printed no token");
    if (holdsControl(token)) {
      return fail(name + ": token_cmd printed a token with a control character");
    }
    w.token = std::move(token);
  } else if (index == 0 && envToken && *envToken) {
    if (holdsControl(envToken)) {
      return fail(name + ": KORQ_TOKEN holds a control character");
    }
    w.token = envToken;
  }
  w.tokenResolved = true;
  return {};
}

Status decodeConfig(std::string_view text, Config& cfg) {
  if (text.size() > kMaxConfigBytes) {
    return fail(fmt::format("toml: the configuration is larger than {} MiB", kMaxConfigBytes >> 20));
  }
  if (auto scan = prescan(text); !scan) return scan;
  // Decode onto a copy so that a failure leaves cfg as it was.
  Config out = cfg;
  std::optional<std::string> fault;
  runOnLargeStack(kParseStack, [&] {
    toml::table tbl;  // freed on this stack too
    try {
      tbl = toml::parse(text);
    } catch (const toml::parse_error& e) {
      fault = fmt::format("toml: line {}, column {}: {}", e.source().begin.line,
                          e.source().begin.column, e.description());
      return;
    }
    Decoder d;
    d.config(tbl, out);
    fault = d.fault;
  });
  if (fault) return fail(std::move(*fault));
  if (auto clean = checkWorkspaces(out); !clean) return clean;
  cfg = std::move(out);
  return {};
}

namespace {

// A TOML basic string. Control characters (U+0000 to U+001F and U+007F) may not appear raw
// in one: the usual short escapes where TOML has one, \uXXXX for the others.
std::string quoteText(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{:04X}", static_cast<unsigned char>(c));
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

// Appends "INDENT KEY = VALUE" lines for the keys of table that -init writes.
template <class Record, std::size_t N>
void appendKeys(std::string& out, std::string_view indent, const Key<Record> (&table)[N],
                const Record& r) {
  for (const Key<Record>& k : table) {
    if (k.write == Key<Record>::Write::never) continue;
    std::visit(
        [&](auto member) {
          if constexpr (std::is_same_v<decltype(member), UnusedText>) {
            out += fmt::format("{}{} = \"\"\n", indent, k.name);
          } else if constexpr (std::is_same_v<decltype(member), OneOf<Record>>) {
            out += fmt::format("{}{} = {}\n", indent, k.name, quoteText(r.*member.field));
          } else {
            const auto& v = r.*member;
            using T = std::remove_cvref_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) {
              if (k.write == Key<Record>::Write::unlessEmpty && v.empty()) return;
              out += fmt::format("{}{} = {}\n", indent, k.name, quoteText(v));
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
              out += fmt::format("{}{} = {}\n", indent, k.name, v);
            } else if constexpr (std::is_same_v<T, std::chrono::nanoseconds>) {
              out += fmt::format("{}{} = {}\n", indent, k.name, quoteText(formatDuration(v)));
            } else {
              if (k.write == Key<Record>::Write::unlessFalse && !v) return;
              out += fmt::format("{}{} = {}\n", indent, k.name, v ? "true" : "false");
            }
          }
        },
        k.field);
  }
}

}  // namespace

std::string encodeConfigText(const Config& cfg) {
  std::string out;
  appendKeys(out, "", kConfigKeys, cfg);
  out += fmt::format("\n[{}]\n", kAPIOptionsTable);
  appendKeys(out, "  ", kAPIOptionKeys, cfg.apiOptions);
  for (const Workspace& w : cfg.workspaces) {
    out += fmt::format("\n[[{}]]\n", kWorkspaceArray);
    appendKeys(out, "  ", kWorkspaceKeys, w);
  }
  return out;
}

}  // namespace korq
