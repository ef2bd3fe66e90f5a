/*
 * Fetches the stock master's initial data and hands that request to the store as a function, so
 * the store decides when it is sent. The response body travels back as an unparsed string.
 */
#include "command/stock_master.h"

#include "api/sender.h"
#include "store/stock_master.h"

namespace kovraplus::command::stock_master {

asio::awaitable<Result<std::string>> request_stock_init(const framework::App& app) {
  api::HeaderMap headers = co_await api::build_request_headers(app, true);
  api::ApiRequest request{.headers = std::move(headers),
                          .service = api::ApiService::StockUtilV1,
                          .path = "stockinit",
                          .query = api::QueryPairs{{"seq", std::int64_t{1}}},
                          .app = app};
  auto body = co_await api::send_plain_request(std::move(request));
  // Only the error's message is carried on to the caller.
  if (!body) co_return fail(body.error().message);
  co_return std::move(*body);
}

asio::awaitable<Result<std::string>> check_all_stock(Ctx& ctx) {
  co_return co_await store::refresh_stock_master_if_stale(ctx.app(), request_stock_init);
}

}  // namespace kovraplus::command::stock_master
