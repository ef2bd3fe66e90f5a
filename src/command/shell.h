// Commands of the shell: the native update check and the PIN lock countdown's settings. The update
// flow itself lives with the start-up code; it reaches this layer as managed state.
//
// Threads: check_update on the shared runtime; pin_time_remaining and pause_pin on the main
// thread; PinLockState any thread.
#pragma once

#include <mutex>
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
// It starts, and a sign-out leaves it, run out and running: the next tick locks the PIN-protected
// widgets once. A negative time stands still until the page sets another.
class PinLockState {
 public:
  struct Values {
    std::int64_t remaining_seconds = 0;
    bool paused = false;
  };

  void set_time_remaining(std::int64_t seconds) {
    std::lock_guard lock(mutex_);
    values_.remaining_seconds = seconds;
  }
  void pause(bool on) {
    std::lock_guard lock(mutex_);
    values_.paused = on;
  }
  void reset() {
    std::lock_guard lock(mutex_);
    values_ = Values{};
  }
  Values values() const {
    std::lock_guard lock(mutex_);
    return values_;
  }
  // One tick as one step, so that a value the page sets lands before or after it, never within:
  // running with time left counts down; running at 0 pauses and answers true (show the PIN form).
  bool tick() {
    std::lock_guard lock(mutex_);
    if (values_.paused || values_.remaining_seconds < 0) return false;
    if (values_.remaining_seconds > 0) {
      --values_.remaining_seconds;
      return false;
    }
    values_.paused = true;
    return true;
  }

 private:
  mutable std::mutex mutex_;
  Values values_;
};

// Answers null once the result dialog is handed over; "Cannot create updater builder" without an
// updater.
asio::awaitable<Result<>> check_update(Ctx& ctx);
void pin_time_remaining(Ctx& ctx, std::int32_t value);
void pause_pin(Ctx& ctx, bool value);

}  // namespace kovraplus::command::shell
