/*
 * Runs two background loops per sign-in, one renewing the application token and one the user's
 * tokens. In each cycle a loop reads the cached session, works out the token's age, waits, and
 * only then renews it if it was due. State shared per application holds the cancel token of the
 * current loops and the cycle length; a new login swaps that token and a logout cancels it. User
 * renewals pass through the stall gate, so that one renewal at a time spends a refresh token.
 */
#include "auth/refresh_loops.h"

#include <atomic>
#include <mutex>

#include "api/stall_gate.h"
#include "auth/app_token.h"
#include "auth/renewal.h"
#include "framework/app_state.h"
#include "log/log.h"
#include "runtime/race.h"
#include "runtime/runtime.h"
#include "store/session_cache.h"

namespace kovraplus::auth {

namespace {

// The token of the loops running now and the wait of their cycles, one of each per application.
struct RefreshLoops {
  // Guards current only; the interval is atomic because the loops read it without the lock.
  std::mutex mutex;
  runtime::CancellationToken current;
  std::atomic<std::int64_t> check_interval_ms{REFRESH_CHECK_SECS * 1000};
};

std::shared_ptr<RefreshLoops> loops_of(const framework::App& app) {
  return framework::shared_state<RefreshLoops>(app);
}

spdlog::logger& utils_log() {
  return log::get("kovraplus::utils");
}

struct Due {
  std::uint64_t interval;
  std::uint64_t age;
};

// Interval with its 60 s floor, and the age of the last update (60 when the clock went back).
Due due_of(std::int64_t stored_interval, std::chrono::system_clock::time_point updated) {
  // The floor also keeps negative values away from the unsigned cast, which would turn them into a
  // huge interval that never comes due. 300 stays 300 and 61 stays 61, while 60, 0 and -5 all give
  // 60.
  std::uint64_t interval = stored_interval >= 61 ? static_cast<std::uint64_t>(stored_interval) : 60;
  auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() - updated).count();
  std::uint64_t age = elapsed < 0 ? 60 : static_cast<std::uint64_t>(elapsed);
  return Due{interval, age};
}

// False when one of the tokens ended the wait.
asio::awaitable<bool> wait_cycle(const framework::App& app, const runtime::CancellationToken& cancel,
                                 const runtime::CancellationToken& stop) {
  auto wait = std::chrono::milliseconds(loops_of(app)->check_interval_ms.load());
  auto slept = co_await runtime::until_cancelled(runtime::sleep(wait, cancel), stop);
  co_return slept && *slept == runtime::SleepOutcome::Elapsed;
}

}  // namespace

// Cancelling and replacing happen under one lock, so of two callers at once the later one cancels
// the token the earlier one got.
runtime::CancellationToken reset_refresh_cancel_token(const framework::App& app) {
  auto loops = loops_of(app);
  std::lock_guard lock(loops->mutex);
  loops->current.cancel();
  loops->current = runtime::CancellationToken();
  return loops->current;
}

void cancel_refresh_loops(const framework::App& app) {
  auto loops = loops_of(app);
  std::lock_guard lock(loops->mutex);
  // The cancelled token stays in place until the next reset replaces it.
  loops->current.cancel();
}

void set_refresh_check_interval(const framework::App& app, std::chrono::milliseconds interval) {
  loops_of(app)->check_interval_ms.store(interval.count());
}

void start_token_refresh_loops(framework::App app, runtime::CancellationToken stop, runtime::CancellationToken cancel) {
  // Copies its arguments because the next call moves them, so the two calls cannot simply be
  // swapped.
  runtime::spawn(refresh_user_access_token(app, cancel, stop));
  runtime::spawn(refresh_app_access_token(std::move(app), std::move(cancel), std::move(stop)));
}

asio::awaitable<void> refresh_app_access_token(framework::App app, runtime::CancellationToken cancel,
                                               runtime::CancellationToken stop) {
  for (;;) {
    auto session = co_await store::read_session(app);
    if (!session) co_return;  // no cache: nothing to keep fresh
    // The age is taken before the wait, so a token that comes due during the wait is renewed a
    // cycle later.
    Due due = due_of(session->app_expires_in, session->last_updated_api_token);
    if (!co_await wait_cycle(app, cancel, stop)) co_return;
    if (due.age < due.interval) continue;
    utils_log().info("Refreshing app access token");
    AppTokenOutcome outcome = co_await fetch_app_access_token(app);
    // A refusal is not logged here; the fetch has already set the short retry interval, and the
    // loop goes on.
    if (auto* error = std::get_if<std::string>(&outcome)) utils_log().error("App token refresh error: {}", *error);
  }
}

asio::awaitable<void> refresh_user_access_token(framework::App app, runtime::CancellationToken cancel,
                                                runtime::CancellationToken stop) {
  for (;;) {
    auto session = co_await store::read_session(app);
    if (!session) co_return;
    Due due = due_of(session->expires_in, session->last_updated_user_access_token);
    if (!co_await wait_cycle(app, cancel, stop)) co_return;
    if (due.age < due.interval) continue;
    // Read again because the user may have signed out during the wait; the refresh token is then
    // empty and the renewal is skipped.
    auto current = co_await store::read_session(app);
    if (!current || current->user_refresh_token.empty()) continue;
    utils_log().info("Refreshing user access token");
    auto renewed = co_await reauthenticate_user(app, cancel);
    if (!renewed) utils_log().error("Reauthentication error: {}", renewed.error().message);
  }
}

asio::awaitable<Result<>> reauthenticate_user(const framework::App& app, runtime::CancellationToken cancel) {
  auto& log = log::get("kovraplus::command::authentication");
  log.info("Reauthenticating user using refresh token");
  auto app_token = co_await store::get_app_access_token(app);
  // Lives to the end of the coroutine, so the new tokens are stored before the next renewal gets
  // to read one.
  api::StallGateClosed gate = co_await api::close_stall_gate(app);
  // Read behind the gate: a renewal that held it meanwhile has spent the token read before, and
  // the broker takes each refresh token once.
  auto refresh_token = co_await store::get_user_refresh_token(app);
  if (!refresh_token) co_return fail(refresh_token.error());
  std::string bearer = app_token ? *app_token : std::string();
  auto renewed = co_await renew_user_tokens(app, std::move(bearer), std::move(*refresh_token));
  if (!renewed) co_return fail(renewed.error());
  // The received tokens are dropped, since storing them would bring the signed-out session back.
  // This counts as success, so the loop logs no error.
  if (cancel.is_cancelled()) co_return Result<>{};  // signed out meanwhile
  if (!renewed->access_token.empty()) {
    log.info("Saving new tokens to local storage");
    auto stored = co_await update_user_tokens_in_db(app, std::move(renewed->access_token),
                                                    std::move(renewed->refresh_token));
    if (!stored) co_return fail(stored.error());
  }
  log.info("Got new access token and refresh token!");
  co_return Result<>{};
}

}  // namespace kovraplus::auth
