/*
 * Checks level names, local times, shortened caller paths and complete log lines against exact
 * expected text. Entries are built by hand with a fixed time, and TZ is set before any time is
 * formatted, because the output is in local time and would otherwise differ from machine to
 * machine. The last two tests run appendLine in both layouts, first over the combinations of
 * options and optional fields, then over text full of control characters.
 */
#include "logger/layout.h"

#include <gtest/gtest.h>

#include "logger/test_support.h"

namespace korq::log {
namespace {

using test::ScopedEnv;
using test::utc;

TEST(LogLevels, NamesAndMinimumLevelText) {
  const std::pair<Level, std::string_view> names[] = {
      {Level::debug, "DEBUG"}, {Level::info, "INFO"},     {Level::warn, "WARN"},
      {Level::error, "ERROR"}, {Level::dpanic, "DPANIC"}, {Level::panic, "PANIC"},
      {Level::fatal, "FATAL"},
  };
  for (const auto& [lv, name] : names) EXPECT_EQ(levelName(lv), name);

  // Every level name in any letter case; anything else means info.
  const std::pair<std::string_view, Level> levels[] = {
      {"DEBUG", Level::debug}, {"debug", Level::debug},   {"INFO", Level::info},
      {"Info", Level::info},   {"iNFO", Level::info},     {"warn", Level::warn},
      {"Error", Level::error}, {"dpanic", Level::dpanic}, {"PANIC", Level::panic},
      {"fatal", Level::fatal},
  };
  for (const auto& [text, lv] : levels) {
    EXPECT_EQ(parseLevel(text), lv) << text;
    EXPECT_TRUE(isLevelName(text)) << text;
  }
  // Near misses: empty, a leading space, one letter too many or too few, and words that other
  // loggers use. parseLevel returns info for them just as for the real name, so only isLevelName
  // can tell the difference.
  for (std::string_view text : {"", " info", "infos", "inf", "warning", "trace"}) {
    EXPECT_EQ(parseLevel(text), Level::info) << '"' << text << '"';
    EXPECT_FALSE(isLevelName(text)) << '"' << text << '"';
  }
}

TEST(LogTime, LocalTimeWithOffset) {
  // The same instant is shown in three zones. POSIX TZ strings count hours west of Greenwich as
  // positive, so CST-8 is printed as +0800, and NST+3:30 as -0330, which also moves the date back
  // to the 24th.
  const TimePoint t = utc(2021, 4, 25, 2, 28, 14, 123);
  const std::pair<const char*, std::string> cases[] = {
      {"UTC0", "2021-04-25T02:28:14.123Z"},
      {"CST-8", "2021-04-25T10:28:14.123+0800"},
      {"NST+3:30", "2021-04-24T22:58:14.123-0330"},
  };
  for (const auto& [tz, want] : cases) {
    ScopedEnv env("TZ", tz);
    EXPECT_EQ(formatTime(t), want) << tz;
  }
  ScopedEnv env("TZ", "UTC0");
  // A value of 7 milliseconds must be padded to 007.
  EXPECT_EQ(formatTime(utc(1999, 12, 31, 23, 59, 59, 7)), "1999-12-31T23:59:59.007Z");
  // 999 microseconds are cut to 0 milliseconds, not rounded up to 1.
  EXPECT_EQ(formatTime(utc(2000, 1, 1, 0, 0, 0) + std::chrono::microseconds(999)),
            "2000-01-01T00:00:00.000Z");
}

// With one folder or none there is nothing to remove and the path comes back unchanged, including
// the leading slash of "/load.cpp". Backslashes separate folders too, and are kept as they are.
TEST(LogCaller, ShortPathKeepsLastFolderAndFile) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/src/korq/config/load.cpp", "config/load.cpp"},
      {"config/load.cpp", "config/load.cpp"},
      {"load.cpp", "load.cpp"},
      {"/load.cpp", "/load.cpp"},
      {"C:\\src\\config\\load.cpp", "config\\load.cpp"},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(shortCallerPath(path), want) << path;
}

TEST(LogLayout, LinesByteForByte) {
  ScopedEnv env("TZ", "UTC0");
  Entry e;
  e.level = Level::info;
  e.time = utc(2021, 4, 25, 10, 28, 14, 123);
  e.file = "/src/korq/config/load.cpp";
  e.line = 42;
  e.message = "loaded \"cfg\"";

  struct Case {
    Layout layout;
    std::string_view name, context;
    Level level;
    std::string want;
  };
  // The values are console, shortCaller and coloured, in the order Layout declares them.
  const Layout console{true, false, false}, consoleShort{true, true, false},
      consoleColour{true, true, true};
  const Layout json{false, false, false}, jsonShortColour{false, true, true};
  const Case cases[] = {
      {console, "korqcli", "", Level::info,
       "2021-04-25T10:28:14.123Z\tINFO\tkorqcli\t/src/korq/config/load.cpp:42\tloaded \"cfg\"\n"},
      {consoleShort, "", "", Level::warn,
       "2021-04-25T10:28:14.123Z\tWARN\tconfig/load.cpp:42\tloaded \"cfg\"\n"},
      {consoleShort, "main", R"("n":1,"s":"x")", Level::error,
       "2021-04-25T10:28:14.123Z\tERROR\tmain\tconfig/load.cpp:42\tloaded "
       "\"cfg\"\t{\"n\":1,\"s\":\"x\"}\n"},
      {consoleColour, "a.b", "", Level::debug,
       "2021-04-25T10:28:14.123Z\t\x1b[35mDEBUG\x1b[0m\ta.b\tconfig/load.cpp:42\tloaded \"cfg\"\n"},
      {consoleColour, "a", "", Level::info,
       "2021-04-25T10:28:14.123Z\t\x1b[34mINFO\x1b[0m\ta\tconfig/load.cpp:42\tloaded \"cfg\"\n"},
      {consoleColour, "a", "", Level::warn,
       "2021-04-25T10:28:14.123Z\t\x1b[33mWARN\x1b[0m\ta\tconfig/load.cpp:42\tloaded \"cfg\"\n"},
      {consoleColour, "a", "", Level::dpanic,
       "2021-04-25T10:28:14.123Z\t\x1b[31mDPANIC\x1b[0m\ta\tconfig/load.cpp:42\tloaded \"cfg\"\n"},
      {consoleColour, "a", "", Level::fatal,
       "2021-04-25T10:28:14.123Z\t\x1b[31mFATAL\x1b[0m\ta\tconfig/load.cpp:42\tloaded \"cfg\"\n"},
      {json, "korqcli", "", Level::info,
       R"({"LEV":"INFO","TS":"2021-04-25T10:28:14.123Z","MOD":"korqcli","POS":"/src/korq/config/load.cpp:42","MSG":"loaded \"cfg\""})"
       "\n"},
      {json, "", R"("n":1,"ok":true)", Level::panic,
       R"({"LEV":"PANIC","TS":"2021-04-25T10:28:14.123Z","POS":"/src/korq/config/load.cpp:42","MSG":"loaded \"cfg\"","n":1,"ok":true})"
       "\n"},
      {jsonShortColour, "m", "", Level::error,
       R"({"LEV":"\u001b[31mERROR\u001b[0m","TS":"2021-04-25T10:28:14.123Z","MOD":"m","POS":"config/load.cpp:42","MSG":"loaded \"cfg\""})"
       "\n"},
  };
  for (const auto& c : cases) {
    // Works on a copy, so time, caller position and message stay the same for every case and only
    // level, name and context vary.
    Entry x = e;
    x.level = c.level;
    x.name = c.name;
    x.context = c.context;
    std::string out;
    appendLine(out, c.layout, x);
    EXPECT_EQ(out, c.want);
  }
}

// Names, messages and context are escaped in either layout: a message quoting a reply body
// stays one line and carries no escape sequence.
TEST(LogLayout, EscapesNameMessageAndContext) {
  ScopedEnv env("TZ", "UTC0");
  struct Case {
    Layout layout;
    std::string_view name, message, context;
    std::string want;
  };
  const Layout json{}, console{true, false, false};
  // The console message imitates a second log line: CR, LF and tabs come before a made-up time and
  // level. The expected text shows them as \r, \n and \t within a single line. Escape and bell
  // characters become \x1b and \a, while plain quotes stay untouched, unlike in JSON.
  const Case cases[] = {
      {json, "we\"ird", "line1\nline2\t\\", "",
       R"({"LEV":"DEBUG","TS":"2021-04-25T10:28:14.005Z","MOD":"we\"ird","POS":"x/y.cpp:7","MSG":"line1\nline2\t\\"})"
       "\n"},
      {console, "korqcli",
       "body: {\n\t\"a\": \"\x1b]0;t\x07\"}\r\n2021-04-25T00:00:00Z\tFATAL\tforged",
       "\"k\":\"\x1b[2J\"",
       "2021-04-25T10:28:14.005Z\tDEBUG\tkorqcli\tx/y.cpp:7\tbody: {\\n\\t\"a\": "
       "\"\\x1b]0;t\\a\"}\\r\\n2021-04-25T00:00:00Z\\tFATAL\\tforged\t{\"k\":\"\\x1b[2J\"}\n"},
  };
  for (const auto& c : cases) {
    // The level is left at its default, which is why both expected lines say DEBUG.
    Entry e;
    e.time = utc(2021, 4, 25, 10, 28, 14, 5);
    e.name = c.name;
    e.file = "x/y.cpp";
    e.line = 7;
    e.message = c.message;
    e.context = c.context;
    std::string out;
    appendLine(out, c.layout, e);
    EXPECT_EQ(out, c.want) << c.name;
  }
}

}  // namespace
}  // namespace korq::log
