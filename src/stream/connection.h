// The market-data connection: opening it (with recovery after the client gave up reconnecting),
// the WebSocket URL by environment and the handshake headers built from the session's tokens.
// Threads: the coroutines run on the shared runtime; nats_ws_url on any thread.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <string>

#include "common/result.h"
#include "context/deployment.h"
#include "framework/app.h"
#include "runtime/cancellation.h"
#include "stream/nats/types.h"

namespace kovraplus::stream {

// Path of the market-data WebSocket behind each environment's host.
inline constexpr const char* PRODUCTION_WS_PATH = "/ws/portfolio-order/";
inline constexpr const char* DEVELOPMENT_WS_PATH = "/forward-proxy-portfolio/";
// Reconnection attempts in a row before the client gives up.
inline constexpr int NATS_MAX_RECONNECTS = 5;

// 0: the deployment's production base + PRODUCTION_WS_PATH; 1 and -1: its development base +
// DEVELOPMENT_WS_PATH; any other value: empty.
std::string nats_ws_url(const context::Deployment& deployment, std::int32_t environment);

// "Sec-WebSocket-Protocol", "accesstoken", "authorization", in this order, from the current tokens.
// Fails without a user access token or with a token that is no valid header value.
asio::awaitable<Result<nats::Headers>> nats_ws_auth_headers(framework::App app);

// Opens the connection (replacing a running connection task). After the client gave up
// reconnecting it first resets and afterwards subscribes again to every stored subscription.
// Returns once the client exists, without waiting for the network; on failure it emits
// "failed_reconnect" and returns the error text.
asio::awaitable<Result<>> connect_nats(framework::App app);

// Closes the connection for good: status Closed, everything torn down and forgotten. Never fails.
asio::awaitable<void> disconnect_nats(framework::App app);

// The start of one connection: headers, a new connection task, and its report.
asio::awaitable<Result<>> start_nats_connection(framework::App app);

}  // namespace kovraplus::stream
