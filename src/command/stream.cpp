/*
 * Passes the page's market-data commands on to the stream layer, along with the shared NatsState.
 * Simple feeds go through feed and differ only in the Feed kind and an optional argument. Raw
 * subjects and the position, trade and split-smart feeds are first held against the signed-in
 * user's accounts by own_accounts_only, and a refusal ends the command before anything is
 * subscribed. Live trade and stock summary call their own stream functions instead. The commands
 * are coroutines apart from set_live_trade_filter, so their strings arrive by value and are moved
 * onward.
 */
#include "command/stream.h"

#include <boost/describe/class.hpp>
#include <algorithm>
#include <string>

#include "auth/user_accounts.h"
#include "command/answer_json.h"
#include "command/args_record.h"
#include "stream/connection.h"
#include "stream/feeds.h"
#include "stream/live_trade_relay.h"
#include "stream/stock_summary_stream.h"
#include "stream/subscriptions.h"

KOVRAPLUS_RECORD_ARG(kovraplus::stream::decode::Filter)

namespace kovraplus::command::stream {

namespace {

struct NatsStateAnswer {
  bool is_connected = false;
  std::string label;
};
// Lists the members for reflection: a field added to the struct but not here stays invisible to
// code that walks the described members. The macro must stand in the struct's own namespace.
BOOST_DESCRIBE_STRUCT(NatsStateAnswer, (), (is_connected, label))

}  // namespace

// The state goes unnamed because connect_nats is given the app alone; the parameter stays since
// the table row hands over a State argument that the body must accept.
asio::awaitable<Result<>> nats_connect(Ctx& ctx, NatsState&) {
  co_return co_await kovraplus::stream::connect_nats(ctx.app());
}

asio::awaitable<void> nats_disconnect(Ctx& ctx, NatsState&) {
  co_await kovraplus::stream::disconnect_nats(ctx.app());
}

asio::awaitable<Answer> check_nats_state(NatsState& state) {
  // Starting from the disconnected answer covers both no client held and a client in state
  // Disconnected, whose case below changes nothing.
  NatsStateAnswer answer{.is_connected = false, .label = "Disconnected"};
  {
    // The guard lives only in this inner block, so the client is read under the lock and the
    // answer is serialized after its release.
    auto client = co_await state.client.lock();
    if (*client) {
      using kovraplus::stream::nats::ConnectionState;
      switch ((*client)->connection_state()) {
        case ConnectionState::Pending:
          answer.label = "Pending";
          break;
        case ConnectionState::Connected:
          answer = {.is_connected = true, .label = "Connected"};
          break;
        case ConnectionState::Disconnected:
          break;
      }
    }
  }
  co_return json_answer(answer);
}

}  // namespace kovraplus::command::stream

namespace kovraplus::command::stream {

namespace {

using kovraplus::stream::Feed;
using kovraplus::stream::LiveTradeForm;

// The argument is taken by value because an asio awaitable starts only when awaited: the string
// then lives in this coroutine's frame. Feeds without an argument leave it empty.
asio::awaitable<Result<std::string>> feed(Ctx& ctx, NatsState& state, Feed kind, std::string argument = {}) {
  co_return co_await kovraplus::stream::subscribe_feed(ctx.app(), state, kind, std::move(argument));
}

// The pieces are copied into the message, so the views need to be valid only for the call.
Unexpected<Error> refused_account(std::string_view command, std::string_view key, std::string_view detail) {
  return fail("invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " +
              std::string(detail));
}

// The market-data server sends any account's positions, trades and split orders to whoever
// subscribes their subjects, so only the signed-in user's own are subscribed.
asio::awaitable<Result<>> own_accounts_only(Ctx& ctx, std::string_view command, std::string_view key,
                                            const kovraplus::stream::AccountsReached& reach) {
  // Must come before the empty-list test: a reach with every set and no accounts listed would
  // otherwise be let through.
  if (reach.every) {
    co_return refused_account(command, key, "a wildcard in place of the account reaches other users' accounts");
  }
  // A subject that reaches no account passes without the account lookup, so a failing lookup
  // cannot block it.
  if (reach.accounts.empty()) co_return Result<>{};
  auto own = co_await auth::signed_in_accounts(ctx.app());
  // A failed lookup counts as a refusal: with no list to compare against, no account is let
  // through.
  if (!own) co_return refused_account(command, key, own.error().message);
  // Each account reached must match exactly, and the first that does not refuses the whole
  // request. With own accounts A1 and A2, a reach of A1 and B7 passes A1 and is refused at B7.
  for (const std::string& account : reach.accounts) {
    if (std::find(own->begin(), own->end(), account) == own->end()) {
      co_return refused_account(command, key, account + " is not an account of the signed-in user");
    }
  }
  co_return Result<>{};
}

// Checks and subscribes the same string: reach gets a copy, so account can still be moved into
// feed afterwards. An empty account is not skipped, since the list then holds one empty string
// that must match too. The refusal names the key currentUserId, which the three callers share as
// their parameter.
asio::awaitable<Result<std::string>> account_feed(Ctx& ctx, NatsState& state, Feed kind, std::string_view command,
                                                  std::string account) {
  kovraplus::stream::AccountsReached reach{.accounts = {account}};
  auto own = co_await own_accounts_only(ctx, command, "currentUserId", reach);
  if (!own) co_return fail(std::move(own).error());
  co_return co_await feed(ctx, state, kind, std::move(account));
}

}  // namespace

asio::awaitable<Result<std::string>> nats_subscribe(Ctx& ctx, std::string subject, NatsState& state) {
  // Worked out before subject is moved into feed, and kept in this frame because own_accounts_only
  // takes it by reference across its wait.
  const auto reach = kovraplus::stream::accounts_reached(subject);
  auto own = co_await own_accounts_only(ctx, "nats_subscribe", "subject", reach);
  if (!own) co_return fail(std::move(own).error());
  co_return co_await feed(ctx, state, Feed::Raw, std::move(subject));
}

asio::awaitable<Result<>> nats_unsubscribe(std::string listenerName, NatsState& state) {
  co_return co_await kovraplus::stream::unsubscribe_listener(std::move(listenerName), state);
}

asio::awaitable<Result<std::string>> subscribe_halfday_notification(Ctx& ctx, NatsState& state) {
  co_return co_await feed(ctx, state, Feed::HalfdayNotification);
}

asio::awaitable<Result<std::string>> subscribe_orderbook(Ctx& ctx, std::string stockCode, NatsState& state) {
  co_return co_await feed(ctx, state, Feed::Orderbook, std::move(stockCode));
}

asio::awaitable<Result<std::string>> subscribe_orderbook_expand(Ctx& ctx, std::string stockCode, NatsState& state) {
  co_return co_await feed(ctx, state, Feed::OrderbookExpand, std::move(stockCode));
}

asio::awaitable<Result<std::string>> subscribe_lastprice(Ctx& ctx, std::string stockCode, NatsState& state) {
  co_return co_await feed(ctx, state, Feed::Lastprice, std::move(stockCode));
}

asio::awaitable<Result<std::string>> subscribe_tradingsession(Ctx& ctx, NatsState& state) {
  co_return co_await feed(ctx, state, Feed::Tradingsession);
}

asio::awaitable<Result<std::string>> subscribe_indices(Ctx& ctx, std::string indexName, NatsState& state) {
  co_return co_await feed(ctx, state, Feed::Indices, std::move(indexName));
}

asio::awaitable<Result<std::string>> subscribe_position(Ctx& ctx, std::string currentUserId, NatsState& state) {
  co_return co_await account_feed(ctx, state, Feed::Position, "subscribe_position", std::move(currentUserId));
}

asio::awaitable<Result<std::string>> subscribe_trade(Ctx& ctx, std::string currentUserId, NatsState& state) {
  co_return co_await account_feed(ctx, state, Feed::Trade, "subscribe_trade", std::move(currentUserId));
}

asio::awaitable<Result<std::string>> subscribe_split_smart(Ctx& ctx, std::string currentUserId, NatsState& state) {
  co_return co_await account_feed(ctx, state, Feed::SplitSmart, "subscribe_split_smart", std::move(currentUserId));
}

void set_live_trade_filter(Ctx& ctx, kovraplus::stream::decode::Filter filter, std::vector<std::string> stocks) {
  kovraplus::stream::set_live_trade_filter(ctx.app(), std::move(filter), std::move(stocks));
}

asio::awaitable<Result<std::string>> subscribe_live_trade(Ctx& ctx, NatsState& state) {
  co_return co_await kovraplus::stream::subscribe_live_trade(ctx.app(), state, LiveTradeForm::Json);
}

asio::awaitable<Result<std::string>> subscribe_live_trade_compressed(Ctx& ctx, NatsState& state) {
  co_return co_await kovraplus::stream::subscribe_live_trade(ctx.app(), state, LiveTradeForm::Compressed);
}

asio::awaitable<Result<>> subscribe_live_trade_all(Ctx& ctx, NatsState& state,
                                                   std::optional<std::string> listenerName) {
  co_return co_await kovraplus::stream::subscribe_live_trade_all(ctx.app(), state, LiveTradeForm::Json,
                                                                 std::move(listenerName));
}

asio::awaitable<Result<>> subscribe_live_trade_all_compressed(Ctx& ctx, NatsState& state,
                                                              std::optional<std::string> listenerName) {
  co_return co_await kovraplus::stream::subscribe_live_trade_all(ctx.app(), state, LiveTradeForm::Compressed,
                                                                 std::move(listenerName));
}

asio::awaitable<Result<>> unsubscribe_live_trade_all(Ctx& ctx, NatsState& state,
                                                     std::optional<std::string> listenerName) {
  co_return co_await kovraplus::stream::unsubscribe_live_trade_all(ctx.app(), state, std::move(listenerName));
}

// Makes the same call as unsubscribe_live_trade_all, as the stream function is given no form; the
// two commands differ in name only.
asio::awaitable<Result<>> unsubscribe_live_trade_all_compressed(Ctx& ctx, NatsState& state,
                                                                std::optional<std::string> listenerName) {
  co_return co_await kovraplus::stream::unsubscribe_live_trade_all(ctx.app(), state, std::move(listenerName));
}

asio::awaitable<Result<bool>> subscribe_stock_summary(Ctx& ctx, std::uint64_t page, std::uint64_t pageSize,
                                                      std::uint64_t sortBy, std::uint64_t sortType,
                                                      std::vector<std::string> stockCodes,
                                                      std::optional<bool> filterZero,
                                                      std::optional<std::string> listenerName, NatsState& state) {
  kovraplus::stream::StockSummaryRequest request{
      .page = page, .pageSize = pageSize, .sortBy = sortBy, .sortType = sortType, .stockCodes = std::move(stockCodes)};
  // An absent filterZero counts as false, while an absent listenerName is passed on still absent.
  co_return co_await kovraplus::stream::run_stock_summary_listener(ctx.app(), state, std::move(request),
                                                                   filterZero.value_or(false), std::move(listenerName));
}

asio::awaitable<Result<>> unsubscribe_stock_summary(Ctx& ctx, std::optional<std::string> listenerName,
                                                    NatsState& state) {
  co_return co_await kovraplus::stream::unsubscribe_stock_summary(ctx.app(), state, std::move(listenerName));
}

}  // namespace kovraplus::command::stream
