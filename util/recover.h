#pragma once
#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace korq {

// Receives the failing thread's stack trace (at most kMaxTraceBytes) and the failure.
using RecoverCallback = std::function<void(std::string_view trace, const std::exception& err)>;

inline constexpr size_t kMaxTraceBytes = 4096;

// Runs fn under a failure guard. An escaping std::exception (korq::Error included) is
// stopped, the current thread's trace captured, then `second` and after it `first` are
// called (each when set) with that trace and the failure. Any other thrown value is stopped
// silently. A throw from a callback is not stopped here.
void recover(const std::function<void()>& fn, const RecoverCallback& first,
             const RecoverCallback& second = {});

// The current thread's stack trace as text, one frame a line, innermost first, cut to
// kMaxTraceBytes.
std::string captureTrace();

// The first kMaxTraceBytes bytes of trace.
std::string_view cutTrace(std::string_view trace);

}  // namespace korq
