// The built-in addresses of every test binary and of the korq the end-to-end tests run: on
// loopback only, so no test reaches past this machine. Nothing listens on port 9 (discard)
// here: a connection there is refused at once. The end-to-end tests give korq their own
// release server through KORQ_TEST_RELEASE_URL; the korq that is installed never reads it.
#include <cstdlib>

#include "build_info.h"

namespace korq::build {
namespace {

const char* testReleaseURL() {
  const char* url = std::getenv("KORQ_TEST_RELEASE_URL");
  return url != nullptr && *url != '\0' ? url : "http://127.0.0.1:9";
}

}  // namespace

const char* const defaultServiceHost = "127.0.0.1:9";
const char* const releaseBaseURL = testReleaseURL();

}  // namespace korq::build
