#pragma once
// What the result views share while they print: the output built in a buffer and handed to
// the sink in large pieces, the check for a stopped output, learning names, and logging a
// cell's fault between the lines before and after it.
#include <string>
#include <string_view>

#include "present/cells.h"
#include "present/view.h"

namespace korq {

class Printer {
 public:
  static constexpr std::size_t kFlushAt = 1 << 16;

  explicit Printer(ViewContext& ctx) : ctx_(ctx) { buf_.reserve(kFlushAt + 4096); }
  ~Printer() { flush(); }
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  void flush() {
    if (!buf_.empty()) ctx_.sink.write(buf_);
    buf_.clear();
  }
  void maybeFlush() {
    if (buf_.size() >= kFlushAt) flush();
  }
  std::string& buf() { return buf_; }
  // The output was stopped (Ctrl+C): no more rows.
  bool stopped() const { return ctx_.sink.outputStopped(); }

  void learn(std::string_view n, std::string_view desc) {
    if (ctx_.learnName) ctx_.learnName(n, desc);
  }
  // What a learned name is: "column of cpu", "value in measurements" ("column" for a series
  // without a name).
  static std::string learnedAs(std::string_view what, std::string_view series) {
    std::string out(what);
    if (!series.empty()) (out += what == "column" ? " of " : " in ") += series;
    return out;
  }
  static constexpr std::string_view kTagKey = "tag key";
  // Logs the fault between what the buffer holds before `from` and what it holds from there
  // on, so log lines and sink output stay in order; returns where that second part now starts.
  std::size_t logAt(std::size_t from, CellFault& fault) {
    std::string rest = buf_.substr(from);
    buf_.resize(from);
    flush();
    if (fault.level == log::Level::warn)
      ctx_.log.warn(fault.message);
    else
      ctx_.log.error(fault.message);
    fault.message.clear();
    buf_ += rest;
    return 0;
  }

 private:
  ViewContext& ctx_;
  std::string buf_;
};

}  // namespace korq
