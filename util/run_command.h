#pragma once
#include <cstddef>
#include <string>

#include "util/result.h"

namespace korq {

// What a finished command left.
struct CommandOutcome {
  int status = 0;        // exit status; 128 + the signal that ended it
  std::string out, err;  // the first bytes of each stream, up to the limits asked for
};

// Runs shellCommand with /bin/sh -c and waits for it. Its standard input is the terminal when
// korq's is one, else /dev/null (lines piped into korq are not the command's). Keeps at most
// maxOut bytes of its standard output and maxErr of its standard error, reading and dropping
// the rest. Fails only when it could not be started.
Result<CommandOutcome> runShellCommand(const std::string& shellCommand, std::size_t maxOut,
                                       std::size_t maxErr);

}  // namespace korq
