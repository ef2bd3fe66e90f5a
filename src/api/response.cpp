/*
 * Sorts an HTTP answer by its status into the body, an error value or a request to send the call
 * again. Error answers end in status_error, which puts the status's fixed text beside the decoded
 * body. A 401 first goes through a renewal guarded by per-application state, so concurrent 401s
 * queue and can share one success. The lock order is Revalidation::lock, then mutex, and both stay
 * held across the renewal and the sign-out.
 */
#include "api/response.h"

#include <chrono>
#include <optional>

#include "api/session_hooks.h"
#include "api/text_decode.h"
#include "framework/app_state.h"
#include "log/log.h"
#include "runtime/async_mutex.h"

namespace kovraplus::api {

namespace {

using Clock = std::chrono::steady_clock;

spdlog::logger& api_log() {
  return log::get("kovraplus::api");
}

// The application's 401 handling: one at a time (lock), and the instant of the last successful
// revalidation (guarded by mutex).
struct Revalidation {
  runtime::AsyncMutex lock;
  runtime::AsyncMutex mutex;
  std::optional<Clock::time_point> at;  // set on first use
};

// With the 30 s gap the result lies 31 s back: at a clock reading of 100 s it is 69 s, which
// passes the 30 s test in handle_api_response.
Clock::time_point initial_instant(Clock::time_point now) {
  // So that the first 401 after start always revalidates.
  auto gap = std::chrono::seconds(REVALIDATE_MIN_GAP_SECS + 1);
  return now.time_since_epoch() < gap ? now : now - gap;
}

ApiError status_error(const http::Response& response) {
  // A body that broke off is reported as a transport failure, so its partial text does not reach
  // data.
  if (response.body_error) return transport_error_to_api_error(*response.body_error);
  return ApiError{.message = status_error_message(response.status),
                  .status = response.status,
                  .data = decode_body_text(response.body, response.header("content-type"))};
}

}  // namespace

ApiError transport_error_to_api_error(const http::TransportError& error) {
  log::get("kovraplus::api").debug("transport failure: {}", error.text);
  if (error.timed_out()) return ApiError{.message = TIMED_OUT_TEXT};
  return ApiError{.message = status_error_message(error.status != 0 ? error.status : 200), .status = error.status};
}

ApiError deserialization_error(std::string_view reader_message) {
  api_log().error("Error parse_response: {}", reader_message);
  return ApiError{.message = DESERIALIZATION_ERROR_TEXT, .status = 0, .data = std::string(DECODING_BODY_TEXT)};
}

asio::awaitable<ResponseOutcome> handle_api_response(const framework::App& app, http::Response response) {
  // Exactly 200 counts as success; a 201 or 204 reaches the error value at the end.
  if (response.status == 200) {
    if (response.body_error) co_return deserialization_error(response.body_error->text);
    co_return std::move(response.body);
  }
  if (response.status == 401) {
    api_log().debug("Unauthorized 401 code response: refetch session token");
    // held keeps the shared state alive while this coroutine is suspended; last merely refers into
    // it.
    auto held = framework::shared_state<Revalidation>(app);
    Revalidation& last = *held;
    auto lock = co_await last.lock.lock();
    Clock::time_point now = Clock::now();
    auto last_guard = co_await last.mutex.lock();
    if (!last.at) last.at = initial_instant(now);
    if (now < *last.at || now - *last.at < std::chrono::seconds(REVALIDATE_MIN_GAP_SECS)) {
      last_guard.unlock();
      lock.unlock();
      co_return Resend{};
    }
    auto renewed = co_await revalidate_session(app);
    if (renewed) {
      // Stores the instant read before the renewal began, so the gap runs from its start: begun at
      // 100 s and done at 103 s, it spares 401s checked before 130 s another renewal. A failed
      // renewal leaves at as it was, and the next 401 tries again.
      last.at = now;
      api_log().debug("success get new token, retry fetching API");
      last_guard.unlock();
      lock.unlock();
      co_return Resend{};
    }
    // A failed sign-out sends no event, yet the caller still gets the 401 as its error.
    auto signed_out = co_await clean_session(app);
    if (signed_out) {
      framework::App handle = app;
      handle.emit("ExpiredLogout");
    } else {
      api_log().error("Logout failed: {}", signed_out.error().message);
    }
    last_guard.unlock();
    lock.unlock();
    co_return status_error(response);
  }
  if (response.status == 403) {
    // The event goes out beside the error, not instead of it: the caller still gets the 403.
    if (response.url.find("auth/pin") == std::string::npos) {
      framework::App handle = app;
      handle.emit("show_pin_form_immediately");
    }
  }
  co_return status_error(response);
}

}  // namespace kovraplus::api
