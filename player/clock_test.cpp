#include "player/clock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

namespace korq::player {
namespace {

using namespace std::chrono_literals;

// The contract the player's waits rely on: what is ready shows in revents, and a deadline
// that passed leaves every revents 0. No case waits: each deadline has passed already or a
// descriptor is ready.
TEST(SteadyClock, WaitReportsWhatIsReadyOrThatTheDeadlinePassed) {
  auto clock = steadyClock();
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
  pollfd p[] = {{fds[0], POLLIN, 0}};

  const Clock::TimePoint passed = clock->now() - 1ms;
  ASSERT_TRUE(clock->wait(p, passed).ok());
  EXPECT_EQ(p[0].revents, 0);
  EXPECT_GE(clock->now(), passed);

  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  ASSERT_TRUE(clock->wait(p, std::nullopt).ok());
  EXPECT_EQ(p[0].revents, POLLIN);
  ASSERT_TRUE(clock->wait(p, clock->now() + 1h).ok());  // ready: no wait
  EXPECT_EQ(p[0].revents, POLLIN);

  char c;
  ASSERT_EQ(::read(fds[0], &c, 1), 1);
  ::close(fds[1]);
  ASSERT_TRUE(clock->wait(p, std::nullopt).ok());
  EXPECT_TRUE(p[0].revents & POLLHUP);
  ::close(fds[0]);
}

TEST(SteadyClock, AFailedWaitIsAFailureText) {
  struct rlimit limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_cur > (1u << 22)) GTEST_SKIP() << "no descriptor limit to pass";
  auto clock = steadyClock();
  std::vector<pollfd> many(limit.rlim_cur + 1, pollfd{-1, POLLIN, 0});  // more than allowed
  Status waited = clock->wait(many, clock->now() - 1ms);
  EXPECT_FALSE(waited);
  EXPECT_EQ(waited.error(), "poll: Invalid argument");
}

}  // namespace
}  // namespace korq::player
