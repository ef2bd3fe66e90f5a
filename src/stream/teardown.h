// Every way the market-data connection ends. Locks are taken in the order status (wrappers only),
// connection_task, listeners, client (held through the drain), shutdown_tx, subscriptions.
// Threads: the coroutines run on the shared runtime; close_nats_blocking on a thread that runs
// no runtime tasks (the main thread).
#pragma once

#include <boost/asio/awaitable.hpp>

#include "framework/app.h"
#include "stream/nats_state.h"

namespace kovraplus::stream {

// Stops the connection task and every forwarding task, takes the client out and, with
// `full_close`, drains and closes it and forgets the stored subscriptions. Cannot fail.
asio::awaitable<void> close_nats_connection(NatsState& state, bool full_close);
// Status Closed, then the full teardown.
asio::awaitable<void> close_nats(NatsState& state);
asio::awaitable<void> drain_and_close_nats(framework::App app);
// close_nats to completion, blocking the calling thread; bounded by the client's drain and close.
void close_nats_blocking(NatsState& state);

}  // namespace kovraplus::stream
