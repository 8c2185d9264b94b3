#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace korq::log {

// A destination of whole log lines. The root logger serialises calls to one sink.
class Sink {
 public:
  virtual ~Sink() = default;
  // Writes one line in one piece. Returns false with *err set on failure.
  virtual bool write(std::string_view line, std::string* err) = 0;
  // Flushes what the sink buffers. Returns false with *err set on failure.
  virtual bool sync(std::string* err) = 0;
  // Whether the root reports this sink's write failures on standard error.
  virtual bool reportsFailures() const { return false; }
  // A short description for debug dumps ("stdout", "file:/x/korq.log").
  virtual std::string describe() const = 0;
};

// Standard output through stdio (fwrite + fflush), so lines keep their order with other
// program output that uses stdio.
class StdoutSink : public Sink {
 public:
  bool write(std::string_view line, std::string* err) override;
  bool sync(std::string* err) override;
  std::string describe() const override { return "stdout"; }
};

// A file opened for appending (created 0600: log lines may hold reply bodies), never rotated.
class AppendFileSink : public Sink {
 public:
  // Returns nullptr with *err set when the file cannot be opened.
  static std::unique_ptr<AppendFileSink> open(const std::string& path, std::string* err);
  ~AppendFileSink() override;
  AppendFileSink(const AppendFileSink&) = delete;
  AppendFileSink& operator=(const AppendFileSink&) = delete;

  bool write(std::string_view line, std::string* err) override;
  bool sync(std::string* err) override;
  std::string describe() const override { return "file:" + path_; }

 private:
  AppendFileSink(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::string path_;
  int fd_;
};

// Opens the file named by a "winfile" address ("winfile:///" followed by the path; the path is
// the address's path without its leading slash, taken literally). Returns nullptr with *err
// set when the address is not of that kind or the file cannot be opened.
std::unique_ptr<Sink> newWinFileSink(std::string_view address, std::string* err);

}  // namespace korq::log
