/*
 * Runs one function on a new thread with a chosen stack size and blocks the caller until it
 * returns.
 */
#include "app/stack_thread.h"

#include <pthread.h>

#include <cstring>
#include <string>

namespace kovraplus::app {

namespace {
void* trampoline(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}
}  // namespace

Result<> run_on_thread_with_stack(std::size_t stack_size, const std::function<void()>& work) {
  auto error = [&](int code) {
    return fail("unable to create thread with " + std::to_string(stack_size / (1024 * 1024)) +
                "MiB stack: " + std::strerror(code));
  };
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr)) return error(rc);
  int rc = pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread{};
  // Skipped when the stack size was refused, so rc keeps the first error. The pointer to work
  // stays valid because the caller waits in pthread_join below.
  if (rc == 0) rc = pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&work));
  pthread_attr_destroy(&attr);
  if (rc) return error(rc);
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace kovraplus::app
