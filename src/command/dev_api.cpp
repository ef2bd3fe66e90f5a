/*
 * Reads and switches the API environment; set_is_uat writes the value to the database first and
 * changes the running application only once that write has succeeded, so a failed write leaves the
 * environment as it was.
 */
#include "command/dev_api.h"

#include "api/environment.h"
#include "api/session_hooks.h"
#include "store/database.h"

namespace kovraplus::command::dev_api {

asio::awaitable<std::int32_t> get_is_uat(Ctx& ctx) {
  co_return api::read_api_environment(ctx.app());
}

asio::awaitable<Result<>> set_is_uat(Ctx& ctx, std::int32_t newValue) {
  auto pool = co_await store::open_database_pool(ctx.app());
  // Nothing has changed at this point, so the caller can simply try again.
  if (!pool) co_return fail(std::move(pool).error());
  std::vector<store::Value> params{std::int64_t{newValue}};
  auto written =
      co_await pool->execute("INSERT OR REPLACE INTO dev_api_status (id, is_uat) VALUES (1, $1)", std::move(params));
  if (!written) co_return fail("Error inserting into dev_api_status: " + written.error().message);
  api::set_api_environment(ctx.app(), newValue);
  // A failed token fetch does not change the answer: the switch itself has happened.
  (void)co_await api::fetch_app_access_token(ctx.app());
  co_return Result<>{};
}

}  // namespace kovraplus::command::dev_api
