#pragma once
// What a watch does to the process while it runs: signals that end it, and a terminal that
// shows one run at a time.
#include <string>

#include "client/http.h"
#include "util/result.h"

namespace korq::watch {

// While it lives: Ctrl+C (SIGINT), SIGTERM and SIGHUP stop the query in progress and wake
// the watch to end, SIGWINCH wakes it to draw again. The handlers before it come back when it
// ends; an ending signal then takes its earlier course (resend()).
class Interrupts {
 public:
  explicit Interrupts(http::Transport& transport);
  ~Interrupts();
  Interrupts(const Interrupts&) = delete;
  Interrupts& operator=(const Interrupts&) = delete;

  // Readable when a signal arrived; -1 when no pipe could be made.
  int fd() const;
  // What arrived since the last call: 'i' Ctrl+C, 't' an ending signal, 'w' a resize.
  std::string take();
  // The ending signal that arrived (SIGTERM, SIGHUP), or 0.
  int endSignal() const;
  // Puts the earlier handlers back and hands them the ending signal that arrived: the prompt
  // saves the history and ends; without a handler of its own the process ends by it.
  void resend();
};

// The terminal as a watch uses it: the alternate screen, the cursor hidden, keys read one at
// a time without echo (Ctrl+C still a signal, Ctrl+Z a key like any other). Given back as it
// was by leave(), which the destructor and the process's exit routine also call.
class WatchTerminal {
 public:
  Status enter();
  void leave();
  ~WatchTerminal() { leave(); }

  // The window's size now; 80x24 when it tells none.
  int width() const { return width_; }
  int height() const { return height_; }
  void readSize();

  // The keys typed since the last call, as bytes.
  std::string readKeys();

 private:
  bool entered_ = false;
  int width_ = 80;
  int height_ = 24;
};

}  // namespace korq::watch
