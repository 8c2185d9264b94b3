#pragma once
// What -quiet makes of start-up: nothing on standard output, and a failure that ends it as
// one plain line on standard error, "korq: " and the text.
#include <string>
#include <string_view>

#include "logger/logger.h"

namespace korq {

// Says a start-up failure: one line on standard error, control characters escaped.
void sayQuietly(std::string_view text);

// A logger that writes nothing but its fatal lines, each as sayQuietly would.
log::Logger quietLogger(const std::string& name);

}  // namespace korq
