// The page's commands for market data: the connection (connect, disconnect, its state) and the
// subscriptions of the feeds, live trade and stock summary.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "command/answer.h"
#include "command/ctx.h"
#include "common/result.h"
#include "stream/decode/live_trade.h"
#include "stream/nats_state.h"

namespace kovraplus::command::stream {

using NatsState = kovraplus::stream::NatsState;

// Null, or the error text of the start.
asio::awaitable<Result<>> nats_connect(Ctx& ctx, NatsState& state);
// Null, always.
asio::awaitable<void> nats_disconnect(Ctx& ctx, NatsState& state);
// {"is_connected", "label"} from the held client: "Pending", "Connected" or "Disconnected".
asio::awaitable<Answer> check_nats_state(NatsState& state);

// ---- subscriptions: each answers the event name the page listens to, or the error text ----

asio::awaitable<Result<std::string>> nats_subscribe(Ctx& ctx, std::string subject, NatsState& state);
// Null; an unknown name changes nothing.
asio::awaitable<Result<>> nats_unsubscribe(std::string listenerName, NatsState& state);
asio::awaitable<Result<std::string>> subscribe_halfday_notification(Ctx& ctx, NatsState& state);
asio::awaitable<Result<std::string>> subscribe_orderbook(Ctx& ctx, std::string stockCode, NatsState& state);
asio::awaitable<Result<std::string>> subscribe_orderbook_expand(Ctx& ctx, std::string stockCode, NatsState& state);
asio::awaitable<Result<std::string>> subscribe_lastprice(Ctx& ctx, std::string stockCode, NatsState& state);
asio::awaitable<Result<std::string>> subscribe_tradingsession(Ctx& ctx, NatsState& state);
asio::awaitable<Result<std::string>> subscribe_indices(Ctx& ctx, std::string indexName, NatsState& state);
asio::awaitable<Result<std::string>> subscribe_position(Ctx& ctx, std::string currentUserId, NatsState& state);
asio::awaitable<Result<std::string>> subscribe_trade(Ctx& ctx, std::string currentUserId, NatsState& state);
asio::awaitable<Result<std::string>> subscribe_split_smart(Ctx& ctx, std::string currentUserId, NatsState& state);

// ---- live trade ----

// Replaces the application's filter and stock list; null.
void set_live_trade_filter(Ctx& ctx, kovraplus::stream::decode::Filter filter, std::vector<std::string> stocks);
asio::awaitable<Result<std::string>> subscribe_live_trade(Ctx& ctx, NatsState& state);
asio::awaitable<Result<std::string>> subscribe_live_trade_compressed(Ctx& ctx, NatsState& state);
// Null, or the stream's error text.
asio::awaitable<Result<>> subscribe_live_trade_all(Ctx& ctx, NatsState& state,
                                                   std::optional<std::string> listenerName);
asio::awaitable<Result<>> subscribe_live_trade_all_compressed(Ctx& ctx, NatsState& state,
                                                              std::optional<std::string> listenerName);
asio::awaitable<Result<>> unsubscribe_live_trade_all(Ctx& ctx, NatsState& state,
                                                     std::optional<std::string> listenerName);
asio::awaitable<Result<>> unsubscribe_live_trade_all_compressed(Ctx& ctx, NatsState& state,
                                                                std::optional<std::string> listenerName);

// ---- stock summary ----

// The list's readiness flag (false when the list failed or answered status -1), or an order-book
// subscription's error text.
asio::awaitable<Result<bool>> subscribe_stock_summary(Ctx& ctx, std::uint64_t page, std::uint64_t pageSize,
                                                      std::uint64_t sortBy, std::uint64_t sortType,
                                                      std::vector<std::string> stockCodes,
                                                      std::optional<bool> filterZero,
                                                      std::optional<std::string> listenerName, NatsState& state);
asio::awaitable<Result<>> unsubscribe_stock_summary(Ctx& ctx, std::optional<std::string> listenerName,
                                                    NatsState& state);

}  // namespace kovraplus::command::stream
