// korq-bench-gen OUT ROWS [SERIES [SHAPE]]: writes a query reply body of SERIES series
// (default 1) of ROWS rows each, in the columns of SHAPE (mixed, wide or names; default
// mixed), to OUT: the same body the demo service answers for M::big.
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "tools/demo_service.h"

namespace {

bool toCount(std::string_view text, std::size_t& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t rows = 0, series = 1;
  korq::tools::BigShape shape = korq::tools::BigShape::mixed;
  if (argc < 3 || argc > 5 || !toCount(argv[2], rows) ||
      (argc >= 4 && (!toCount(argv[3], series) || series == 0)) ||
      (argc == 5 && !korq::tools::parseBigShape(argv[4], shape))) {
    std::fprintf(stderr, "usage: korq-bench-gen OUT ROWS [SERIES [mixed|wide|names]]\n");
    return 2;
  }
  const std::string body = korq::tools::makeBigReply(rows, series, shape);
  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  bool ok = std::fwrite(body.data(), 1, body.size(), f) == body.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::perror(argv[1]);
    return 1;
  }
  std::printf("%zu\n", body.size());
  return 0;
}
