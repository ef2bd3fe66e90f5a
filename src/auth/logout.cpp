/*
 * Signs the user out on this machine: it deletes the stored user tokens and the sealed login
 * answer, clears the cached user tokens, then cancels the refresh loops and drops the proxy
 * cookies. After resetting the session state row it calls the optional hooks for the PIN lock, the
 * push service and NATS. Last, it destroys the windows not labelled "main". The outcome of the
 * deletes is judged only at the end, so a failed one does not keep the cache from being cleared.
 */
#include "auth/logout.h"

#include "api/proxy.h"
#include "auth/refresh_loops.h"
#include "auth/services.h"
#include "log/log.h"
#include "runtime/main_thread.h"
#include "store/database.h"
#include "store/session_cache.h"
#include "store/session_table.h"

namespace kovraplus::auth {

asio::awaitable<Result<std::string>> clean_session(framework::App app) {
  auto& auth_log = log::get("kovraplus::command::authentication");
  auto pool = co_await store::open_database_pool(app);
  if (!pool) co_return fail("Error getting database pool: " + pool.error().message);

  std::vector<store::Value> names{std::string("user_access_token"), std::string("user_refresh_token")};
  auto deleted = co_await pool->execute("DELETE FROM session WHERE name = $1 OR name = $2;", std::move(names));
  // The sealed login answer holds the same tokens; the remembered user name stays.
  std::vector<store::Value> login_answer{std::string(store::SESSION_AUTH_SESSION)};
  auto forgotten = co_await pool->execute("DELETE FROM session WHERE name = $1;", std::move(login_answer));

  if (auto cache = app.try_state<store::SessionCache>()) {
    // The application token in the cache is left as it is. The new update times restart both ages
    // at zero.
    const std::function<void(store::Session&)> sign_out = [](store::Session& s) {
      auto now = std::chrono::system_clock::now();
      s.user_access_token.clear();
      s.user_refresh_token.clear();
      s.expires_in = 300;
      s.last_updated_api_token = now;
      s.last_updated_user_access_token = now;
    };
    co_await cache->update(sign_out);
  }
  // A renewal still waiting for its answer sees the cancelled token afterwards and drops the
  // tokens it received.
  cancel_refresh_loops(app);
  api::clear_proxy_cookies(app);
  log::get("kovraplus::command::session_cache").info("Session cleaned, refresh loops stopped");

  std::vector<store::Value> state{std::string("session_state"), std::string(store::FRESH_SESSION_STATE)};
  auto reset = co_await pool->execute("INSERT OR REPLACE INTO session (name, content) VALUES ($1, $2);", std::move(state));
  if (!reset) co_return fail("Error resetting session: " + reset.error().message);
  if (auto reset_pin_lock = session_services(app).reset_pin_lock) reset_pin_lock(app);

  auth_log.info("Trying to stop push service!");
  if (auto stop_push = session_services(app).stop_push_listener) {
    if (co_await stop_push(app)) auth_log.info("Success stopping the push service");
  }
  auth_log.info("Trying to close nats connection!");
  if (auto disconnect = session_services(app).disconnect_nats) co_await disconnect(app);
  auth_log.info("Success closing the nats connection");

  // Closed without a close request the page could intercept.
  auto close_others = [app]() mutable {
    for (const auto& window : app.windows()) {
      if (window->label() != "main") window->destroy();
    }
  };
  co_await runtime::run_on_main(std::move(close_others));

  // The count comes from the first delete alone: two token rows give "Deleted 2 rows" even when
  // the login answer was deleted as well.
  if (!deleted || !forgotten) co_return fail("Error executing query");
  co_return "Deleted " + std::to_string(deleted->rows_affected) + " rows";
}

}  // namespace kovraplus::auth
