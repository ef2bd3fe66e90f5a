// The feature's table: REST rows for the calls that are one descriptor, and the bodies of the
// placement that picks its path from the order, the two calls whose body record is built from
// several arguments, and the acceptance of the advanced-order terms, which also writes the session.
#include "features/orders/commands.h"

#include <utility>
#include <vector>

#include "api/error.h"
#include "command/api_answer.h"
#include "command/rest_row.h"
#include "context/app_context.h"
#include "features/orders/endpoints.h"
#include "json/json.h"
#include "log/log.h"
#include "platform/device_info.h"
#include "store/database.h"
#include "store/session_table.h"

namespace kovraplus::orders {

namespace {

using command::Answer;
using command::Arg;
using command::Ctx;
using std::string;

// Name of the session row that records the accepted terms; it is written with the value "1".
inline constexpr const char* SKU_ADV_ORDER_STATUS = "sku_adv_order_status";

spdlog::logger& orders_log() {
  return log::get("kovraplus::api");
}

// An unsplit order goes to the service's root path, a split one ("Normal" or "Random") to "split".
asio::awaitable<Answer> post_buy_sell_order(Ctx& ctx, string requestBody) {
  // The page's text is read into the record first, because the choice of path depends on a field
  // of it. Text that cannot be read is answered as an error here, and no order is sent.
  auto order = rest::read_request<BuySellRequest>(requestBody);
  if (!order) co_return api::error_answer(order.error());
  framework::App app = ctx.app();
  const rest::Endpoint& endpoint = order->split ? PLACE_SPLIT_ORDER : PLACE_ORDER;
  // What goes out is the record encoded again, not the page's own text. Both endpoints get the
  // same body, so the split choice changes only the descriptor.
  std::string body = json::encode(*order);
  co_return co_await rest::execute(app, endpoint, std::move(body));
}

// The page passes the client code and the items as separate arguments; they are joined here into
// the one record that the service takes as its body. Both are moved, so neither may be used after
// the encoding.
asio::awaitable<Answer> post_order_market_bulk_sell(Ctx& ctx, string clientCode, std::vector<BulkSellItem> listSell) {
  framework::App app = ctx.app();
  std::string body = json::encode(BulkSellRequest{.clientCode = std::move(clientCode), .listSell = std::move(listSell)});
  co_return co_await rest::execute(app, MARKET_BULK_SELL, std::move(body));
}

// Packs five separate arguments into one body. The four leading numbers are all doubles, so
// swapping two of them would still compile; the named initializers below keep each value with its
// field.
asio::awaitable<Answer> update_user_budget(Ctx& ctx, double budgetValue, double budgetFrac1, double budgetFrac2,
                                           double budgetFrac3, std::vector<double> fractions) {
  framework::App app = ctx.app();
  std::string body = json::encode(BudgetRequest{.budgetValue = budgetValue,
                                                .budgetFrac1 = budgetFrac1,
                                                .budgetFrac2 = budgetFrac2,
                                                .budgetFrac3 = budgetFrac3,
                                                .fractions = std::move(fractions)});
  co_return co_await rest::execute(app, UPDATE_USER_BUDGET, std::move(body));
}

// A failure on this side before anything is sent: the page reads it as a refused request.
Answer local_failure(std::string message) {
  return api::error_answer(api::ApiError{.message = std::move(message), .status = 400});
}

// Reads the "username" row of the session table. A failed query, a missing row, unreadable content
// and a NULL content each end with their own text, so success means that a string was stored. The
// pool is held by reference across the wait, so the caller must keep it alive until this coroutine
// finishes.
asio::awaitable<Result<std::string>> stored_username(const store::Pool& pool) {
  std::string query = "SELECT content FROM session WHERE name = $1;";
  std::vector<store::Value> key{std::string("username")};
  auto row = co_await pool.fetch_optional(std::move(query), std::move(key));
  if (!row) co_return fail("Error querying database: " + row.error().message);
  if (!*row) co_return fail(std::string("No row found for `username` in the database."));
  auto content = store::read_session_content(**row);
  if (!content) co_return fail("Error extracting value from the database: " + content.error().message);
  // The content is a second optional inside the result. This check has to come before the
  // `**content` below, which would otherwise dereference an empty optional.
  if (!*content) co_return fail(std::string("Error extracting value from the database: the content is NULL"));
  co_return std::move(**content);
}

// Reports the acceptance, then marks the terms accepted in the session whatever the report's
// outcome; the page is answered with the report's outcome.
asio::awaitable<Answer> update_sku_adv_order(Ctx& ctx) {
  framework::App app = ctx.app();
  auto pool = co_await store::open_database_pool(app);
  // This failure and the one for the username return before the report, so in both cases nothing
  // is sent and the status row is left as it was.
  if (!pool) co_return local_failure("Error creating database pool: " + pool.error().message);
  auto username = co_await stored_username(*pool);
  if (!username) co_return local_failure(std::move(username).error().message);
  // The command takes no arguments from the page: the username comes from the session, the series
  // from the device and the version from the program's own constant.
  std::string body = json::encode(SkuAdvOrderRequest{.username = std::move(*username),
                                                     .deviceSeries = platform::device_info_or_unknown().series,
                                                     .deviceType = "DESKTOP",
                                                     .appVersion = std::string(context::VERSION)});
  // The answer is kept in a variable instead of being returned at once, so that the session write
  // below still runs.
  Answer answer = co_await rest::execute(app, ACCEPT_ADVANCED_ORDER_TERMS, std::move(body));
  std::string name = SKU_ADV_ORDER_STATUS, accepted = "1";
  auto written = co_await store::write_session_row(*pool, std::move(name), std::move(accepted));
  // A failed write is only logged. The page still gets the report's answer and cannot tell from it
  // that the row is missing.
  if (!written) orders_log().warn("The advanced-order terms status was not stored: {}", written.error().message);
  co_return answer;
}

// REST rows pair a command with one descriptor; ASYNC rows name a coroutine above, with arguments
// in the order of its parameters after `ctx`. Where the single argument is `requestBody`, the page
// hands over the whole body as one string, while `post_order_market` takes its fields one by one.
constexpr auto TABLE = command::table({
    ASYNC("post_buy_sell_order", post_buy_sell_order, Arg<string>{"requestBody"}),
    REST("post_buy_sell_order_smart", PLACE_SMART_ORDER, Arg<string>{"requestBody"}),
    REST("post_buy_sell_order_advanced", PLACE_ADVANCED_ORDER, Arg<string>{"requestBody"}),
    REST("post_order_market", PLACE_MARKET_ORDER, Arg<string>{"clOrderRef"}, Arg<string>{"buySell"},
         Arg<string>{"stockCode"}, Arg<std::int64_t>{"ordType"}, Arg<std::int64_t>{"ordQty"},
         Arg<string>{"clientCode"}),
    ASYNC("post_order_market_bulk_sell", post_order_market_bulk_sell, Arg<string>{"clientCode"},
          Arg<std::vector<BulkSellItem>>{"listSell"}),
    REST("post_amend_order", AMEND_ORDER, Arg<string>{"requestBody"}),
    REST("post_amend_bulk_order", AMEND_BULK_ORDER, Arg<string>{"requestBody"}),
    REST("post_amend_trading_limit", AMEND_TRADING_LIMIT, Arg<string>{"requestBody"}),
    REST("post_withdraw_order", WITHDRAW_ORDER, Arg<string>{"requestBody"}),
    REST("post_withdraw_order_bulk", WITHDRAW_BULK_ORDER, Arg<string>{"requestBody"}),
    REST("post_withdraw_order_smart", WITHDRAW_SMART_ORDER, Arg<string>{"requestBody"}),
    REST("post_withdraw_advanced_order", WITHDRAW_ADVANCED_ORDER, Arg<string>{"requestBody"}),
    REST("get_order_buying_power_by_stock_code", GET_BUYING_POWER_BY_STOCK, Arg<string>{"clientCode"},
         Arg<string>{"stockCode"}),
    REST("get_user_budget", GET_USER_BUDGET),
    ASYNC("update_user_budget", update_user_budget, Arg<double>{"budgetValue"}, Arg<double>{"budgetFrac1"},
          Arg<double>{"budgetFrac2"}, Arg<double>{"budgetFrac3"}, Arg<std::vector<double>>{"fractions"}),
    ASYNC("update_sku_adv_order", update_sku_adv_order),
});

constexpr command::CommandSet COMMANDS = TABLE.set();

}  // namespace

// Returns the constant by reference; it exists for the whole run, so no copy is needed.
const command::CommandSet& commands() {
  return COMMANDS;
}

}  // namespace kovraplus::orders
