#include "util/recover.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>

namespace korq {
namespace {

constexpr int kMaxFrames = 256;

// "binary(_ZN4korq3fooEv+0x12) [0x...]" with the mangled name demangled, when there is one.
std::string demangleLine(const char* line) {
  std::string_view s(line);
  size_t open = s.find('(');
  size_t plus = s.find('+', open == std::string_view::npos ? 0 : open);
  if (open == std::string_view::npos || plus == std::string_view::npos || plus == open + 1) {
    return std::string(s);
  }
  std::string mangled(s.substr(open + 1, plus - open - 1));
  int status = 0;
  char* plain = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
  if (status != 0 || plain == nullptr) {
    std::free(plain);
    return std::string(s);
  }
  std::string out;
  out.append(s.substr(0, open + 1)).append(plain).append(s.substr(plus));
  std::free(plain);
  return out;
}

}  // namespace

std::string_view cutTrace(std::string_view trace) { return trace.substr(0, kMaxTraceBytes); }

std::string captureTrace() {
  void* frames[kMaxFrames];
  int n = ::backtrace(frames, kMaxFrames);
  char** names = ::backtrace_symbols(frames, n);
  std::string out;
  for (int i = 0; i < n && out.size() < kMaxTraceBytes; ++i) {
    out += '#';
    out += std::to_string(i);
    out += ' ';
    if (names != nullptr) {
      out += demangleLine(names[i]);
    } else {
      char addr[32];
      std::snprintf(addr, sizeof addr, "%p", frames[i]);
      out += addr;
    }
    out += '\n';
  }
  std::free(names);
  out.resize(cutTrace(out).size());
  return out;
}

void recover(const std::function<void()>& fn, const RecoverCallback& first,
             const RecoverCallback& second) {
  try {
    fn();
  } catch (abi::__forced_unwind&) {
    throw;  // thread cancellation must finish unwinding
  } catch (const std::exception& err) {
    std::string trace;
    try {
      trace = captureTrace();
    } catch (...) {
      trace.clear();  // no memory for the trace: report the failure without it
    }
    // A throw from a callback leaves this handler and is not stopped by this guard.
    if (second) second(trace, err);
    if (first) first(trace, err);
  } catch (...) {
    // Not an error value: stopped without a report.
  }
}

}  // namespace korq
