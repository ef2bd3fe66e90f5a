// The stall gate: while the user tokens are being renewed, REST requests wait before they go out.
// Threads: any coroutine.
#pragma once

#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "runtime/async_mutex.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::api {

// When the gate is up: logs "Stalling api <url>" and waits until the renewal ends. A request that
// reads the flag just before it rises goes on.
asio::awaitable<void> wait_at_stall_gate(std::string_view url);

// Held by the token renewal code for the whole renewal: takes the stall mutex, then raises the
// flag; on every way out the flag is lowered before the mutex is released.
class StallGateClosed {
 public:
  StallGateClosed(StallGateClosed&&) noexcept = default;
  StallGateClosed& operator=(StallGateClosed&&) = delete;
  ~StallGateClosed();

 private:
  friend asio::awaitable<StallGateClosed> close_stall_gate();
  explicit StallGateClosed(runtime::AsyncMutex::Guard guard) : guard_(std::move(guard)) {}
  runtime::AsyncMutex::Guard guard_;
};
asio::awaitable<StallGateClosed> close_stall_gate();

bool stall_gate_raised();

}  // namespace kovraplus::api
