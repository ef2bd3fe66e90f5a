// Commands of the shell: the native update check and the PIN lock countdown's settings. The update
// flow itself lives with the start-up code; it reaches this layer as managed state.
//
// Threads: check_update on the shared runtime; pin_time_remaining and pause_pin on the main
// thread; PinLockState any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include <boost/asio/awaitable.hpp>

#include "command/ctx.h"
#include "common/result.h"
#include "framework/app.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::command::shell {

// The update flow as managed state (App::manage), installed by the run routine.
struct UpdateCheck {
  std::function<asio::awaitable<Result<>>(framework::App app)> run;
};

// The PIN lock countdown's state (managed): the page sets it, the PIN lock timer counts it down.
struct PinLockState {
  std::atomic<std::int64_t> remaining_seconds{0};
  // Paused until the page starts a countdown: before any PIN was entered there is nothing to lock.
  std::atomic<bool> paused{true};

  void set_time_remaining(std::int64_t seconds) { remaining_seconds.store(seconds < 0 ? 0 : seconds); }
  void pause(bool on) { paused.store(on); }
  // Back to the start state: the signed-out page has no PIN to lock, and the next sign-in starts
  // its own countdown.
  void reset() {
    paused.store(true);
    remaining_seconds.store(0);
  }
};

// Answers null once the result dialog is handed over; "Cannot create updater builder" without an
// updater.
asio::awaitable<Result<>> check_update(Ctx& ctx);
void pin_time_remaining(Ctx& ctx, std::int32_t value);
void pause_pin(Ctx& ctx, bool value);

}  // namespace kovraplus::command::shell
