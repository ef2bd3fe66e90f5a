// The PIN lock countdown: after a correct PIN the page sets the time the PIN stays valid; a
// 1-second tick counts it down while window "main" exists and sends "show_pin_form" to every
// window when it runs out.
//
// Threads: the timer runs on the shared runtime.
#pragma once

#include <chrono>
#include <cstdint>

#include <boost/asio/awaitable.hpp>

#include "command/shell.h"
#include "framework/app.h"
#include "runtime/cancellation.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::app {

// The countdown's state, set by the page's pin_time_remaining and pause_pin commands.
using command::shell::PinLockState;

inline constexpr std::chrono::milliseconds PIN_LOCK_TICK{1000};

// Fixed rate, first tick at once; ends when `stop` is cancelled (checked before each wait). Ends at
// once when the application manages no PinLockState.
asio::awaitable<void> pin_lock_timer(framework::App app, runtime::CancellationToken stop,
                                     std::chrono::milliseconds tick = PIN_LOCK_TICK);

}  // namespace kovraplus::app
