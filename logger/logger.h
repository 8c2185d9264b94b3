#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "logger/layout.h"
#include "logger/rotate.h"
#include "logger/sink.h"
#include "logger/value.h"
#include "util/result.h"
#include "util/source_location.h"

// The logging library: named loggers over one root (minimum level, layout, destinations).
//
// Our own rather than a Debian package: four needs decide it, and spdlog, the packaged
// candidate, meets none of them without custom formatters that would re-implement most of it.
// - Levels: seven (debug, info, warn, error, dpanic, panic, fatal); panic throws and fatal
//   ends the process after the line is written. spdlog's level set and names are fixed.
// - Layouts: two exact line formats, tab-separated console lines and JSON lines with short
//   member names, local time as 2021-04-25T10:28:14.123+0800 (layout.h); spdlog's %z
//   writes +08:00.
// - The printf dialect of the messages: %v for any value, %q quotes, a missing argument
//   gives %!d(MISSING) (value.h); fmt and printf both stop on these.
// - Time-stamped rotation: the file moves aside as NAME-2021-04-25T10-28-14.123.EXT when it
//   would pass its size, with limits on the number and age of the backups (rotate.h);
//   spdlog numbers its backups instead.
// fmt does the number and text formatting underneath.
namespace korq::log {

struct RootOptions {
  Level minLevel = Level::debug;
  Layout layout;
  Clock clock;  // empty: the library clock (see testing::setClock)
  // As given when the root was made; shown in debug dumps only.
  std::string levelText;
  int flags = 0;
};

// A root logger: minimum level, layout and destinations. Shared by every named logger made
// from it; lines to its destinations are written under one lock.
class RootLogger {
 public:
  RootLogger(RootOptions opts, std::vector<std::unique_ptr<Sink>> sinks);

  bool enabled(Level lv) const { return lv >= opts_.minLevel; }
  // Lays out and writes one line. Failures of a sink that reportsFailures() go to standard
  // error with the time; others are dropped.
  void write(Level lv, std::string_view name, std::string_view context, std::string_view message,
             const SourceLocation& loc) const;
  // Flushes every destination; the first failure, if any.
  Status sync() const;
  // A debug dump of the root with its type and field names.
  std::string debugDump() const;
  const RootOptions& options() const { return opts_; }

 private:
  RootOptions opts_;
  std::vector<std::unique_ptr<Sink>> sinks_;
  mutable std::mutex mu_;
};

// A root logger with a name and context pairs. Immutable, so it may be shared by callers on
// any thread.
class NamedLogger {
 public:
  NamedLogger(std::shared_ptr<const RootLogger> root, std::string name, std::string context);

  bool enabled(Level lv) const { return root_->enabled(lv); }
  // pairs: extra JSON members for this line only (may be empty).
  void write(Level lv, std::string_view message, std::string_view pairs,
             const SourceLocation& loc) const;

  const std::shared_ptr<const RootLogger>& root() const { return root_; }
  const std::string& name() const { return name_; }
  const std::string& context() const { return context_; }

 private:
  std::shared_ptr<const RootLogger> root_;
  std::string name_;
  std::string context_;
};

// A message or format text together with the position of the code that passed it.
struct MsgLoc {
  template <class S>
  requires std::is_convertible_v<const S&, std::string_view> MsgLoc(
      const S& s, SourceLocation l = SourceLocation::current())
      : text(s), loc(l) {}
  std::string_view text;
  SourceLocation loc;
};

// The first value of a plain log call together with the position of the calling code.
struct ValueLoc {
  template <class T>
  ValueLoc(const T& v, SourceLocation l = SourceLocation::current()) : arg(makeArg(v)), loc(l) {}
  Arg arg;
  SourceLocation loc;
};

// The logger callers keep: cheap to copy, usable from any thread. Calls below the root's
// minimum level do no formatting. A default-constructed Logger writes nothing (but panic
// still throws and fatal still ends the process).
//   plain     info(v1, v2, ...)         values joined; a space only between two non-texts
//   formatted infof("%s %d", a, b)      printf-style (see appendPrintf)
//   pairs     infow("msg", "k1", v1...)  message plus key/value context
class Logger {
 public:
  Logger() = default;
  explicit Logger(std::shared_ptr<const NamedLogger> named) : named_(std::move(named)) {}

  template <class... A>
  void debug(ValueLoc first, const A&... rest) const {
    plain(Level::debug, first, rest...);
  }
  template <class... A>
  void debugf(MsgLoc f, const A&... args) const {
    formatted(Level::debug, f, args...);
  }
  template <class... A>
  void debugw(MsgLoc m, const A&... kv) const {
    paired(Level::debug, m, kv...);
  }

  template <class... A>
  void info(ValueLoc first, const A&... rest) const {
    plain(Level::info, first, rest...);
  }
  template <class... A>
  void infof(MsgLoc f, const A&... args) const {
    formatted(Level::info, f, args...);
  }
  template <class... A>
  void infow(MsgLoc m, const A&... kv) const {
    paired(Level::info, m, kv...);
  }

  template <class... A>
  void warn(ValueLoc first, const A&... rest) const {
    plain(Level::warn, first, rest...);
  }
  template <class... A>
  void warnf(MsgLoc f, const A&... args) const {
    formatted(Level::warn, f, args...);
  }
  template <class... A>
  void warnw(MsgLoc m, const A&... kv) const {
    paired(Level::warn, m, kv...);
  }

  template <class... A>
  void error(ValueLoc first, const A&... rest) const {
    plain(Level::error, first, rest...);
  }
  template <class... A>
  void errorf(MsgLoc f, const A&... args) const {
    formatted(Level::error, f, args...);
  }
  template <class... A>
  void errorw(MsgLoc m, const A&... kv) const {
    paired(Level::error, m, kv...);
  }

  template <class... A>
  void dpanic(ValueLoc first, const A&... rest) const {
    plain(Level::dpanic, first, rest...);
  }
  template <class... A>
  void dpanicf(MsgLoc f, const A&... args) const {
    formatted(Level::dpanic, f, args...);
  }
  template <class... A>
  void dpanicw(MsgLoc m, const A&... kv) const {
    paired(Level::dpanic, m, kv...);
  }

  // Writes the line, then throws korq::Error with the message.
  template <class... A>
  [[noreturn]] void panic(ValueLoc first, const A&... rest) const {
    throwPanic(plainText(first, rest...), {}, first.loc);
  }
  template <class... A>
  [[noreturn]] void panicf(MsgLoc f, const A&... args) const {
    throwPanic(formattedText(f, args...), {}, f.loc);
  }
  template <class... A>
  [[noreturn]] void panicw(MsgLoc m, const A&... kv) const {
    throwPanic(std::string(m.text), renderPairs(kv...), m.loc);
  }

  // Writes the line, flushes, then ends the process with status 1 (korq::exitProcess).
  template <class... A>
  [[noreturn]] void fatal(ValueLoc first, const A&... rest) const {
    exitFatal(plainText(first, rest...), {}, first.loc);
  }
  template <class... A>
  [[noreturn]] void fatalf(MsgLoc f, const A&... args) const {
    exitFatal(formattedText(f, args...), {}, f.loc);
  }
  template <class... A>
  [[noreturn]] void fatalw(MsgLoc m, const A&... kv) const {
    exitFatal(m.text, renderPairs(kv...), m.loc);
  }

  // A logger whose name is the current name, a full stop and name (just name when unnamed).
  Logger named(std::string_view name) const;
  // A logger that adds these key/value pairs to every line.
  template <class... A>
  Logger with(const A&... kv) const {
    return withPairs(renderPairs(kv...));
  }
  // The underlying named logger (null for a default-constructed Logger).
  const std::shared_ptr<const NamedLogger>& desugar() const { return named_; }
  // Flushes the destinations; the first failure, if any.
  Status sync() const;

  bool enabled(Level lv) const { return named_ && named_->enabled(lv); }

 private:
  template <class... A>
  static std::string plainText(const ValueLoc& first, const A&... rest) {
    const Arg args[] = {first.arg, makeArg(rest)...};
    std::string out;
    appendJoined(out, args, 1 + sizeof...(A));
    return out;
  }
  template <class... A>
  static std::string formattedText(const MsgLoc& f, const A&... args) {
    std::string out;
    if constexpr (sizeof...(A) == 0) {
      appendPrintf(out, f.text, nullptr, 0);
    } else {
      const Arg list[] = {makeArg(args)...};
      appendPrintf(out, f.text, list, sizeof...(A));
    }
    return out;
  }
  template <class... A>
  void plain(Level lv, const ValueLoc& first, const A&... rest) const {
    if (!enabled(lv)) return;
    if constexpr (sizeof...(A) == 0) {
      if (first.arg.kind == Arg::Kind::text) return emit(lv, first.arg.text, {}, first.loc);
    }
    emit(lv, plainText(first, rest...), {}, first.loc);
  }
  template <class... A>
  void formatted(Level lv, const MsgLoc& f, const A&... args) const {
    if (!enabled(lv)) return;
    emit(lv, formattedText(f, args...), {}, f.loc);
  }
  template <class... A>
  void paired(Level lv, const MsgLoc& m, const A&... kv) const {
    if (!enabled(lv)) return;
    emit(lv, m.text, renderPairs(kv...), m.loc);
  }

  void emit(Level lv, std::string_view message, std::string_view pairs,
            const SourceLocation& loc) const;
  [[noreturn]] void throwPanic(std::string message, std::string_view pairs,
                               const SourceLocation& loc) const;
  [[noreturn]] void exitFatal(std::string_view message, std::string_view pairs,
                              const SourceLocation& loc) const;
  Logger withPairs(std::string pairs) const;

  std::shared_ptr<const NamedLogger> named_;
};

// Rotation settings, read when a rotating root is made.
inline int rotateMaxSizeMB = 32;  // a megabyte is 1048576 bytes
inline int rotateMaxBackups = 5;
inline int rotateMaxAgeDays = 28;

// Makes the standard-output root once (later calls do nothing). Throws korq::Error when it
// cannot be made.
void setStdoutRootLogger(std::string_view level, int flags);

// Makes the global root once, with the registry of named loggers and, with
// flagReservedLogger, the reserved logger "__reserved__". A second call changes nothing
// (it warns through the reserved logger when there is one). Throws korq::Error when the
// root cannot be made.
void setGlobalRootLogger(const std::string& path, std::string_view level, int flags);

// A new Logger over slogger(name).
Logger defaultSLogger(const std::string& name);

// The named logger for name: from the global root (registered, so the same object for the
// same name), else from the standard-output root (a new one each call), made with "debug"
// and flags 39 when no root exists yet.
std::shared_ptr<const NamedLogger> slogger(const std::string& name);

// A named logger over root.
std::shared_ptr<const NamedLogger> getSugarLogger(const std::shared_ptr<const RootLogger>& root,
                                                  std::string_view name);

// A root logger: rotating with flagRotatingFile unless flagAlsoStdout; else writing to the
// file at path (appending, never rotated) and/or standard output (with flagAlsoStdout or an
// empty path). Fails when a destination cannot be opened. Throws korq::Error when a file root
// was already made in this process (the file destination kind registers once).
Result<std::shared_ptr<const RootLogger>> newRootLogger(const std::string& path,
                                                        std::string_view level, int flags);

// A root over a size-rotating file; an empty path means logger.log in the temporary folder
// (announced on standard output). Cannot fail: the file opens at the first write.
std::shared_ptr<const RootLogger> newRotateRootLogger(const std::string& path,
                                                      std::string_view level, int flags);

// Whether either root exists.
bool hasRootLogger();

namespace testing {
// Forgets both roots, the registry and the reserved logger, the file destination
// registration, the clock and the rotation settings.
void resetForTest();
// The clock of roots made from now on (empty: the system clock).
void setClock(Clock clock);
std::shared_ptr<const RootLogger> stdoutRoot();
std::shared_ptr<const RootLogger> globalRoot();
std::shared_ptr<const NamedLogger> reservedLogger();
}  // namespace testing

}  // namespace korq::log
