#pragma once
#include <chrono>
#include <string>
#include <string_view>

namespace korq::log {

// Levels in increasing order of severity.
enum class Level : int { debug, info, warn, error, dpanic, panic, fatal };

// "DEBUG", "INFO", "WARN", "ERROR", "DPANIC", "PANIC" or "FATAL".
std::string_view levelName(Level lv);

// Minimum level from a level name: "debug", "info", "warn", "error", "dpanic", "panic" or
// "fatal", in any letter case. Any other text (the empty one too) gives info, the level
// between a log full of reply bodies and one that leaves out the failures.
Level parseLevel(std::string_view text);
// Whether text is one of the level names above, in any letter case.
bool isLevelName(std::string_view text);

// Flag bits given when a root logger is made.
inline constexpr int flagConsoleLayout = 1;    // console lines instead of JSON lines
inline constexpr int flagShortCaller = 2;      // caller as last folder + file name
inline constexpr int flagAlsoStdout = 4;       // also standard output; never rotating
inline constexpr int flagColouredLevels = 8;   // level names in ANSI colours
inline constexpr int flagReservedLogger = 16;  // global root gets "__reserved__"
inline constexpr int flagRotatingFile = 32;    // size-rotating file (without flagAlsoStdout)

using TimePoint = std::chrono::system_clock::time_point;

struct Layout {
  bool console = false;      // else JSON
  bool shortCaller = false;  // else the full path
  bool coloured = false;
};

// One log call, ready to be laid out.
struct Entry {
  Level level = Level::debug;
  TimePoint time;
  std::string_view name;  // empty: left out
  std::string_view file;  // the calling source file
  unsigned line = 0;
  std::string_view message;
  std::string_view context;  // JSON members `"k":v,"k2":v2` without braces; may be empty
};

// Appends one line, ending in LF:
//   console: TIME \t LEVEL \t [NAME \t] CALLER \t MESSAGE [\t {CONTEXT}]
//   JSON:    {"LEV":..,"TS":..,["MOD":..,]"POS":..,"MSG":..[,CONTEXT]}
void appendLine(std::string& out, const Layout& layout, const Entry& e);

// Local time as 2021-04-25T10:28:14.123+0800, or ending in Z when the offset is zero.
void appendTime(std::string& out, TimePoint t);
std::string formatTime(TimePoint t);

// The last folder and the file name of a path ("config/load.cpp"); the path itself when it
// has fewer than two parts.
std::string_view shortCallerPath(std::string_view path);

// Appends s as a quoted JSON string: quotes, backslashes and control characters escaped,
// invalid UTF-8 replaced by \ufffd.
void appendJsonString(std::string& out, std::string_view s);

}  // namespace korq::log
