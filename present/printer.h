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

  void learn(std::string_view n) {
    if (ctx_.learnName) ctx_.learnName(n);
  }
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
