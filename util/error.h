#pragma once
#include <stdexcept>
#include <string>

namespace korq {

// The program's own error type: failures raised on purpose (a panic log call, a broken
// invariant) derive from it, so the failure guard can tell them from foreign throws.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace korq
