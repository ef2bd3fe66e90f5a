// The two background loops that keep the application token and the user tokens fresh.
// Threads: reset_refresh_cancel_token and cancel_refresh_loops from any thread;
// start_token_refresh_loops from any thread (it only spawns).
#pragma once

#include <chrono>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "common/result.h"
#include "framework/app.h"
#include "runtime/cancellation.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::auth {

inline constexpr int REFRESH_CHECK_SECS = 7;

// Cancels the application's loops of the current token and hands out a fresh one for the next pair.
runtime::CancellationToken reset_refresh_cancel_token(const framework::App& app);
// Cancels the current token without replacing it (sign-out): no loop runs until the next start.
void cancel_refresh_loops(const framework::App& app);

// Spawns refresh_user_access_token, then refresh_app_access_token; both end when either token is
// cancelled.
void start_token_refresh_loops(framework::App app, runtime::CancellationToken stop, runtime::CancellationToken cancel);

asio::awaitable<void> refresh_app_access_token(framework::App app, runtime::CancellationToken cancel,
                                               runtime::CancellationToken stop);
asio::awaitable<void> refresh_user_access_token(framework::App app, runtime::CancellationToken cancel,
                                                runtime::CancellationToken stop);

// The user loop's renewal with the stall gate closed, with the refresh token stored when the gate
// closed. A result that arrives after `cancel` was cancelled (a sign-out meanwhile) is dropped, so
// it cannot bring the cleared tokens back.
asio::awaitable<Result<>> reauthenticate_user(const framework::App& app, runtime::CancellationToken cancel);

// The wait of every cycle of the application's loops; tests shorten it.
void set_refresh_check_interval(const framework::App& app, std::chrono::milliseconds interval);

}  // namespace kovraplus::auth
