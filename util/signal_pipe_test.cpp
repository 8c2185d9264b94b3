#include "util/signal_pipe.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

namespace korq {
namespace {

SignalPipe pipeForHandler;
void onUsr1(int) { pipeForHandler.poke('u'); }

// A byte poked from a signal handler wakes poll() and is taken once, in order with others;
// a closed pipe takes pokes quietly.
TEST(SignalPipe, HandlerPokesWakePollAndAreTakenOnce) {
  ASSERT_TRUE(pipeForHandler.open());
  struct sigaction sa {}, old {};
  sa.sa_handler = onUsr1;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGUSR1, &sa, &old);
  pipeForHandler.poke('w');
  ::raise(SIGUSR1);
  pollfd p{pipeForHandler.readFd(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 1);
  EXPECT_EQ(pipeForHandler.take(), "wu");
  EXPECT_EQ(pipeForHandler.take(), "");
  ::sigaction(SIGUSR1, &old, nullptr);

  pipeForHandler.close();
  EXPECT_FALSE(pipeForHandler.isOpen());
  errno = 42;
  pipeForHandler.poke('x');
  EXPECT_EQ(errno, 42);
  EXPECT_EQ(pipeForHandler.take(), "");
}

}  // namespace
}  // namespace korq
