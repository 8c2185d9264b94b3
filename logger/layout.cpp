/*
 * Turns a log entry into one line of text, either tab-separated for a console or a JSON object,
 * and converts between levels and their names. appendLine drives the work: it appends time, level,
 * caller and message in the order the layout asks for, using the small append functions for each
 * part. They all add to the end of the caller's string and never clear it, so a buffer can collect
 * several lines.
 */
#include "logger/layout.h"

#include <fmt/format.h>

#include <ctime>
#include <iterator>

#include "util/ascii.h"
#include "util/json_quote.h"
#include "util/visible.h"

namespace korq::log {
namespace {

// Indexed by the value of Level, as is the colour table below, so both must keep the order of the
// enum and gain an entry with each new level.
constexpr std::string_view kLevelNames[] = {"DEBUG",  "INFO",  "WARN", "ERROR",
                                            "DPANIC", "PANIC", "FATAL"};
// ANSI foreground colours: magenta, blue, yellow, then red from ERROR up.
constexpr std::string_view kLevelColours[] = {"35", "34", "33", "31", "31", "31", "31"};

void appendLevel(std::string& out, const Layout& layout, Level lv) {
  if (!layout.coloured) {
    out += levelName(lv);
    return;
  }
  out += "\x1b[";
  out += kLevelColours[static_cast<int>(lv)];
  out += 'm';
  out += levelName(lv);
  out += "\x1b[0m";
}

void appendCaller(std::string& out, const Layout& layout, const Entry& e) {
  out += layout.shortCaller ? shortCallerPath(e.file) : e.file;
  out += ':';
  fmt::format_to(std::back_inserter(out), "{}", e.line);
}

}  // namespace

std::string_view levelName(Level lv) {
  const int i = static_cast<int>(lv);
  if (i < 0 || i > static_cast<int>(Level::fatal)) return "UNKNOWN";
  return kLevelNames[i];
}

namespace {

// The level whose name text is, in any letter case; fatal + 1 for none.
int levelIndex(std::string_view text) {
  for (int i = 0; i <= static_cast<int>(Level::fatal); ++i) {
    if (ascii::equalFold(text, kLevelNames[i])) return i;
  }
  return static_cast<int>(Level::fatal) + 1;
}

}  // namespace

Level parseLevel(std::string_view text) {
  const int i = levelIndex(text);
  return i <= static_cast<int>(Level::fatal) ? static_cast<Level>(i) : Level::info;
}

bool isLevelName(std::string_view text) {
  return levelIndex(text) <= static_cast<int>(Level::fatal);
}

void appendTime(std::string& out, TimePoint t) {
  using namespace std::chrono;
  // Rounding down instead of towards zero keeps the milliseconds between 0 and 999 for times
  // before 1970 too.
  const auto secs = floor<seconds>(t);
  const auto ms = duration_cast<milliseconds>(t - secs).count();
  const std::time_t tt = system_clock::to_time_t(secs);
  std::tm tm{};
  localtime_r(&tt, &tm);
  fmt::format_to(std::back_inserter(out), "{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}.{:03d}",
                 tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                 ms);
  long off = tm.tm_gmtoff;
  if (off == 0) {
    out += 'Z';
    return;
  }
  // The sign is taken off first so that the divisions work on a positive number: -12600 seconds
  // give '-', then 3 hours and 30 minutes, written -0330.
  const char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  fmt::format_to(std::back_inserter(out), "{}{:02d}{:02d}", sign, off / 3600, off % 3600 / 60);
}

std::string formatTime(TimePoint t) {
  std::string s;
  appendTime(s, t);
  return s;
}

std::string_view shortCallerPath(std::string_view path) {
  const size_t last = path.find_last_of("/\\");
  // A separator at position 0 has no folder before it, and last - 1 would wrap round, so
  // "/load.cpp" comes back whole.
  if (last == std::string_view::npos || last == 0) return path;
  const size_t before = path.find_last_of("/\\", last - 1);
  if (before == std::string_view::npos) return path;
  return path.substr(before + 1);
}

void appendJsonString(std::string& out, std::string_view s) {
  appendJsonQuoted(out, s, JsonEscapes::required);
}

void appendLine(std::string& out, const Layout& layout, const Entry& e) {
  if (layout.console) {
    appendTime(out, e.time);
    out += '\t';
    appendLevel(out, layout, e.level);
    out += '\t';
    if (!e.name.empty()) {
      out += e.name;
      out += '\t';
    }
    appendCaller(out, layout, e);
    out += '\t';
    // One line per call, whatever the message quotes (a reply body at debug level): control
    // characters are escaped, so a line cannot be forged and a terminal showing the log is
    // driven by none of it.
    appendVisible(out, e.message);
    if (!e.context.empty()) {
      out += "\t{";
      appendVisible(out, e.context);
      out += '}';
    }
    out += '\n';
    return;
  }
  std::string scratch;
  out += "{\"LEV\":";
  appendLevel(scratch, layout, e.level);
  appendJsonString(out, scratch);
  out += ",\"TS\":";
  scratch.clear();
  appendTime(scratch, e.time);
  appendJsonString(out, scratch);
  if (!e.name.empty()) {
    out += ",\"MOD\":";
    appendJsonString(out, e.name);
  }
  out += ",\"POS\":";
  scratch.clear();
  appendCaller(scratch, layout, e);
  appendJsonString(out, scratch);
  out += ",\"MSG\":";
  appendJsonString(out, e.message);
  if (!e.context.empty()) {
    // The context already consists of JSON members, so quoting it would turn them into one string.
    out += ',';
    out += e.context;
  }
  out += "}\n";
}

}  // namespace korq::log
