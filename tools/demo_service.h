#pragma once
// The demo query service: the token check, a handful of canned queries with fixed data,
// and the release manifest. Unless it is told the time (DemoOptions::now), nothing depends on
// the clock, so every answer is the same from run to run.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tools/test_service.h"

namespace korq::tools {

// The columns of M::big (see makeBigReply).
enum class BigShape { mixed, wide, names };

struct DemoOptions {
  std::size_t bigRows = 0;    // rows per series of M::big; 0 leaves M::big unknown
  std::size_t bigSeries = 1;  // series of M::big
  BigShape bigShape = BigShape::mixed;
  std::string manifestVersion;  // "version" of the manifest; empty: this build's version
  std::chrono::milliseconds manifestDelay{0};  // the release manifest waits this long
  std::chrono::milliseconds tokenDelay{0};     // the token check waits this long
  // The time now, in milliseconds since 1970. When set, M::cpu and M::system end at it: their
  // newest rows move on with the clock, so a watch has something to show.
  std::function<std::int64_t()> now;
};

// Answers the demo endpoints:
//   POST /v1/check/clitoken  200 {} for the demo workspace and token, else 401
//   POST /v1/query           the canned reply of the query text, 400 for an unknown text,
//                            401 for another workspace
//   GET  /korqcli/version    the release manifest
// and 404 with a plain text body for anything else. Copies share the M::big body; calls
// from several threads at once are fine.
class DemoService {
 public:
  explicit DemoService(DemoOptions options = {});
  Reply operator()(const RecordedRequest& req) const;

 private:
  DemoOptions options_;
  std::shared_ptr<const std::string> big_;
};

// A query reply body with `series` series of `rows` rows each. With more than one series
// each carries the tag host=hN. The columns by shape:
//   mixed  time (integer milliseconds), value (float, 2 decimals), count (integer), note (text)
//   wide   time, value (float, 7 decimals), bytes (integer up to 11 digits), status (short
//          text): about 53 bytes a row
//   names  one column, name: a distinct text of 19 characters a row, about 24 bytes a row
std::string makeBigReply(std::size_t rows, std::size_t series = 1,
                         BigShape shape = BigShape::mixed);

// "mixed", "wide" or "names" to a shape; false for any other text.
bool parseBigShape(std::string_view text, BigShape& out);

}  // namespace korq::tools
