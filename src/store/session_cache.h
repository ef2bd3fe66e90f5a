// SessionCache: the in-memory copy of the session's tokens, set once at start-up.
//
// The cache is the application's managed state: empty until init_session_cache registers it, never
// replaced after. Every operation below fails with "Session not initialized" before that. Readers
// share an async read-write lock, writers hold it alone for one field update; waiters are served in
// arrival order, so a writer is not starved by readers. No lock is held across another wait.
//
// Threads: from coroutines of the shared runtime.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "framework/app.h"
#include "runtime/async_rwlock.h"
#include "store/pool.h"

namespace kovraplus::store {

inline constexpr std::int64_t REFRESH_MIN_INTERVAL_SECS = 60;
inline constexpr std::int64_t DEFAULT_REFRESH_INTERVAL_SECS = 300;

struct Session {
  std::string apim_token;                                       // empty when none
  std::string user_access_token;                                // empty when nobody is logged in
  std::string user_refresh_token;                               // empty when nobody is logged in
  std::int64_t expires_in = DEFAULT_REFRESH_INTERVAL_SECS;      // user-token refresh interval, s
  std::int32_t app_expires_in = DEFAULT_REFRESH_INTERVAL_SECS;  // application-token refresh interval, s
  std::chrono::system_clock::time_point last_updated_api_token;
  std::chrono::system_clock::time_point last_updated_user_access_token;
};

class SessionCache {
 public:
  explicit SessionCache(Session session) : session_(std::move(session)) {}

  // A copy under the read lock.
  asio::awaitable<Session> read();
  // change runs under the write lock; it must not wait.
  asio::awaitable<void> update(const std::function<void(Session&)>& change);

 private:
  runtime::AsyncRwLock lock_;
  Session session_;
};

// Opens a stored value of the encrypted rows (apim_token, user_access_token, user_refresh_token,
// auth_session). The token-storage code provides it; without one those rows count as absent.
using OpenSessionValue = std::function<Result<std::string>(std::string_view stored)>;

// 3/4 of the lifetime in seconds, at least REFRESH_MIN_INTERVAL_SECS (3600 -> 2700, 81 -> 60).
std::int32_t app_token_refresh_interval(std::int32_t seconds);
std::int64_t user_token_refresh_interval(std::int64_t seconds);

// Reads the token rows of the session table and registers the cache. Errors: "Failed to fetch
// session" (the query failed), a row whose name or content cannot be read, "Failed to set session"
// (already registered; the first record stays).
asio::awaitable<Result<>> init_session_cache(framework::App app, const Pool& pool,
                                             const OpenSessionValue& open);

// A copy of the whole record.
asio::awaitable<Result<Session>> read_session(const framework::App& app);

// The application token; the empty text when there is none.
asio::awaitable<Result<std::string>> get_app_access_token(const framework::App& app);
// The user tokens; an error when empty ("`user_access_token` not found in session.").
asio::awaitable<Result<std::string>> get_user_access_token(const framework::App& app);
asio::awaitable<Result<std::string>> get_user_refresh_token(const framework::App& app);

// apim_token and its time.
asio::awaitable<Result<>> set_app_access_token(const framework::App& app, std::string token);
// app_expires_in from the token's lifetime.
asio::awaitable<Result<>> set_app_token_refresh_interval(const framework::App& app, std::int32_t seconds);
// user_access_token and its time.
asio::awaitable<Result<>> set_user_access_token(const framework::App& app, std::string token);
asio::awaitable<Result<>> set_user_refresh_token(const framework::App& app, std::string token);
// expires_in from the login answer's lifetime.
asio::awaitable<Result<>> set_user_token_refresh_interval(const framework::App& app, std::int64_t seconds);

// Logout: the user tokens emptied, expires_in back to 300, both times now; the application token
// and its interval stay.
asio::awaitable<Result<>> clear_session_cache(const framework::App& app);

}  // namespace kovraplus::store
