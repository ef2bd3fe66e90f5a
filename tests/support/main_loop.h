// Driving the GLib main loop from a test thread. Every wait is bounded: the loop is pumped until
// the condition holds or the time (scaled, see timing.h) is up.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <thread>

#include "support/timing.h"

namespace kovraplus::test {

inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + scaled(timeout);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace kovraplus::test
