/*
 * Exercises the failure guard by recording what its callbacks receive, then comparing order, trace
 * and failure object. The cases cover a normal end, missing callbacks, thrown values that are not
 * exceptions, and a callback that throws itself. The last two tests check the trace limit, first
 * on made-up text and then on a real deep stack.
 */
#include "util/recover.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "util/error.h"

namespace korq {
namespace {

// Records every callback call: which one, the trace and the failure object.
struct Calls {
  struct Call {
    std::string who;
    std::string trace;
    // Kept only to compare addresses: the exception is gone once recover returns, so what is
    // copied as text.
    const std::exception* err;
    std::string what;
  };
  std::vector<Call> calls;
  // The callback holds this, so the Calls object must outlive it and stay in place.
  RecoverCallback named(std::string who) {
    return [this, who](std::string_view trace, const std::exception& err) {
      calls.push_back({who, std::string(trace), &err, err.what()});
    };
  }
};

TEST(Recover, NormalEndCallsNothing) {
  Calls c;
  bool ran = false;
  recover([&] { ran = true; }, c.named("first"), c.named("second"));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(c.calls.empty());
}

TEST(Recover, ErrorCallsSecondThenFirstWithTheSameTraceAndError) {
  const std::function<void()> throwers[] = {
      [] { throw Error("broken invariant"); },
      [] { throw std::out_of_range("broken invariant"); },
  };
  for (const auto& thrower : throwers) {
    Calls c;
    recover(thrower, c.named("first"), c.named("second"));  // returns normally
    ASSERT_EQ(c.calls.size(), 2u);
    EXPECT_EQ(c.calls[0].who, "second");
    EXPECT_EQ(c.calls[1].who, "first");
    EXPECT_EQ(c.calls[0].trace, c.calls[1].trace);
    EXPECT_EQ(c.calls[0].err, c.calls[1].err);
    EXPECT_EQ(c.calls[0].what, "broken invariant");
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(c.calls[0].trace.rfind("#0 ", 0), 0u) << c.calls[0].trace;
    EXPECT_LE(c.calls[0].trace.size(), kMaxTraceBytes);
  }
}

TEST(Recover, MissingCallbacksAreSkipped) {
  Calls c;
  recover([] { throw Error("x"); }, c.named("first"));
  recover([] { throw Error("x"); }, {}, c.named("second"));
  recover([] { throw Error("x"); }, {}, {});
  // Three failures but two calls: the last run has no callback set.
  ASSERT_EQ(c.calls.size(), 2u);
  EXPECT_EQ(c.calls[0].who, "first");
  EXPECT_EQ(c.calls[1].who, "second");
}

TEST(Recover, NonErrorValueIsStoppedSilently) {
  Calls c;
  // An int, like the string literal below, does not derive from std::exception, so it reaches the
  // guard's catch-all.
  recover([] { throw 42; }, c.named("first"), c.named("second"));
  recover([] { throw "text"; }, c.named("first"), c.named("second"));
  EXPECT_TRUE(c.calls.empty());
}

TEST(Recover, ThrowFromCallbackIsNotStopped) {
  RecoverCallback rethrowing = [](std::string_view, const std::exception&) {
    throw std::runtime_error("from callback");
  };
  // An exception leaving a handler is not caught by the other handlers of the same try, so it
  // reaches the caller.
  EXPECT_THROW(recover([] { throw Error("x"); }, rethrowing), std::runtime_error);
}

TEST(Recover, CutTraceKeepsExactlyTheFirstBytes) {
  std::string longTrace;
  // Builds more than 12288 bytes, three times the limit, so the cut must fall inside the text.
  for (int i = 0; longTrace.size() <= 3 * kMaxTraceBytes; ++i) {
    longTrace += "#" + std::to_string(i) + " some_binary(frame+0x1f) [0x55d0c0ffee]\n";
  }
  EXPECT_EQ(cutTrace(longTrace), std::string_view(longTrace).substr(0, kMaxTraceBytes));
  EXPECT_EQ(cutTrace("short\n"), "short\n");
}

// Recurses n frames deep, then runs the guard, so the captured trace is long.
__attribute__((noinline)) size_t guardedAtDepth(int n, Calls& c) {
  if (n > 0) {
    size_t r = guardedAtDepth(n - 1, c);
    asm volatile("" ::: "memory");  // keeps the frame: no tail call
    return r;
  }
  recover([] { throw Error("deep"); }, c.named("first"));
  return c.calls.empty() ? 0 : c.calls[0].trace.size();
}

TEST(Recover, DeepTraceIsCutToTheLimit) {
  Calls c;
  // The 301 nested calls exceed the 256 frames captured; lines averaging 16 bytes already fill
  // 4096, so the size is exactly the limit.
  EXPECT_EQ(guardedAtDepth(300, c), kMaxTraceBytes);
}

}  // namespace
}  // namespace korq
