// The stall gate: while the user tokens are being renewed, REST requests wait before they go out.
// Each application has its own gate (its managed state, made on first use).
// Threads: any coroutine.
#pragma once

#include <atomic>
#include <memory>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "framework/app.h"
#include "runtime/async_mutex.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::api {

struct StallGate {
  std::atomic<bool> raised{false};
  runtime::AsyncMutex mutex;
};

// When the gate is up: logs "Stalling api <url>" and waits until the renewal ends. A request that
// reads the flag just before it rises goes on.
asio::awaitable<void> wait_at_stall_gate(const framework::App& app, std::string_view url);

// Held by the token renewal code for the whole renewal: takes the stall mutex, then raises the
// flag; on every way out the flag is lowered before the mutex is released.
class StallGateClosed {
 public:
  StallGateClosed(StallGateClosed&&) noexcept = default;
  StallGateClosed& operator=(StallGateClosed&&) = delete;
  ~StallGateClosed();

 private:
  friend asio::awaitable<StallGateClosed> close_stall_gate(const framework::App& app);
  StallGateClosed(std::shared_ptr<StallGate> gate, runtime::AsyncMutex::Guard guard)
      : gate_(std::move(gate)), guard_(std::move(guard)) {}
  std::shared_ptr<StallGate> gate_;
  runtime::AsyncMutex::Guard guard_;
};
asio::awaitable<StallGateClosed> close_stall_gate(const framework::App& app);

bool stall_gate_raised(const framework::App& app);

}  // namespace kovraplus::api
