/*
 * Takes the shared connection state apart in a fixed order: the connection task is aborted, the
 * forwarding tasks are stopped, and the client is taken out of its slot and, on a full close,
 * drained and closed. Errors from the drain or the close are only logged, so the steps after them
 * still run. The wrappers set the status first and ask for the full close, either as a coroutine
 * or by blocking the caller.
 */
#include "stream/teardown.h"

#include <optional>
#include <utility>
#include <vector>

#include "log/log.h"
#include "runtime/runtime.h"

namespace kovraplus::stream {

namespace {
spdlog::logger& states_log() {
  return log::get("kovraplus::nats_states");
}
}  // namespace

asio::awaitable<void> close_nats_connection(NatsState& state, bool full_close) {
  {
    auto slot = co_await state.connection_task.lock();
    if (auto task = std::exchange(*slot, std::nullopt)) task->abort();
  }
  // The entries are moved here so that the stop signals and aborts happen after the listeners lock
  // is released.
  std::vector<ListenerEntry> stopped;
  {
    auto listeners = co_await state.listeners.lock();
    stopped.reserve(listeners->size());
    for (auto& [key, entry] : *listeners) stopped.push_back(std::move(entry));
    listeners->clear();
  }
  for (auto& entry : stopped) {
    entry.stop.send();
    entry.task.abort();
  }
  stopped.clear();

  auto client_slot = co_await state.client.lock();
  // The slot is emptied in both modes. Without `full_close` the client is merely dropped and the
  // stored subscriptions stay.
  if (auto client = std::exchange(*client_slot, std::nullopt); client && full_close) {
    auto drained = co_await client->drain();
    if (drained) {
      states_log().info("Success Draining nats connection");
      auto closed = co_await client->close();
      if (closed) {
        states_log().info("Success Closing nats connection");
      } else {
        states_log().error("Failed Closing nats connection {}", closed.error().message);
      }
    } else {
      states_log().error("Failed Draining nats connection {}", drained.error().message);
    }
  }
  {
    auto tx = co_await state.shutdown_tx.lock();
    tx->reset();
  }
  if (full_close) {
    auto subscriptions = co_await state.subscriptions.lock();
    subscriptions->clear();
  }
  // Held until here, so a subscribe_listener call that reaches its client lookup during the
  // teardown waits instead of picking up a client that is being drained.
  client_slot.unlock();
}

asio::awaitable<void> close_nats(NatsState& state) {
  {
    auto status = co_await state.status.lock();
    *status = NatsStatus::Closed;
  }
  co_await close_nats_connection(state, true);
}

asio::awaitable<void> drain_and_close_nats(framework::App app) {
  co_await close_nats(get_nats_state(app));
}

void close_nats_blocking(NatsState& state) {
  runtime::block_on(close_nats(state));
}

}  // namespace kovraplus::stream
