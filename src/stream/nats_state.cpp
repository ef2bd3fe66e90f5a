/*
 * Starts background tasks that a handle can cancel, and reaches the connection's state and timings
 * through the App.
 */
#include "stream/nats_state.h"

#include "framework/app_state.h"
#include "runtime/race.h"
#include "runtime/runtime.h"

namespace kovraplus::stream {

namespace {

asio::awaitable<void> run_until_aborted(asio::awaitable<void> task, runtime::CancellationToken token) {
  (void)co_await runtime::until_cancelled(std::move(task), std::move(token));
}


}  // namespace

TaskHandle spawn_abortable(asio::awaitable<void> task) {
  runtime::CancellationToken token;
  // The task gets a copy of the token and the handle takes the original, so abort() cancels the
  // token the task runs under.
  runtime::spawn(run_until_aborted(std::move(task), token));
  return TaskHandle(std::move(token));
}

NatsState& get_nats_state(const framework::App& app) {
  return app.state<NatsState>();
}

NatsTimings nats_timings(const framework::App& app) {
  return framework::installed<NatsTimings>(app);
}

void set_nats_timings(const framework::App& app, NatsTimings timings) {
  framework::install(app, timings);
}

}  // namespace kovraplus::stream
