/*
 * Runs the PIN countdown as one coroutine loop that waits for the next due time, looks for the
 * window on the main thread and then ticks the shared state.
 */
#include "app/pin_lock_timer.h"

#include "runtime/main_thread.h"
#include "runtime/runtime.h"

namespace kovraplus::app {

asio::awaitable<void> pin_lock_timer(framework::App app, runtime::CancellationToken stop,
                                     std::chrono::milliseconds tick) {
  auto state = app.try_state<PinLockState>();
  if (!state) co_return;
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    if (stop.is_cancelled()) co_return;
    auto now = std::chrono::steady_clock::now();
    if (next > now) {
      if (co_await runtime::sleep(next - now, stop) == runtime::SleepOutcome::Cancelled) co_return;
    }
    // Counted from the due time, not from `now`, so delays do not add up; overdue rounds follow
    // without a sleep.
    next += tick;
    auto look = [app] { return app.get_window("main") != nullptr; };
    bool main_exists = co_await runtime::run_on_main(std::move(look));
    // While the window is missing, && skips tick() and the countdown stands still.
    if (main_exists && state->tick()) app.emit("show_pin_form", "null");
  }
}

}  // namespace kovraplus::app
