/*
 * Runs a callable on a temporary thread with the requested stack size and waits for it, falling
 * back to the caller's own stack when that thread cannot be set up.
 */
#include "util/large_stack.h"

#include <pthread.h>

namespace korq {
namespace {

void* trampoline(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}

}  // namespace

void runOnLargeStack(std::size_t stackBytes, const std::function<void()>& fn) {
  pthread_attr_t attr;
  pthread_t thread;
  bool started = false;
  if (pthread_attr_init(&attr) == 0) {
    started =
        pthread_attr_setstacksize(&attr, stackBytes) == 0 &&
        pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&fn)) == 0;
    pthread_attr_destroy(&attr);
  }
  if (!started) {
    fn();
    return;
  }
  // The thread holds only fn's address, so returning earlier could leave it dangling.
  pthread_join(thread, nullptr);
}

}  // namespace korq
