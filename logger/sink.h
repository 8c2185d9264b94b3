#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "util/result.h"

namespace korq::log {

// A destination of whole log lines. The root logger serialises calls to one sink.
class Sink {
 public:
  virtual ~Sink() = default;
  // Writes one line in one piece.
  virtual Status write(std::string_view line) = 0;
  // Flushes what the sink buffers.
  virtual Status sync() = 0;
  // Whether the root reports this sink's write failures on standard error.
  virtual bool reportsFailures() const { return false; }
  // A short description for debug dumps ("stdout", "file:/x/korq.log").
  virtual std::string describe() const = 0;
};

// Standard output through stdio (fwrite + fflush), so lines keep their order with other
// program output that uses stdio.
class StdoutSink : public Sink {
 public:
  Status write(std::string_view line) override;
  Status sync() override;
  std::string describe() const override { return "stdout"; }
};

// A file opened for appending (created 0600: log lines may hold reply bodies), never rotated.
class AppendFileSink : public Sink {
 public:
  // Fails when the file cannot be opened.
  static Result<std::unique_ptr<AppendFileSink>> open(const std::string& path);
  ~AppendFileSink() override;
  AppendFileSink(const AppendFileSink&) = delete;
  AppendFileSink& operator=(const AppendFileSink&) = delete;

  Status write(std::string_view line) override;
  Status sync() override;
  std::string describe() const override { return "file:" + path_; }

 private:
  AppendFileSink(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::string path_;
  int fd_;
};

// Opens the file named by a "winfile" address ("winfile:///" followed by the path; the path is
// the address's path without its leading slash, taken literally). Fails when the address is
// not of that kind or the file cannot be opened.
Result<std::unique_ptr<Sink>> newWinFileSink(std::string_view address);

}  // namespace korq::log
