#pragma once
// A self-pipe for signal handlers: a handler pokes one byte that names what happened, and the
// thread waiting in poll() on readFd() wakes and takes the bytes. Meant for namespace-scope
// storage, where a handler can reach it; poke() is async-signal-safe, the rest belongs to
// the owning thread.
#include <atomic>
#include <string>

namespace korq {

class SignalPipe {
 public:
  // Opens the pipe (non-blocking, close-on-exec); false when none could be made, and the
  // owner goes without wake-ups.
  bool open();
  void close();
  bool isOpen() const { return read_ >= 0; }
  int readFd() const { return read_; }

  // Writes one byte; a full pipe already holds a wake-up. Keeps errno. Async-signal-safe.
  void poke(char what);
  // Every byte poked since the last take (empty when none, or when the pipe is closed).
  std::string take();

 private:
  int read_ = -1;
  std::atomic<int> write_{-1};
};

}  // namespace korq
