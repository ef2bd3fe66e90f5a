/*
 * Makes requests wait while a renewal holds the mutex; the flag spares them the lock at other
 * times. The mutex is taken before the flag rises and released after it falls, so a raised flag
 * means a held mutex.
 */
#include "api/stall_gate.h"

#include "framework/app_state.h"
#include "log/log.h"

namespace kovraplus::api {

namespace {

std::shared_ptr<StallGate> gate_of(const framework::App& app) {
  return framework::shared_state<StallGate>(app);
}

}  // namespace

bool stall_gate_raised(const framework::App& app) {
  return gate_of(app)->raised.load();
}

asio::awaitable<void> wait_at_stall_gate(const framework::App& app, std::string_view url) {
  auto gate = gate_of(app);
  if (!gate->raised.load()) co_return;
  log::get("kovraplus::api").debug("Stalling api {}", url);
  auto guard = co_await gate->mutex.lock();
  // Taking the lock was just the wait; releasing it at once lets the next waiting request through.
  guard.unlock();
}

asio::awaitable<StallGateClosed> close_stall_gate(const framework::App& app) {
  auto gate = gate_of(app);
  auto guard = co_await gate->mutex.lock();
  gate->raised.store(true);
  co_return StallGateClosed(std::move(gate), std::move(guard));
}

StallGateClosed::~StallGateClosed() {
  // A moved-from object owns no lock and must leave the gate alone.
  if (guard_.owns_lock()) {
    gate_->raised.store(false);
    guard_.unlock();
  }
}

}  // namespace kovraplus::api
