// The feature's table: one REST descriptor of endpoints.h per command, and the order book, which
// asks the older service when the newer one does not have the book.
#include "features/quotes/commands.h"

#include <array>
#include <optional>
#include <vector>

#include "command/api_answer.h"
#include "command/rest_row.h"
#include "features/quotes/endpoints.h"

namespace kovraplus::quotes {

namespace {

using command::Answer;
using command::Arg;
using command::ArgInfo;
using command::Ctx;
using std::optional;
using std::string;

// The key is the placeholder name in all four order-book paths, and it pairs by position with the
// single value built in get_order_book, so keys and values must keep the same order and count.
constexpr ArgInfo STOCK_ARGS[] = {{.key = "stockCode"}};

// 404 and 503 of the newer service mean it does not have the book; any other failure is the answer.
bool asks_older_service(const api::ApiError& error) {
  // A 500, for example, goes back to the page without a second request.
  return error.status == 404 || error.status == 503;
}

// Makes one request, or two in sequence when the first fails with 404 or 503. The code is taken by
// value, so the coroutine keeps its own copy while suspended.
asio::awaitable<Answer> get_order_book(Ctx& ctx, string stock_code, bool all) {
  framework::App app = ctx.app();
  const std::array<rest::Value, 1> values{rest::value_of(stock_code)};
  // Both spans only view their arrays; `values` lives in the coroutine frame, so the views stay
  // valid across both awaits.
  const std::span<const ArgInfo> args(STOCK_ARGS);
  const std::span<const rest::Value> given(values);
  // The flag is never sent as an argument; it only picks the descriptor. False adds deep=10 here,
  // while true sends no depth.
  const rest::Endpoint* endpoint = all ? &ORDER_BOOK_ALL : &ORDER_BOOK_TOP;
  auto body = co_await rest::send(app, *endpoint, args, given);
  if (!body && asks_older_service(body.error())) {
    // The older service tells the two apart by path instead: with `all` true, a 404 leads to
    // orderbook-all/{stockCode}, otherwise to orderbook/{stockCode}.
    endpoint = all ? &ORDER_BOOK_ALL_FALLBACK : &ORDER_BOOK_TOP_FALLBACK;
    // This overwrites the first result, so if both requests fail the page gets the older service's
    // error.
    body = co_await rest::send(app, *endpoint, args, given);
  }
  if (!body) co_return api::error_answer(body.error());
  // `endpoint` now points at the descriptor that succeeded, so its own shape function reads the
  // body.
  co_return endpoint->answer(std::move(*body));
}

// The order book is the ASYNC row because a REST row carries just one descriptor.
constexpr auto TABLE = command::table({
    REST("get_marketinfo_latestprice", GET_LATEST_PRICE, Arg<string>{"stockCode"}),
    REST("get_marketinfo_latestprice_list", GET_LATEST_PRICE_LIST, Arg<std::vector<string>>{"stockList"}),
    ASYNC("get_order_book", get_order_book, Arg<string>{"stockCode"}, Arg<bool>{"all"}),
    REST("get_eip_eiv", GET_EIP_EIV, Arg<string>{"stockCode"}),
    REST("get_live_trade", GET_LIVE_TRADE, Arg<optional<string>>{"action"}, Arg<optional<string>>{"board"},
         Arg<optional<string>>{"dir"}, Arg<optional<double>>{"changePctMin"}, Arg<optional<double>>{"changePctMax"},
         Arg<optional<string>>{"lastTradeNo"}, Arg<optional<std::int64_t>>{"limit"},
         Arg<optional<std::int64_t>>{"priceMin"}, Arg<optional<std::int64_t>>{"priceMax"},
         Arg<optional<std::int64_t>>{"minLot"}, Arg<optional<string>>{"stock"}, Arg<optional<string>>{"buyerCode"},
         Arg<optional<string>>{"sellerCode"}, Arg<optional<string>>{"startTime"}, Arg<optional<string>>{"endTime"}),
    REST("get_mini_price_multi", GET_MINI_PRICE_MULTI, Arg<string>{"stockCodes"}, Arg<optional<string>>{"listAfterTime"}),
    REST("get_trade_book_type_time", GET_TRADE_BOOK_TIME, Arg<string>{"stockCode"}),
    REST("get_trade_book_type_chart", GET_TRADE_BOOK_CHART, Arg<string>{"stockCode"},
         Arg<optional<std::uint8_t>>{"interval"}),
    REST("get_trade_book_type_price", GET_TRADE_BOOK_PRICE, Arg<string>{"stockCode"}),
    REST("get_trade_done_single_stock", GET_TRADE_DONE, Arg<string>{"stockCode"}),
    REST("get_trade_done_buysell_single_stock", GET_TRADE_DONE_BUYSELL, Arg<string>{"stockCode"}),
    REST("get_last_price_single_stock", GET_LAST_PRICE, Arg<string>{"stockCode"}),
    REST("readfile_json", READ_FILE, Arg<string>{"filename"}),
    REST("get_suspend_stock_list", GET_SUSPEND_STOCK_LIST),
});

constexpr command::CommandSet COMMANDS = TABLE.set();

}  // namespace

// The set is a compile-time constant with static storage, so the reference stays valid for the
// whole run.
const command::CommandSet& commands() {
  return COMMANDS;
}

}  // namespace kovraplus::quotes
