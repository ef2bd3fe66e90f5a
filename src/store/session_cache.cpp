/*
 * Keeps one Session record in the application's managed state and serves copies of it.
 * init_session_cache fills the record from the session table and registers it; until then the
 * other operations that take the app fail. Getters go through read_session and pick a field from
 * their own copy, while setters pass a small function through change to SessionCache::update,
 * which runs it under the write lock. Setters alter memory only, so writing the session table is
 * up to the caller.
 */
#include "store/session_cache.h"

#include <boost/json/value.hpp>

#include <limits>

#include "json/json.h"
#include "store/database.h"
#include "store/session_table.h"
#include "store/text.h"

namespace kovraplus::store {

namespace {

using WallClock = std::chrono::system_clock;

// 3x/4 truncated, without the overflow of computing 3x first.
template <class T>
T three_quarters(T x) {
  // Splits x into 4q + r: 83 gives 20 * 3 + 3 * 3 / 4 = 60 + 2 = 62. For the largest int32,
  // 2147483647, the result is 1610612735, although 3x would not fit.
  return static_cast<T>(x / 4 * 3 + x % 4 * 3 / 4);
}

template <class T>
T refresh_interval(T seconds) {
  // The floor also covers zero and negative lifetimes: 100 gives 75, while 80, 0 and -5 all give
  // 60.
  T q = three_quarters(seconds);
  return q > static_cast<T>(REFRESH_MIN_INTERVAL_SECS) ? q : static_cast<T>(REFRESH_MIN_INTERVAL_SECS);
}

std::shared_ptr<SessionCache> cache_of(const framework::App& app) {
  return app.try_state<SessionCache>();
}

Unexpected<Error> not_initialized() {
  return fail("Session not initialized");
}

// Takes the change by reference: GCC 12 destroys a by-value lambda argument of a coroutine twice
// when the call is the operand of co_await.
asio::awaitable<Result<>> change(const framework::App& app, const std::function<void(Session&)>& f) {
  auto cache = cache_of(app);
  if (!cache) co_return not_initialized();
  co_await cache->update(f);
  co_return Result<>{};
}

std::string open_token(const std::optional<std::string>& content, const OpenSessionValue& open) {
  // A missing opener or a value that cannot be opened gives an empty token, not an error, so
  // start-up goes on as if none were stored. NULL content is handed to the opener as empty text.
  if (!open) return {};
  auto opened = open(content.value_or(""));
  return opened ? std::move(*opened) : std::string{};
}

// data.expires_in of the stored login answer, taken as it is.
std::optional<std::int64_t> login_expires_in(const std::optional<std::string>& content,
                                             const OpenSessionValue& open) {
  // Any gap on the way to the number (no row content, no opener, bad JSON, a missing key, another
  // type) ends in nullopt, and the caller falls back to 300.
  if (!content || !open) return std::nullopt;
  auto text = open(*content);
  if (!text) return std::nullopt;
  auto parsed = json::parse(*text, json::Duplicates::keep_last);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto* data = parsed->as_object().if_contains("data");
  if (!data || !data->is_object()) return std::nullopt;
  auto* expires = data->as_object().if_contains("expires_in");
  if (!expires) return std::nullopt;
  if (expires->is_int64()) return expires->as_int64();
  // The range is checked before the cast, since a larger value would turn negative. Such a value,
  // like a fraction, counts as absent.
  if (expires->is_uint64() &&
      expires->as_uint64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return static_cast<std::int64_t>(expires->as_uint64());
  }
  return std::nullopt;
}

}  // namespace

asio::awaitable<Session> SessionCache::read() {
  auto guard = co_await lock_.read();
  // The copy is made before the guard is released, so callers may change or move from it without
  // touching the cache.
  co_return session_;
}

asio::awaitable<void> SessionCache::update(const std::function<void(Session&)>& change) {
  auto guard = co_await lock_.write();
  // Runs without suspending, so the write lock is held only for the change itself.
  change(session_);
}

std::int32_t app_token_refresh_interval(std::int32_t seconds) {
  return refresh_interval(seconds);
}
std::int64_t user_token_refresh_interval(std::int64_t seconds) {
  return refresh_interval(seconds);
}

asio::awaitable<Result<>> init_session_cache(framework::App app, const Pool& pool,
                                             const OpenSessionValue& open) {
  // Filled locally and registered only when complete, so a failed read leaves no half-filled
  // cache. Both pool and open are references used across a wait or after it; the caller must keep
  // them alive until this finishes.
  Session session;
  // A name without a row keeps its default: an empty token or 300 seconds. A further stored field
  // needs both its name in this list and a branch below.
  auto rows = co_await pool.fetch_all(
      "SELECT name, content FROM session WHERE name IN ('apim_token', 'user_access_token', "
      "'user_refresh_token', 'auth_session', 'app_expires_in')");
  if (!rows) co_return fail("Failed to fetch session");
  for (const Row& row : *rows) {
    auto name = row.text("name");
    if (!name) co_return fail(std::move(name).error());
    auto content = read_session_content(row);
    if (!content) co_return fail(std::move(content).error());
    if (*name == SESSION_APIM_TOKEN) {
      session.apim_token = open_token(*content, open);
    } else if (*name == SESSION_USER_ACCESS_TOKEN) {
      session.user_access_token = open_token(*content, open);
    } else if (*name == SESSION_USER_REFRESH_TOKEN) {
      session.user_refresh_token = open_token(*content, open);
    } else if (*name == SESSION_AUTH_SESSION) {
      // The stored number is used without the 3/4 cut that set_user_token_refresh_interval makes:
      // 3600 stays 3600 here.
      session.expires_in = login_expires_in(*content, open).value_or(DEFAULT_REFRESH_INTERVAL_SECS);
    } else if (*name == SESSION_APP_EXPIRES_IN) {
      std::optional<std::int32_t> seconds;
      // NULL or text that does not parse as an int32 leaves seconds empty, which gives 300.
      if (*content) seconds = parse_decimal<std::int32_t>(**content);
      session.app_expires_in = seconds.value_or(DEFAULT_REFRESH_INTERVAL_SECS);
    }
  }
  // The query reads no update times, so both ages are counted from start-up and not from when the
  // tokens were issued.
  session.last_updated_api_token = session.last_updated_user_access_token = WallClock::now();
  if (!app.manage(std::make_shared<SessionCache>(std::move(session))))
    co_return fail("Failed to set session");
  co_return Result<>{};
}

asio::awaitable<Result<Session>> read_session(const framework::App& app) {
  auto cache = cache_of(app);
  if (!cache) co_return not_initialized();
  co_return co_await cache->read();
}

asio::awaitable<Result<std::string>> get_app_access_token(const framework::App& app) {
  auto session = co_await read_session(app);
  if (!session) co_return fail(std::move(session).error());
  // Moves out of the local copy; the cached token stays. An empty token is a success here, unlike
  // in the two user-token getters.
  co_return std::move(session->apim_token);
}

asio::awaitable<Result<std::string>> get_user_access_token(const framework::App& app) {
  auto session = co_await read_session(app);
  if (!session) co_return fail(std::move(session).error());
  if (session->user_access_token.empty()) co_return fail("`user_access_token` not found in session.");
  co_return std::move(session->user_access_token);
}

asio::awaitable<Result<std::string>> get_user_refresh_token(const framework::App& app) {
  auto session = co_await read_session(app);
  if (!session) co_return fail(std::move(session).error());
  if (session->user_refresh_token.empty()) co_return fail("`user_refresh_token` in session.");
  co_return std::move(session->user_refresh_token);
}

asio::awaitable<Result<>> set_app_access_token(const framework::App& app, std::string token) {
  // Capturing token by reference is sound because this coroutine's frame holds it until change has
  // finished. Token and time are set under one lock, so a reader cannot see the new token with the
  // old time.
  const std::function<void(Session&)> f = [&token](Session& s) {
    s.apim_token = std::move(token);
    s.last_updated_api_token = WallClock::now();
  };
  co_return co_await change(app, f);
}

asio::awaitable<Result<>> set_app_token_refresh_interval(const framework::App& app, std::int32_t seconds) {
  const std::function<void(Session&)> f = [seconds](Session& s) {
    // Stores the refresh interval, not the lifetime: 3600 becomes 2700. The token's update time is
    // left alone.
    s.app_expires_in = app_token_refresh_interval(seconds);
  };
  co_return co_await change(app, f);
}

asio::awaitable<Result<>> set_user_access_token(const framework::App& app, std::string token) {
  const std::function<void(Session&)> f = [&token](Session& s) {
    s.user_access_token = std::move(token);
    s.last_updated_user_access_token = WallClock::now();
  };
  co_return co_await change(app, f);
}

asio::awaitable<Result<>> set_user_refresh_token(const framework::App& app, std::string token) {
  // No time is recorded for the refresh token; last_updated_user_access_token follows the access
  // token only.
  const std::function<void(Session&)> f = [&token](Session& s) { s.user_refresh_token = std::move(token); };
  co_return co_await change(app, f);
}

asio::awaitable<Result<>> set_user_token_refresh_interval(const framework::App& app, std::int64_t seconds) {
  const std::function<void(Session&)> f = [seconds](Session& s) {
    s.expires_in = user_token_refresh_interval(seconds);
  };
  co_return co_await change(app, f);
}

asio::awaitable<Result<>> clear_session_cache(const framework::App& app) {
  // One function does the whole logout, so no reader can see one user token cleared and the other
  // still present.
  const std::function<void(Session&)> f = [](Session& s) {
    s.user_access_token.clear();
    s.user_refresh_token.clear();
    s.expires_in = DEFAULT_REFRESH_INTERVAL_SECS;
    s.last_updated_api_token = s.last_updated_user_access_token = WallClock::now();
  };
  co_return co_await change(app, f);
}

}  // namespace kovraplus::store
