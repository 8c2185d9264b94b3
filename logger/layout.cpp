#include "logger/layout.h"

#include <fmt/format.h>

#include <ctime>
#include <iterator>

#include "util/visible.h"

namespace korq::log {
namespace {

constexpr std::string_view kLevelNames[] = {"DEBUG",  "INFO",  "WARN", "ERROR",
                                            "DPANIC", "PANIC", "FATAL"};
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

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is not valid.
size_t utf8SequenceLength(std::string_view s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  size_t n;
  unsigned cp;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, cp = b0 & 0x1Fu;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3, cp = b0 & 0x0Fu;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, cp = b0 & 0x07u;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0u) != 0x80u) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3Fu);
  }
  if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0;
  }
  return n;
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
    const std::string_view name = kLevelNames[i];
    if (name.size() != text.size()) continue;
    bool same = true;
    for (size_t k = 0; k < name.size() && same; ++k) {
      char c = text[k];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      same = c == name[k];
    }
    if (same) return i;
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
  if (last == std::string_view::npos || last == 0) return path;
  const size_t before = path.find_last_of("/\\", last - 1);
  if (before == std::string_view::npos) return path;
  return path.substr(before + 1);
}

void appendJsonString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const size_t n = utf8SequenceLength(s, i);
      if (n == 0) {
        out += "\\ufffd";
        ++i;
      } else {
        out.append(s.substr(i, n));
        i += n;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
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
    out += ',';
    out += e.context;
  }
  out += "}\n";
}

}  // namespace korq::log
