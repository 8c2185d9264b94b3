#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace korq {

// The query options sent with every query ("api_options" in the file). The query text itself
// goes with each request; the file's "query" key is read for its type only (config.cpp).
struct APIOption {
  std::string maxDuration = "168h";   // "max_duration", left out of the init text when empty
  std::int64_t maxPoint = 1000;       // "max_point"
  bool disableMultipleField = false;  // "disable_multiple_field", left out when false
};

// One entry of the "workspace" array of tables.
struct Workspace {
  std::string wsid = "required";      // "workspace"
  std::string token = "required";     // "token": a secret, never shown or logged in the clear
  std::string desc = "我的工作空间";  // "desc": the name in the prompt and workspace commands
  bool https = true;                  // "https"
  std::string host;                   // "host"; defaults to the build's service host
  // "token_cmd": a command whose first output line is the token, so the token need not be
  // in the file; -init does not write it.
  std::string tokenCmd;
  std::string baseURL;                // scheme + host, derived by the load
  bool tokenResolved = false;         // resolveToken has given this workspace its token

  Workspace();
  // A workspace with every field empty: what an entry of a list of two or more starts from.
  static Workspace blank();
};

// The names the "output" key takes: the views a result can start in.
inline constexpr std::string_view kOutputNames[] = {"pretty", "table", "json",
                                                    "csv",    "tsv",   "ndjson"};

// Field names follow one rule: lowerCamelCase, whatever the record; the names a field has in
// the file are in the key tables of config.cpp, and nowhere else.
struct Config {
  // "timeout": the time limit of the token check and of each query; zero means none. The
  // file holds a duration text ("30s", "1m30s"), parsed and range-checked by the decoder.
  std::chrono::nanoseconds timeout = std::chrono::seconds(30);
  std::int64_t maxHistory = 100;                   // "max_history"
  std::string logFile;                             // "log"; empty: ~/.korq/korq.log
  std::string logLevel = "INFO";                   // "log_level"
  std::string output = "pretty";  // "output": one of kOutputNames, read in any letter case
  std::string pager;              // "pager": the pager's command; empty: $PAGER, else less
  bool historySuggest = true;     // "history_suggest": ghost text from the history
  APIOption apiOptions;                            // "api_options"
  std::vector<Workspace> workspaces{Workspace{}};  // "workspace"

  // The current workspace; null until start-up selects the first one. The workspace list
  // never changes after the load, so the index stays valid.
  Workspace* curWS() { return cur_ ? &workspaces[*cur_] : nullptr; }
  const Workspace* curWS() const { return cur_ ? &workspaces[*cur_] : nullptr; }
  void selectWorkspace(std::size_t index) { cur_ = index; }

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
// more replace the list with blank-based entries, an empty array empties it; "timeout" is
// parsed as a duration of 0 or more, "output" must be one of kOutputNames (kept in lower
// case). Fails with the text of a syntax error or a value of the wrong type (with its line),
// of a bad duration or of an unknown output, or naming a workspace whose host, workspace id
// or token holds a control character (which would reach a terminal, or cut the text where
// the network library reads it); cfg is then unchanged.
// Any text is safe to give: one longer than kMaxConfigBytes, with a key of more than
// kMaxKeyParts parts, or with a character other than ASCII outside strings and comments
// (never valid TOML) is refused before parsing, and the parser runs on a large stack.
Status decodeConfig(std::string_view text, Config& cfg);

// A URL as it is ever shown: a password in its userinfo replaced by "***"
// ("http://user:***@host"), the rest unchanged.
std::string maskedURL(std::string_view url);

// Sets every workspace's baseURL from HTTPS and Host (Host taken unchanged).
void deriveBaseURLs(Config& cfg);

// Gives workspace `index` its token from the first source that has one: its token_cmd (run
// once with /bin/sh -c; the first line it prints, without the line end), then envToken (the
// environment variable KORQ_TOKEN, null or empty when unset) for the first workspace only,
// then its token from the file. Fails naming the workspace when the command fails (its
// standard error shown, escaped), prints no token, or gives one with a control character;
// the token's value is never part of a message.
Status resolveToken(Config& cfg, std::size_t index, const char* envToken);

// The TOML text that -init writes for cfg: plain keys, then [api_options], then one
// [[workspace]] per workspace; every line ends with a line feed. "output" and "pager" are
// not written: the file -init writes stays the same whatever korq adds. Texts escape every control
// character as TOML requires, so whatever the records hold reads back the same.
std::string encodeConfigText(const Config& cfg);

}  // namespace korq
