#pragma once
// The demo query service: the token check, a handful of canned queries with fixed data,
// and the release manifest. Nothing depends on the clock, so every answer is the same
// from run to run.
#include <cstddef>
#include <memory>
#include <string>

#include "tools/test_service.h"

namespace korq::tools {

struct DemoOptions {
  std::size_t bigRows = 0;      // rows per series of M::big; 0 leaves M::big unknown
  std::size_t bigSeries = 1;    // series of M::big
  std::string manifestVersion;  // "version" of the manifest; empty: this build's version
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

// A query reply body with `series` series of `rows` rows each, columns time (integer
// milliseconds), value (float), count (integer) and note (text). With more than one
// series each carries the tag host=hN.
std::string makeBigReply(std::size_t rows, std::size_t series = 1);

}  // namespace korq::tools
