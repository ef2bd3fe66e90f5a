#include "api/stall_gate.h"

#include <atomic>

#include "log/log.h"

namespace kovraplus::api {

namespace {

std::atomic<bool> stall_flag{false};

runtime::AsyncMutex& stall_mutex() {
  static runtime::AsyncMutex m;
  return m;
}

}  // namespace

bool stall_gate_raised() {
  return stall_flag.load();
}

asio::awaitable<void> wait_at_stall_gate(std::string_view url) {
  if (!stall_flag.load()) co_return;
  log::get("kovraplus::api").debug("Stalling api {}", url);
  auto guard = co_await stall_mutex().lock();
  guard.unlock();
}

asio::awaitable<StallGateClosed> close_stall_gate() {
  auto guard = co_await stall_mutex().lock();
  stall_flag.store(true);
  co_return StallGateClosed(std::move(guard));
}

StallGateClosed::~StallGateClosed() {
  if (guard_.owns_lock()) {
    stall_flag.store(false);
    guard_.unlock();
  }
}

}  // namespace kovraplus::api
