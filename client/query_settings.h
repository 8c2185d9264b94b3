#pragma once
#include <string>

namespace korq {

// What goes with each query: changed by shell commands, read by query execution.
struct QuerySettings {
  std::string queryPrefix;   // "M::", "O::", ... or empty; added to a query without one
  bool echoExplain = false;  // asks the service to explain the query
};

}  // namespace korq
