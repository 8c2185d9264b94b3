/*
 * Makes and holds the process's root loggers and the named loggers over them, and carries log
 * calls to the sinks. A call on a Logger passes through NamedLogger, which joins its stored
 * context with the call's pairs, to RootLogger, which lays out one line and gives it to its sinks
 * under its own lock. Making a root holds rootLock, and registryLock and clockLock are taken
 * inside it, so neither may be held while asking for rootLock. slogger reads the roots from atomic
 * pointers, prefers the global one, and makes the standard-output root when neither exists.
 */
#include "logger/logger.h"

#include <fmt/format.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <unordered_map>

#include "util/error.h"
#include "util/exit.h"

namespace korq::log {
namespace {

// The library's process-wide state. Never destroyed: loggers may still be used while the
// process ends.
struct State {
  std::mutex rootLock;  // held while either root is being made
  std::atomic<std::shared_ptr<const RootLogger>> stdoutRoot;
  std::atomic<std::shared_ptr<const RootLogger>> globalRoot;
  std::atomic<std::shared_ptr<const NamedLogger>> reserved;

  std::mutex registryLock;
  std::unordered_map<std::string, std::shared_ptr<const NamedLogger>> namedLoggers;

  // Set by the first file root that newRootLogger starts to make; cleared by resetForTest.
  std::atomic<bool> fileKindRegistered{false};

  std::mutex clockLock;
  Clock clock;
};

State& state() {
  static State* s = new State;
  return *s;
}

Clock currentClock() {
  State& s = state();
  std::lock_guard lk(s.clockLock);
  return s.clock;
}

// Copies the clock, so a later setClock does not reach options already made. levelText keeps the
// caller's spelling beside the parsed level: "debug" is dumped as minLevel "DEBUG" and levelText
// "debug".
RootOptions optionsFor(std::string_view level, int flags) {
  RootOptions o;
  o.minLevel = parseLevel(level);
  o.layout.console = (flags & flagConsoleLayout) != 0;
  o.layout.shortCaller = (flags & flagShortCaller) != 0;
  o.layout.coloured = (flags & flagColouredLevels) != 0;
  o.clock = currentClock();
  o.levelText = std::string(level);
  o.flags = flags;
  return o;
}

void writeStdout(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// The error_code overload reports a bad folder through ec instead of throwing. Trailing slashes go
// because the caller appends "/logger.log": "/x/" becomes "/x", while a lone "/" is kept.
std::string tempFolder() {
  std::error_code ec;
  std::string dir = std::filesystem::temp_directory_path(ec).string();
  if (ec || dir.empty()) dir = "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

}  // namespace

// ---- RootLogger ----

RootLogger::RootLogger(RootOptions opts, std::vector<std::unique_ptr<Sink>> sinks)
    : opts_(std::move(opts)), sinks_(std::move(sinks)) {
  // Fills in an empty clock once, so write can call it without a check.
  if (!opts_.clock) opts_.clock = [] { return std::chrono::system_clock::now(); };
}

// Does not test the level; Logger asks enabled() before it gets here. The line is laid out before
// the lock is taken, so threads wait for each other only while the sinks write.
void RootLogger::write(Level lv, std::string_view name, std::string_view context,
                       std::string_view message, const SourceLocation& loc) const {
  Entry e;
  e.level = lv;
  e.time = opts_.clock();
  e.name = name;
  e.file = loc.file_name();
  e.line = loc.line();
  e.message = message;
  e.context = context;
  std::string line;
  line.reserve(96 + name.size() + e.file.size() + message.size() + context.size());
  appendLine(line, opts_.layout, e);

  // Held over the whole loop, so lines stay whole and reach each sink in the same order.
  std::lock_guard lk(mu_);
  for (const auto& sink : sinks_) {
    const Status written = sink->write(line);
    // A failed sink does not end the loop; the sinks after it still get the line.
    if (written || !sink->reportsFailures()) continue;
    const std::string report =
        fmt::format("{} write error: {}\n", formatTime(opts_.clock()), written.error());
    std::fwrite(report.data(), 1, report.size(), stderr);
    std::fflush(stderr);
  }
}

Status RootLogger::sync() const {
  std::lock_guard lk(mu_);
  Status first;
  for (const auto& sink : sinks_) {
    Status s = sink->sync();
    // first stays a success until a failure is stored in it, so later failures are dropped, yet
    // the remaining sinks are still flushed.
    if (!s && first) first = std::move(s);
  }
  return first;
}

std::string RootLogger::debugDump() const {
  std::string sinks;
  for (const auto& sink : sinks_) {
    if (!sinks.empty()) sinks += ", ";
    appendJsonString(sinks, sink->describe());
  }
  std::string levelText;
  appendJsonString(levelText, opts_.levelText);
  // Doubled braces are fmt's escape for literal ones. The sink texts and levelText arrive already
  // quoted by appendJsonString, so their placeholders have no quotes of their own.
  return fmt::format(
      "&log.RootLogger{{minLevel:\"{}\", levelText:{}, flags:{}, layout:log.Layout{{console:{}, "
      "shortCaller:{}, "
      "coloured:{}}}, sinks:[]string{{{}}}}}",
      levelName(opts_.minLevel), levelText, opts_.flags, opts_.layout.console,
      opts_.layout.shortCaller, opts_.layout.coloured, sinks);
}

// ---- NamedLogger ----

NamedLogger::NamedLogger(std::shared_ptr<const RootLogger> root, std::string name,
                         std::string context)
    : root_(std::move(root)), name_(std::move(name)), context_(std::move(context)) {}

void NamedLogger::write(Level lv, std::string_view message, std::string_view pairs,
                        const SourceLocation& loc) const {
  // Context and pairs are JSON members without outer braces, so a comma joins them: "a":2 and
  // "k":1 become "a":2,"k":1. With either side empty the other is passed on as it is, which avoids
  // a stray comma and a copy.
  if (pairs.empty()) return root_->write(lv, name_, context_, message, loc);
  if (context_.empty()) return root_->write(lv, name_, pairs, message, loc);
  std::string both = context_;
  both += ',';
  both += pairs;
  root_->write(lv, name_, both, message, loc);
}

// ---- Logger ----

void Logger::emit(Level lv, std::string_view message, std::string_view pairs,
                  const SourceLocation& loc) const {
  // named_ is not checked here: plain, formatted and paired return early when enabled() is false,
  // as it is for a null named_.
  named_->write(lv, message, pairs, loc);
}

void Logger::throwPanic(std::string message, std::string_view pairs,
                        const SourceLocation& loc) const {
  // The level decides only whether the line is written; the throw below happens in any case, also
  // for a Logger without a named logger.
  if (enabled(Level::panic)) named_->write(Level::panic, message, pairs, loc);
  throw korq::Error(message);
}

void Logger::exitFatal(std::string_view message, std::string_view pairs,
                       const SourceLocation& loc) const {
  if (enabled(Level::fatal)) named_->write(Level::fatal, message, pairs, loc);
  (void)sync();  // the process ends either way
  korq::exitProcess(1);
}

// Gives a new object that shares the root and keeps the context; it is not put in the registry.
// "t" named "sub" becomes "t.sub", and that named "deeper" becomes "t.sub.deeper".
Logger Logger::named(std::string_view name) const {
  if (!named_ || name.empty()) return *this;
  std::string full = named_->name();
  if (!full.empty()) full += '.';
  full += name;
  return Logger(
      std::make_shared<const NamedLogger>(named_->root(), std::move(full), named_->context()));
}

// New pairs go after the existing context, so members appear in the order they were added. They
// arrive already rendered, so later lines reuse the text.
Logger Logger::withPairs(std::string pairs) const {
  if (!named_ || pairs.empty()) return *this;
  std::string context = named_->context();
  if (!context.empty()) context += ',';
  context += pairs;
  return Logger(
      std::make_shared<const NamedLogger>(named_->root(), named_->name(), std::move(context)));
}

Status Logger::sync() const {
  if (!named_) return {};
  return named_->root()->sync();
}

// ---- Library operations ----

void setStdoutRootLogger(std::string_view level, int flags) {
  State& s = state();
  std::lock_guard lk(s.rootLock);
  // Tested under rootLock, so of several threads racing to make the root only the first does.
  if (s.stdoutRoot.load()) return;
  auto root = newRootLogger("", level, flags);
  if (!root) throw korq::Error(root.error());
  s.stdoutRoot.store(std::move(*root));
}

void setGlobalRootLogger(const std::string& path, std::string_view level, int flags) {
  State& s = state();
  std::lock_guard lk(s.rootLock);
  if (auto existing = s.globalRoot.load()) {
    if (auto reserved = s.reserved.load()) {
      // Written with rootLock still held; the write itself needs only the root's own lock.
      Logger(reserved).warnf("global root logger has been initialized %+#v", existing->debugDump());
    }
    return;
  }
  auto made = newRootLogger(path, level, flags);
  // Thrown before the registry and globalRoot are touched, so a failure leaves no global root
  // behind.
  if (!made) throw korq::Error(made.error());
  std::shared_ptr<const RootLogger> root = std::move(*made);
  {
    std::lock_guard rk(s.registryLock);
    // Must come before globalRoot is stored. Once it is, slogger on another thread may register a
    // name, and clearing later would drop that entry and hand out a second object for the name.
    s.namedLoggers.clear();
  }
  s.globalRoot.store(root);
  if (flags & flagReservedLogger) {
    auto reserved = getSugarLogger(root, "__reserved__");
    {
      std::lock_guard rk(s.registryLock);
      // Registered too, so slogger("__reserved__") finds this same object.
      s.namedLoggers["__reserved__"] = reserved;
    }
    s.reserved.store(reserved);
    Logger(reserved).info("root logger init ok");
  }
}

Logger defaultSLogger(const std::string& name) { return Logger(slogger(name)); }

std::shared_ptr<const NamedLogger> slogger(const std::string& name) {
  State& s = state();
  auto root = s.globalRoot.load();
  if (!root) root = s.stdoutRoot.load();
  if (!root) {
    // flagAlsoStdout keeps newRootLogger off its rotating branch, so with the empty path this root
    // writes to standard output alone, despite flagRotatingFile.
    setStdoutRootLogger("debug",
                        flagConsoleLayout | flagShortCaller | flagAlsoStdout | flagRotatingFile);
    // Loaded again because another thread may have made the root first, in which case the call
    // above did nothing.
    root = s.stdoutRoot.load();
  }
  auto candidate = getSugarLogger(root, name);
  // Only loggers of the global root are registered; the others are made anew each time.
  if (root != s.globalRoot.load()) return candidate;

  std::shared_ptr<const NamedLogger> chosen;
  bool existed;
  {
    std::lock_guard rk(s.registryLock);
    // An existing entry wins and the candidate is discarded, so callers asking for one name share
    // one object.
    auto [it, inserted] = s.namedLoggers.try_emplace(name, std::move(candidate));
    chosen = it->second;
    existed = !inserted;
  }
  // Logged after registryLock is released, so writing the message does not hold up other lookups.
  if (auto reserved = s.reserved.load()) {
    Logger(reserved).debugf(existed ? "reused exist sloger `%s'" : "add new sloger `%s'", name);
  }
  return chosen;
}

std::shared_ptr<const NamedLogger> getSugarLogger(const std::shared_ptr<const RootLogger>& root,
                                                  std::string_view name) {
  // Callers' positions come from the source location at the call, so no frames to skip.
  return std::make_shared<const NamedLogger>(root, std::string(name), std::string());
}

Result<std::shared_ptr<const RootLogger>> newRootLogger(const std::string& path,
                                                        std::string_view level, int flags) {
  // Flags 35 (no flagAlsoStdout) rotate; flags 39 (with it) go on to the plain file and standard
  // output below.
  if ((flags & flagRotatingFile) && !(flags & flagAlsoStdout))
    return newRotateRootLogger(path, level, flags);
  RootOptions opts = optionsFor(level, flags);
  std::vector<std::unique_ptr<Sink>> sinks;
  if (!path.empty()) {
    // The file destination kind registers once per process, so only one file root exists.
    if (state().fileKindRegistered.exchange(true)) {
      throw korq::Error("sink factory already registered for scheme \"winfile\"");
    }
    // Opens the file now, so a bad path fails here and not at the first line.
    auto file = newWinFileSink("winfile:///" + path);
    if (!file) return fail(file.error());
    sinks.push_back(std::move(*file));
  }
  // An empty path forces standard output, so the root has at least one sink.
  if ((flags & flagAlsoStdout) || path.empty()) sinks.push_back(std::make_unique<StdoutSink>());
  return std::make_shared<const RootLogger>(std::move(opts), std::move(sinks));
}

std::shared_ptr<const RootLogger> newRotateRootLogger(const std::string& path,
                                                      std::string_view level, int flags) {
  std::string file = path;
  if (file.empty()) {
    const std::string dir = tempFolder();
    writeStdout(fmt::format("default log file set to {}/logger.log\n", dir));
    file = dir + "/logger.log";
  }
  RootOptions opts = optionsFor(level, flags);
  RotatingFileWriter::Options ro;
  ro.path = file;
  // Widened before multiplying: 32 gives 33554432, but 2048 would already overflow a 32-bit int.
  ro.maxSizeBytes = static_cast<long long>(rotateMaxSizeMB) * 1048576;
  ro.maxBackups = rotateMaxBackups;
  ro.maxAgeDays = rotateMaxAgeDays;
  // Copied before opts is moved into the root below.
  ro.clock = opts.clock;
  std::vector<std::unique_ptr<Sink>> sinks;
  sinks.push_back(std::make_unique<RotatingFileWriter>(std::move(ro)));
  return std::make_shared<const RootLogger>(std::move(opts), std::move(sinks));
}

bool hasRootLogger() {
  State& s = state();
  return s.globalRoot.load() || s.stdoutRoot.load();
}

namespace testing {

// Loggers that callers still hold keep their old root alive through their shared pointer; only the
// library forgets it.
void resetForTest() {
  State& s = state();
  std::lock_guard lk(s.rootLock);
  s.stdoutRoot.store(nullptr);
  s.globalRoot.store(nullptr);
  s.reserved.store(nullptr);
  {
    std::lock_guard rk(s.registryLock);
    s.namedLoggers.clear();
  }
  s.fileKindRegistered.store(false);
  {
    std::lock_guard ck(s.clockLock);
    s.clock = nullptr;
  }
  rotateMaxSizeMB = 32;
  rotateMaxBackups = 5;
  rotateMaxAgeDays = 28;
}

// Roots made earlier keep the clock they copied in optionsFor.
void setClock(Clock clock) {
  State& s = state();
  std::lock_guard ck(s.clockLock);
  s.clock = std::move(clock);
}

std::shared_ptr<const RootLogger> stdoutRoot() { return state().stdoutRoot.load(); }
std::shared_ptr<const RootLogger> globalRoot() { return state().globalRoot.load(); }
std::shared_ptr<const NamedLogger> reservedLogger() { return state().reserved.load(); }

}  // namespace testing

}  // namespace korq::log
