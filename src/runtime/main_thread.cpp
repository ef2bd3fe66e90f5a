/*
 * Hands functions to the main thread through one process-wide dispatcher guarded by a mutex. A
 * post works on its own copy, so replacing the dispatcher affects later posts only.
 */
#include "runtime/main_thread.h"

#include <exception>
#include <mutex>
#include <string>

#include "runtime/runtime.h"

namespace kovraplus::runtime {
namespace {

std::mutex g_dispatcher_mutex;
MainDispatcher g_dispatcher;

}  // namespace

void set_main_dispatcher(MainDispatcher dispatcher) {
  // Declared before the lock, so the replaced dispatcher is destroyed after the mutex is released.
  MainDispatcher old;
  std::lock_guard lock(g_dispatcher_mutex);
  old.swap(g_dispatcher);
  g_dispatcher = std::move(dispatcher);
}

bool post_to_main(std::function<void()> fn) {
  MainDispatcher dispatcher;
  {
    std::lock_guard lock(g_dispatcher_mutex);
    // Copied so the call runs unlocked: a dispatcher may itself install another without
    // deadlocking.
    dispatcher = g_dispatcher;
  }
  if (!dispatcher) {
    report_task_error("post_to_main: no main-thread dispatcher installed");
    return false;
  }
  try {
    dispatcher(std::move(fn));
    return true;
  } catch (const std::exception& e) {
    report_task_error(std::string("post_to_main: dispatcher threw: ") + e.what());
  } catch (...) {
    report_task_error("post_to_main: dispatcher threw a non-standard exception");
  }
  return false;
}

}  // namespace kovraplus::runtime
