#pragma once
#include <cstddef>
#include <functional>

namespace korq {

// Runs fn on a thread of its own with a stack of stackBytes (reserved address space: only
// the pages that are used take memory) and waits for it. For library code whose recursion
// depth follows its input. Runs fn on the calling thread if no such thread can be made.
void runOnLargeStack(std::size_t stackBytes, const std::function<void()>& fn);

}  // namespace korq
