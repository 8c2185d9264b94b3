#include "client/body_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace korq::http {
namespace {

// Pieces of any size, across the first string and several blocks, join to the same bytes;
// a piece that would pass the limit is refused whole.
TEST(BodyBuffer, JoinsWhatArrivedAndStopsAtTheLimit) {
  constexpr std::size_t kMiB = std::size_t(1) << 20;
  const std::size_t limit = 2 * BodyBuffer::kBlock + 5 * kMiB;
  std::string piece;
  for (int i = 0; i < 16384 + 7; ++i) piece += static_cast<char>('a' + i % 26);

  for (std::size_t expected : {std::size_t(100), 10 * limit}) {
    SCOPED_TRACE(expected);
    BodyBuffer b;
    b.reset(limit, expected);
    std::string want;
    while (b.size() + piece.size() <= limit) {
      ASSERT_TRUE(b.append(piece));
      want += piece;
    }
    EXPECT_FALSE(b.append(piece));
    EXPECT_EQ(b.size(), want.size());
    ASSERT_TRUE(b.append(std::string(limit - b.size(), 'z')));  // exactly the limit
    want.append(limit - want.size(), 'z');
    EXPECT_FALSE(b.append("!"));
    std::string got = b.take();
    EXPECT_TRUE(got == want) << "joined body differs";
    EXPECT_EQ(b.size(), 0u);
  }

  BodyBuffer small;
  small.reset(10);
  EXPECT_TRUE(small.append("0123"));
  EXPECT_TRUE(small.append(""));
  EXPECT_FALSE(small.append("4567890"));
  EXPECT_TRUE(small.append("456789"));
  EXPECT_EQ(small.take(), "0123456789");
}

}  // namespace
}  // namespace korq::http
