/*
 * Connects the NATS client's callbacks to the rest of the program and holds the two halves of a
 * recovery. The callbacks are plain functions or answer the client directly, so work that takes a
 * lock, may block or closes the connection is spawned as a task of its own. The status set when
 * the client gives up is what connect_nats later reads to decide on a recovery. That recovery
 * resets first, keeping the stored subscriptions, and replays them once a new client exists.
 */
#include "stream/connection_events.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "log/log.h"
#include "runtime/runtime.h"
#include "stream/connection.h"
#include "stream/nats_log.h"
#include "stream/subscriptions.h"
#include "stream/teardown.h"

namespace kovraplus::stream {

namespace {

asio::awaitable<void> emit_connection_status_task(framework::App app, bool connected) {
  // The job owns the app handle, since it runs on another thread after the callback has returned.
  auto job = [app = std::move(app), connected] { emit_connection_status(app, connected); };
  co_await runtime::spawn_blocking(std::move(job));
}

}  // namespace

void emit_connection_status(const framework::App& app, bool connected) {
  try {
    framework::App handle = app;
    handle.emit("connection_status", connected ? "true" : "false");
  } catch (const std::exception& e) {
    nats_log().error("Failed to emit connection_status: {}", e.what());
  }
}

// A coroutine of its own because the status lock has to be awaited, which the plain event callback
// cannot do.
asio::awaitable<void> mark_max_reconnects_reached(framework::App app) {
  auto status = co_await get_nats_state(app).status.lock();
  *status = NatsStatus::MaxReconnectsReached;
}

void nats_event_callback(framework::App app, nats::Event event) {
  // False unless a case below sets it, so server and client errors are also announced as not
  // connected.
  bool connected = false;
  switch (event.kind) {
    case nats::EventKind::Connected:
      nats_log().debug("nats connected");
      connected = true;
      break;
    case nats::EventKind::Disconnected:
      nats_log().debug("nats disconnected");
      break;
    case nats::EventKind::LameDuckMode:
    case nats::EventKind::Draining:
    case nats::EventKind::Closed:
      break;
    case nats::EventKind::SlowConsumer:
      nats_log().error("Slow consumer on subscription {} — messages being dropped!", event.sid);
      // Dropped messages mean a slow reader, not a lost link, so the connection still counts as
      // up.
      connected = true;
      break;
    case nats::EventKind::ServerError:
      nats_log().error("nats server error: {}", event.text);
      break;
    case nats::EventKind::ClientError:
      if (event.client_error == nats::ClientErrorKind::MaxReconnectsReached) {
        app.emit("max_reconnects_reached", "null");
        // The event above goes out at once while the status is set by a separate task, so a
        // listener may hear of it before the status has changed.
        runtime::spawn(mark_max_reconnects_reached(app));
      }
      nats_log().error("nats client error: {}", event.text);
      break;
  }
  runtime::spawn(emit_connection_status_task(std::move(app), connected));
}

std::chrono::milliseconds reconnect_delay_callback(const framework::App& app, std::uint64_t attempt) {
  framework::App handle = app;
  handle.emit("reconnect_nats_callback", std::to_string(attempt));
  return nats_timings(app).reconnect_delay;
}

asio::awaitable<Result<nats::Headers>> reconnect_header_callback(framework::App app) {
  nats_log().debug("reconnect with header callback");
  // Run as a separate task so that an exception surfaces at the join and can be told apart from an
  // ordinary error result.
  auto fetch = runtime::spawn_with_handle(nats_ws_auth_headers(app));
  Result<nats::Headers> headers = fail("");
  std::string failure;
  bool finished = true;
  try {
    headers = co_await fetch.join();
  } catch (const std::exception& e) {
    finished = false;
    failure = e.what();
  } catch (...) {
    finished = false;
    failure = "unknown failure";
  }
  if (!finished) {
    nats_log().error("Header fetch task panicked: {}", failure);
    // Spawned, not awaited, so that this callback can still answer the client that is about to be
    // closed.
    runtime::spawn(drain_and_close_nats(app));
    co_return fail(std::move(failure));
  }
  if (!headers) {
    const std::string& text = headers.error().message;
    nats_log().error("Failed to create custom header: {}", text);
    // Matches the text passed on by nats_ws_auth_headers. Other errors, such as a token that is no
    // valid header value, are returned without a shutdown.
    if (text.find("not found in session") != std::string::npos) {
      nats_log().warn("Missing tokens after logout — triggering clean NATS shutdown");
      runtime::spawn(drain_and_close_nats(app));
    }
  }
  co_return headers;
}

asio::awaitable<void> reset_after_max_reconnects(NatsState& state) {
  {
    auto status = co_await state.status.lock();
    *status = NatsStatus::MaxReconnectsReached;
  }
  // The false keeps the stored subscriptions, which resubscribe_stored needs afterwards.
  co_await close_nats_connection(state, false);
}

asio::awaitable<void> resubscribe_stored(framework::App app, NatsState& state) {
  nats_log().info("Resubscribe after max reconnect reached");
  std::vector<std::pair<std::string, StoredSubscription>> stored;
  {
    auto subscriptions = co_await state.subscriptions.lock();
    // Works on a copy, so the lock is not held while subscribe_listener uses the same state, and
    // changes to the map cannot disturb the loop.
    stored.assign(subscriptions->begin(), subscriptions->end());
  }
  for (auto& [key, entry] : stored) {
    std::string subject = entry.subject;
    MessageHandler handler = entry.handler;
    std::optional<std::string> listener_name = entry.listener_name;
    auto subscribed = co_await subscribe_listener(app, std::move(subject), state, std::move(handler),
                                                  std::move(listener_name));
    if (!subscribed) {
      nats_log().error("Failed to resubscribe {}: {}", key, subscribed.error().message);
      // One failed subject does not keep the others from being restored.
      continue;
    }
    const std::string& live = *subscribed;
    if (live != key) {
      nats_log().warn("Resubscribe produced a different listener_name than expected: {} vs {}", live, key);
    }
    {
      auto listeners = co_await state.listeners.lock();
      // The count is assigned, not added: a stored count of 3 is 3 again, whatever the new
      // subscription started with. The lookup uses the live name, which may differ from the stored
      // key.
      if (auto it = listeners->find(live); it != listeners->end()) it->second.count = entry.count;
    }
    {
      auto subscriptions = co_await state.subscriptions.lock();
      if (auto it = subscriptions->find(live); it != subscriptions->end()) it->second.count = entry.count;
    }
  }
}

}  // namespace kovraplus::stream
