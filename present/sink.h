#pragma once
#include <fmt/printf.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace korq {

// The ANSI colours of messages: red for every failure and the service's error replies,
// yellow for notices (the workspace switch, a newer release). Nothing else is coloured.
namespace ansi {
inline constexpr int kRed = 31;
inline constexpr int kYellow = 33;
}  // namespace ansi

// Where console output goes. write() returns false when the text could not be delivered.
class ConsoleWriter {
 public:
  virtual ~ConsoleWriter() = default;
  virtual bool write(std::string_view text) = 0;
  virtual void flush() = 0;
  // Drops what was written but has not reached the reader yet, where that can be done.
  virtual void discard() {}
};

// Standard output through stdio's `stdout`, fully buffered with a large buffer. Sharing
// `stdout` with the console logger keeps sink output and log lines in order.
class StdoutWriter : public ConsoleWriter {
 public:
  StdoutWriter();
  bool write(std::string_view text) override;
  void flush() override;
  // On a terminal: the buffered output and what the terminal has not read yet.
  void discard() override;

  // The process is ending (SIGTERM or SIGHUP arrived). Where standard output is not a
  // terminal, output the reader does not take stops being waited for: a write the signal
  // interrupted, or one that finds the output full, abandons the output, so that the process
  // can save what it must and end. A terminal is written as before. Async-signal-safe.
  static void endRequested();
  // Whether the output was abandoned: from then on nothing more is written and standard
  // output goes to /dev/null, for every other writer of it too.
  bool abandoned() const { return abandoned_; }

 private:
  bool failed();
  bool abandon();

  bool abandoned_ = false;
};

// Appends everything to a string; `fail` makes every write fail (and deliver nothing).
class StringWriter : public ConsoleWriter {
 public:
  bool write(std::string_view text) override;
  void flush() override { ++flushes; }
  void discard() override { ++discards; }

  std::string text;
  bool fail = false;
  int flushes = 0;
  int discards = 0;
};

// The no-colour state for a TERM value (null when unset) and whether stdout is a terminal.
bool noColorFor(const char* term, bool stdoutIsTerminal);
// The no-colour state of this process, computed from its environment and standard output.
bool consoleNoColor();

// Every text for the user passes through here: to the console and, while the copy is on
// (the shell's file commands), also to the copy file. Main thread only; no locking.
class OutputSink {
 public:
  using ErrorLog = std::function<void(const std::string&)>;
  static constexpr const char* kDefaultCopyPath = "korq.output";

  OutputSink(ConsoleWriter& console, bool noColor, std::string copyPath = kDefaultCopyPath,
             ErrorLog logError = {});
  ~OutputSink();
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;

  // How bytes reach the copy file (tests give a disk that fills up); writeAll by default.
  void setFileWriter(std::function<bool(int, std::string_view)> write) {
    fileWriter_ = std::move(write);
  }

  // Replaces the error-log callback (the client logger is made after the sink).
  void setErrorLog(ErrorLog logError) { logError_ = std::move(logError); }

  // Formats printf-style and writes the text in one piece.
  template <typename... Args>
  void output(std::string_view format, const Args&... args) {
    write(formatText(format, args...));
  }

  // Like output, in the ANSI colour `code`, unless the copy is on or colour is off.
  template <typename... Args>
  void outputColor(std::string_view format, int code, const Args&... args) {
    writeColor(formatText(format, args...), code);
  }

  // Writes text as is; cheap and allocation-free while the copy is off.
  void write(std::string_view text) {
    if (stopped_.load(std::memory_order_relaxed)) return drop();
    ownsPending_ = true;
    if (!copyOn_) {
      console_.write(text);
      return;
    }
    writeCopied(text);
  }
  void writeColor(std::string_view text, int code);

  // Delivers everything buffered, to the console and to the copy file.
  void flush();
  // Registers flush() to run on every way the process ends. The sink must live until then.
  void installExitFlush();

  // The shell's file commands: copy on, copy off, empty the copy file.
  void fileOutputOn() { copyOn_ = true; }
  void fileOutputOff() { copyOn_ = false; }
  // Whether output is copied to the file now.
  bool copyOn() const { return copyOn_; }
  void truncate();

  // Stops the output of a result (Ctrl+C while it prints): from now until resumeOutput(),
  // plain output is dropped, so a printer stops at its next row; coloured messages still
  // show. Async-signal-safe.
  void stopOutput() { stopped_.store(true, std::memory_order_relaxed); }
  bool outputStopped() const { return stopped_.load(std::memory_order_relaxed); }
  // Ends a stop; true when output was dropped meanwhile (what the console had not shown
  // yet was then dropped too).
  bool resumeOutput();

  // Flushes, then hands the terminal to another writer (a full-screen view): a stop from
  // now on drops later output without flushing what the terminal has not read yet, which
  // would be that writer's, until the sink writes to the console again.
  void handOverTerminal() {
    flush();
    ownsPending_ = false;
  }

  // Whether the copy file has been opened in this process.
  bool copyOpen() const { return fd_ >= 0; }
  bool noColor() const { return noColor_; }

 private:
  template <typename... Args>
  static std::string formatText(std::string_view format, const Args&... args) {
    try {
      return fmt::sprintf(format, args...);
    } catch (const fmt::format_error& e) {
      // A broken format string is a bug; show it instead of ending the shell.
      return fmt::format("{}%!({})", format, e.what());
    }
  }

  void put(std::string_view text);
  void drop();
  void writeCopied(std::string_view text);
  bool setupTee();
  void flushFile();

  ConsoleWriter& console_;
  bool copyOn_ = false;
  bool noColor_;
  std::string copyPath_;
  ErrorLog logError_;
  std::function<bool(int, std::string_view)> fileWriter_;
  int fd_ = -1;
  std::string fileBuf_;
  std::atomic<bool> stopped_{false};
  bool dropped_ = false;
  bool ownsPending_ = true;  // what the terminal has not read yet may be the sink's
};

}  // namespace korq
