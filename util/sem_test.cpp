/*
 * Tests the signal through both ways of waiting, poll() on the descriptor and the blocking wait()
 * calls: while open, across threads, and after the Sem is gone. The threaded cases need no sleeps,
 * because a close that comes before a waiter must still release it.
 */
#include "util/sem.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

namespace korq {
namespace {

using namespace std::chrono_literals;

TEST(Sem, OpenSignalIsNeverReady) {
  Sem s;
  SemHandle h = s.wait();
  ASSERT_GE(h.fd(), 0);
  pollfd p{h.fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0);
  EXPECT_FALSE(h.ready());
  EXPECT_FALSE(h.wait(0ms));
  EXPECT_FALSE(s.closed());
}

TEST(Sem, CloseWakesMultiWayPollAndStaysReady) {
  Sem s;
  int quiet[2];
  ASSERT_EQ(::pipe(quiet), 0);  // a second source that never fires
  std::atomic<int> woke{-1};
  std::thread waiter([&] {
    pollfd fds[2] = {{quiet[0], POLLIN, 0}, {s.wait().fd(), POLLIN, 0}};
    // Nothing is written to quiet, so exactly one descriptor is ready. With no timeout, a lost
    // wake-up hangs the test instead of failing an expectation.
    ASSERT_EQ(::poll(fds, 2, -1), 1);
    woke = (fds[1].revents & POLLIN) ? 1 : 0;
  });
  s.close();
  waiter.join();
  EXPECT_EQ(woke, 1);

  // Every later wait returns at once, however often it is asked.
  for (int i = 0; i < 3; ++i) {
    pollfd p{s.wait().fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 1);
    EXPECT_TRUE(s.wait().ready());
    EXPECT_TRUE(s.wait().wait(0ms));
  }
  ::close(quiet[0]);
  ::close(quiet[1]);
}

TEST(Sem, CloseWakesEveryBlockingWaiter) {
  Sem s;
  std::vector<std::thread> waiters;
  std::atomic<int> woke{0};
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&] {
      s.wait().wait();
      ++woke;
    });
  }
  s.close();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woke, 4);
}

TEST(Sem, ConcurrentAndRepeatedCloseSignalsExactlyOnce) {
  Sem s;
  // Holds the threads back until all have been created, so that their closes overlap as much as
  // possible.
  std::atomic<bool> go{false};
  std::vector<std::thread> closers;
  for (int i = 0; i < 16; ++i) {
    closers.emplace_back([&] {
      while (!go) std::this_thread::yield();
      s.close();
      s.close();
    });
  }
  go = true;
  for (auto& t : closers) t.join();
  s.close();
  EXPECT_TRUE(s.closed());
  // The wake-up counter shows how many closes got through.
  uint64_t count = 0;
  // Reading an eventfd returns the sum of the values written to it, so a second close getting
  // through would make this 2. The read also resets the counter, so it comes last.
  ASSERT_EQ(::read(s.wait().fd(), &count, sizeof count), static_cast<ssize_t>(sizeof count));
  EXPECT_EQ(count, 1u);
}

// The handle shares ownership of the state, which keeps the descriptor open after the Sem is
// destroyed.
TEST(Sem, HandleOutlivesSignal) {
  std::optional<SemHandle> h;
  {
    Sem s;
    h = s.wait();
    s.close();
  }
  EXPECT_TRUE(h->ready());
  pollfd p{h->fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 1);
}

}  // namespace
}  // namespace korq
