/*
 * Compares the version kept in the session table with the running app's, and writes the latter
 * when they differ or no row exists. Success yields one of two constants telling which case
 * applied; a database failure comes back as an error result.
 */
#include "store/app_version.h"

#include "log/log.h"
#include "store/database.h"
#include "store/session_table.h"
#include "store/store_log.h"

namespace kovraplus::store {

asio::awaitable<Result<std::string>> store_app_version(const Pool& pool, std::string version) {
  auto written = co_await write_session_row(pool, SESSION_APP_VERSION, std::move(version));
  // Runs even when the write failed; if both fail, only the vacuum error is returned.
  auto vacuumed = co_await pool.execute("VACUUM;");
  if (!vacuumed) co_return fail("Error vacuuming table: " + vacuumed.error().message);
  if (!written) co_return fail("Error storing app version: " + written.error().message);
  co_return std::string(APP_VERSION_STORED);
}

asio::awaitable<Result<std::string>> check_app_version(const framework::App& app) {
  auto pool = co_await open_database_pool(app);
  if (!pool) co_return fail(std::move(pool).error());
  std::vector<Value> key{std::string(SESSION_APP_VERSION)};
  auto rows = co_await pool->fetch_all("SELECT content FROM session WHERE name = $1;", std::move(key));
  if (!rows) co_return fail("Error querying database: " + rows.error().message);
  const std::string& version = app.package().version;
  if (!rows->empty()) {
    auto stored = rows->front().text("content");
    if (!stored) {
      std::string text = "Error extracting value from the database: " + stored.error().message;
      store_log().info("{}", text);
      co_return fail(std::move(text));
    }
    // Tests equality, not order: with 1.3.0 stored and 1.2.0 running, the row is overwritten too.
    if (*stored == version) co_return std::string(APP_VERSION_UNCHANGED);
  }
  store_log().info("updating app version and reset UI settings");
  co_return co_await store_app_version(*pool, version);
}

}  // namespace kovraplus::store
