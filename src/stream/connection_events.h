// What the program hooks into the NATS client: its events, the delay before each reconnection
// attempt, fresh handshake headers per attempt, and the recovery after the client gave up.
// Threads: the three callbacks are called from the client's own tasks and never block it; the
// coroutines run on the shared runtime.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>

#include "common/result.h"
#include "framework/app.h"
#include "stream/nats/types.h"
#include "stream/nats_state.h"

namespace kovraplus::stream {

// Logs the event and sends "connection_status" (true only for connected and slow consumer); a
// client that gave up reconnecting also sends "max_reconnects_reached" and marks the status.
void nats_event_callback(framework::App app, nats::Event event);
// "connection_status" with the flag; blocking-pool work.
void emit_connection_status(const framework::App& app, bool connected);
asio::awaitable<void> mark_max_reconnects_reached(framework::App app);

// Sends "reconnect_nats_callback" with the attempt number; returns the reconnect delay.
std::chrono::milliseconds reconnect_delay_callback(const framework::App& app, std::uint64_t attempt);
// The handshake headers of the current tokens. Without a user access token (after logout), or
// when the fetch does not finish, it also starts a clean shutdown of the connection.
asio::awaitable<Result<nats::Headers>> reconnect_header_callback(framework::App app);

// The reset before a recovery: status MaxReconnectsReached, teardown keeping the stored
// subscriptions.
asio::awaitable<void> reset_after_max_reconnects(NatsState& state);
// Subscribes every stored subscription again and restores its count. Failures are logged and
// skipped.
asio::awaitable<void> resubscribe_stored(framework::App app, NatsState& state);

}  // namespace kovraplus::stream
