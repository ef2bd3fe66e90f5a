/*
 * Runs the push listener as a background task and keeps its handle and stop token in one slot per
 * application. A start takes the old entry out of the slot under the mutex, cancels it if it still
 * runs, and hands it to the new task, which waits for it before touching the registration or the
 * stored ids. The task then passes the registration, the ids and a message callback to listen(). A
 * stop takes the entry out in the same way but waits itself, after releasing the mutex.
 */
#include "features/push/listener.h"

#include <cstdio>
#include <mutex>
#include <optional>

#include "context/deployment.h"
#include "features/push/message_handling.h"
#include "features/push/persistent_ids.h"
#include "features/push/registration.h"
#include "features/push/sync_log.h"
#include "framework/app_state.h"
#include "push/listen.h"
#include "runtime/cancellation.h"
#include "runtime/runtime.h"

namespace kovraplus::push {

namespace {

struct Listening {
  runtime::JoinHandle<void> task;
  runtime::CancellationToken stop;
};

// The application's one listener slot.
struct PushServiceSlot {
  std::mutex mutex;
  std::optional<Listening> listening;
};

// The parameters are taken by value because the coroutine outlives the call that spawned it;
// references would dangle after the first wait.
asio::awaitable<void> start_push_listener(framework::App app, runtime::CancellationToken stop,
                                          std::optional<Listening> previous) {
  if (previous) co_await previous->task.join();
  auto registration = co_await register_push(app);
  auto ids = co_await get_persistent_ids(app);
  if (!ids) {
    std::fprintf(stderr, "Could not get saved persistent Ids %s\n", ids.error().message.c_str());
    co_return;
  }
  // Both early returns come before the reset below, so after a failed registration or read the
  // stored ids are still there for the next start.
  if (!registration) {
    sync_log().error("Failed to register FCM: {}", registration.error().message);
    co_return;
  }
  // The token and the key material stay out of the log.
  sync_log().debug("Registration Data: (token withheld)");
  (void)co_await reset_persistent_id(app);
  // Catches a stop requested during the waits above, before a connection is opened.
  if (stop.is_cancelled()) co_return;
  auto credentials = checkin_credentials(registration->gcm);
  if (!credentials) {
    std::fprintf(stderr, "Error Starting Push Notification%s\n", credentials.error().message.c_str());
    co_return;
  }
  PushEndpoints endpoints = context::deployment(app)->push.endpoints;
  MessageCallback on_message = [app](std::string payload, std::optional<std::string> id) {
    handle_push_message(app, std::move(payload), std::move(id));
  };
  // Tests put their own clock and limits on the application.
  PushLimits limits = framework::installed<PushLimits>(app);
  WebPushKeys keys = registration->keys;
  auto ended = co_await listen(std::move(endpoints), *credentials, std::move(keys), std::move(*ids),
                               std::move(on_message), stop, std::move(limits));
  if (!ended) std::fprintf(stderr, "Error Starting Push Notification%s\n", ended.error().message.c_str());
}

}  // namespace

void spawn_push_listener(framework::App app) {
  auto slot = framework::shared_state<PushServiceSlot>(app);
  std::lock_guard lock(slot->mutex);
  std::optional<Listening> previous = std::move(slot->listening);
  // Moving from an optional leaves it engaged with a moved-from value, so the slot has to be
  // emptied explicitly.
  slot->listening.reset();
  if (previous && !previous->task.is_finished()) {
    previous->stop.cancel();
    sync_log().info("Success stop push service");
  }
  runtime::CancellationToken stop;
  // The task gets a copy of the token and the slot keeps the other, which is how a later cancel
  // reaches the task.
  auto task = runtime::spawn_with_handle(start_push_listener(app, stop, std::move(previous)));
  slot->listening.emplace(Listening{std::move(task), std::move(stop)});
}

asio::awaitable<bool> stop_push_service(framework::App app) {
  auto slot = framework::shared_state<PushServiceSlot>(app);
  std::optional<Listening> stopped;
  {
    std::lock_guard lock(slot->mutex);
    if (!slot->listening) co_return false;
    const bool finished = slot->listening->task.is_finished();
    sync_log().debug("{}", finished ? "true" : "false");
    if (finished) co_return false;
    slot->listening->stop.cancel();
    sync_log().info("Success stop push service");
    // Taken out under the lock, so that the wait below runs without the mutex and a second stop
    // finds an empty slot.
    stopped = std::move(slot->listening);
    slot->listening.reset();
  }
  co_await stopped->task.join();
  co_return true;
}

}  // namespace kovraplus::push
