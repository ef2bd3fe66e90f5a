#include "features/trading_rules/stock_master.h"

#include "command/rest.h"
#include "features/trading_rules/endpoints.h"
#include "store/stock_master.h"

namespace kovraplus::trading_rules {

asio::awaitable<Result<std::string>> request_stock_init(const framework::App& app) {
  // The request of the stock_init command, so the reload and the page read the same list.
  auto body = co_await command::rest::send(app, STOCK_INIT);
  if (!body) co_return fail(body.error().message);
  co_return std::move(*body);
}

asio::awaitable<Result<std::string>> check_all_stock(command::Ctx& ctx) {
  co_return co_await store::refresh_stock_master_if_stale(ctx.app(), request_stock_init);
}

}  // namespace kovraplus::trading_rules
