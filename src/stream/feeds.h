// The page's market-data feeds: the subjects of each subscribe command, the handler each one runs,
// and the event names that may reach the page. The commands call these with the managed NatsState.
// Threads: any coroutine of the shared runtime.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "framework/app.h"
#include "stream/nats_state.h"

namespace kovraplus::stream {


// The payload text itself as a JSON string.
MessageHandler raw_payload_handler();
// Wraps a stateless decoder of the decode module as a shared handler.
MessageHandler stateless_handler(boost::json::value (*decode)(std::string_view payload));

// "<prefix>.<code>.rg", or ".tn" for a code of two or more characters ending in "-R"/"-r"; the
// code fully lower-cased in both.
std::string board_subject(std::string_view prefix, std::string_view stock_code);

inline constexpr std::string_view ORDERBOOK_PREFIX = "kovra+.mi.orderbookv2.compress";
inline constexpr std::string_view ORDERBOOK_EXPAND_PREFIX = "kovra+.mi.all.orderbookv2.compress";
inline constexpr std::string_view LASTPRICE_PREFIX = "kovra+.mi.lastprice";

// The subjects of one account's streams: "<prefix>.<account>".
inline constexpr std::string_view POSITION_PREFIX = "kovra.portfolio";
inline constexpr std::string_view TRADE_PREFIX = "kovra.trade";
inline constexpr std::string_view SPLIT_SMART_PREFIX = "kovra.order.split.smart";

// The accounts whose streams a subscription subject can match: every account when a wildcard
// ("*", ">") stands where the account goes, else the accounts it names there (none for a subject of
// no account's stream). A subject below an account's ("kovra.trade.A.x") counts as that account's.
struct AccountsReached {
  bool every = false;
  std::vector<std::string> accounts;
};
AccountsReached accounts_reached(std::string_view subject);

// The order book of one stock under its listener key (no listener name).
asio::awaitable<Result<std::string>> subscribe_orderbook_boards(framework::App app, std::string stock_code,
                                                                NatsState& state);

// The feeds of the page's subscribe commands; each answers the listener key or the error text.
enum class Feed {
  Raw,  // nats_subscribe: any subject, raw payload
  HalfdayNotification,
  Orderbook,
  OrderbookExpand,
  Lastprice,
  Tradingsession,
  Indices,
  Position,
  Trade,
  SplitSmart,
};
// `argument` is the command's one argument (subject, stock code, index name or user id); unused
// by the feeds that take none.
asio::awaitable<Result<std::string>> subscribe_feed(framework::App app, NatsState& state, Feed feed,
                                                    std::string argument);

}  // namespace kovraplus::stream
