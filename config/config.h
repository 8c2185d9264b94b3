#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korq {

// The query options sent with every query ("api_options" in the file). The query text itself
// goes with each request; the file's "query" key is read for its type only (config.cpp).
struct APIOption {
  std::string MaxDuration = "168h";   // "max_duration", left out of the init text when empty
  std::int64_t MaxPoint = 1000;       // "max_point"
  bool DisableMultipleField = false;  // "disable_multiple_field", left out when false
};

// One entry of the "workspace" array of tables.
struct Workspace {
  std::string Wsid = "required";      // "workspace"
  std::string Token = "required";     // "token": a secret, never shown or logged in the clear
  std::string Desc = "我的工作空间";  // "desc": the name in the prompt and workspace commands
  bool HTTPS = true;                  // "https"
  std::string Host;                   // "host"; defaults to the build's service host
  std::string baseURL;                // scheme + Host, derived by the load

  Workspace();
  // A workspace with every field empty: what an entry of a list of two or more starts from.
  static Workspace blank();
};

struct Config {
  std::string Timeout = "30s";              // "timeout", a duration text
  std::chrono::nanoseconds timeout{0};      // Timeout parsed by the load
  std::int64_t MaxHistory = 100;            // "max_history"
  std::string Log;                          // "log"; empty: ~/.korq/korq.log
  std::string LogLevel = "INFO";            // "log_level"
  APIOption APIOptions;                     // "api_options"
  std::vector<Workspace> WSs{Workspace{}};  // "workspace"

  // The current workspace; null until the load picks the first one. WSs never changes
  // after the load, so the index stays valid.
  Workspace* curWS() { return cur_ ? &WSs[*cur_] : nullptr; }
  const Workspace* curWS() const { return cur_ ? &WSs[*cur_] : nullptr; }
  void setCurWS(std::size_t index) { cur_ = index; }

 private:
  std::optional<std::size_t> cur_;
};

// The built-in defaults.
Config defaultConfig();

// The largest configuration text that is read; a configuration is a few KB.
inline constexpr std::size_t kMaxConfigBytes = std::size_t(1) << 20;
// The most parts of one dotted key or table name ("a.b.c" has three).
inline constexpr int kMaxKeyParts = 64;

// Decodes TOML text onto cfg in place: keys matched exactly first, then ignoring letter
// case; unknown keys ignored; one workspace entry merges onto the default workspace, two or
// more replace the list with blank-based entries, an empty array empties it. Returns the
// failure text (syntax error or a value of the wrong type, with its line), or nothing.
// Any text is safe to give: one longer than kMaxConfigBytes, with a key of more than
// kMaxKeyParts parts, or with a character other than ASCII outside strings and comments
// (never valid TOML) is refused before parsing, and the parser runs on a large stack.
std::optional<std::string> decodeConfig(std::string_view text, Config& cfg);

// Sets every workspace's baseURL from HTTPS and Host (Host taken unchanged).
void deriveBaseURLs(Config& cfg);

// The TOML text that -init writes for cfg: plain keys, then [api_options], then one
// [[workspace]] per workspace; every line ends with a line feed. Texts escape every control
// character as TOML requires, so whatever the records hold reads back the same.
std::string encodeConfigText(const Config& cfg);

}  // namespace korq
