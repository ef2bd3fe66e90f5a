#include "stream/nats_state.h"

#include <mutex>

#include "runtime/race.h"
#include "runtime/runtime.h"

namespace kovraplus::stream {

namespace {

asio::awaitable<void> run_until_aborted(asio::awaitable<void> task, runtime::CancellationToken token) {
  (void)co_await runtime::until_cancelled(std::move(task), std::move(token));
}

std::mutex& timings_mutex() {
  static std::mutex m;
  return m;
}
NatsTimings& timings_slot() {
  static NatsTimings t;
  return t;
}

}  // namespace

TaskHandle spawn_abortable(asio::awaitable<void> task) {
  runtime::CancellationToken token;
  runtime::spawn(run_until_aborted(std::move(task), token));
  return TaskHandle(std::move(token));
}

NatsState& get_nats_state(const framework::App& app) {
  return app.state<NatsState>();
}

NatsTimings nats_timings() {
  std::lock_guard lock(timings_mutex());
  return timings_slot();
}

void set_nats_timings(NatsTimings timings) {
  std::lock_guard lock(timings_mutex());
  timings_slot() = timings;
}

}  // namespace kovraplus::stream
