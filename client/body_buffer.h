#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korq::http {

// A reply body as it arrives, bounded by a limit, kept so that memory never holds much more
// than the body itself: one string while the body is small (sized from Content-Length when
// the server sends one), then blocks of kBlock bytes that are joined once at the end, each
// freed as soon as it is copied. Growing one string by doubling would hold the old and the
// new copy at once, twice the body at the worst moment.
class BodyBuffer {
 public:
  // Above the C library's largest threshold for mapping an allocation on its own, so that a
  // freed block goes back to the system at once.
  static constexpr std::size_t kBlock = std::size_t(64) << 20;

  // Starts a new body of at most limit bytes; expected (0: unknown) sizes the first string.
  void reset(std::size_t limit, std::size_t expected = 0);
  // Appends a piece; false (and nothing appended) when the body would pass the limit.
  bool append(std::string_view piece);
  std::size_t size() const { return size_; }
  // The whole body; the buffer is empty afterwards.
  std::string take();

 private:
  std::string first_;
  std::vector<std::string> blocks_;
  std::size_t size_ = 0;
  std::size_t limit_ = 0;
};

}  // namespace korq::http
