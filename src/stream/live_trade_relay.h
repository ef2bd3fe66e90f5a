// The live-trade feeds: the user's filter, the per-page subscriptions with their message counters,
// and the shared unfiltered subscriptions relayed under the page's listener names.
// Threads: any coroutine of the shared runtime; the filter from any thread.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "framework/app.h"
#include "stream/decode/live_trade.h"
#include "stream/nats_state.h"

namespace kovraplus::stream {

inline constexpr std::string_view LIVE_TRADE_SUBJECT = "kovra+.mi.livetrade.interval";
inline constexpr std::string_view LIVE_TRADE_COMPRESSED_SUBJECT = "kovra+.mi.livetradev2.interval";
inline constexpr std::string_view LIVE_TRADE_PAGE_LISTENER = "running-trade";
inline constexpr std::string_view DEFAULT_LIVE_TRADE_LISTENER = "listener_live_trade";

// The application's filter and stock list (initially: everything passes). Never reset.
struct LiveTradeFilter {
  decode::Filter filter;
  std::vector<std::string> stocks;
};
void set_live_trade_filter(const framework::App& app, decode::Filter filter, std::vector<std::string> stocks);
LiveTradeFilter live_trade_filter(const framework::App& app);

// Handlers, each with a fresh message counter: every message advances it (wrapping), and each row
// of the message carries the new value as "index".
MessageHandler live_trade_handler(const framework::App& app);  // JSON form, by the application's filter
MessageHandler live_trade_all_handler();         // JSON form
MessageHandler live_trade_compressed_handler();  // text form
MessageHandler live_trade_all_compressed_handler();

// The per-page subscription under the listener name "running-trade"; the listener key.
asio::awaitable<Result<std::string>> subscribe_live_trade(framework::App app, NatsState& state,
                                                          LiveTradeForm form);

// The shared subscription of the form's subject and a relay that re-emits every batch under the
// listener name (default "listener_live_trade"); a relay the name already had is replaced.
asio::awaitable<Result<>> subscribe_live_trade_all(framework::App app, NatsState& state, LiveTradeForm form,
                                                   std::optional<std::string> listener_name);
// Removes the name's relay and its share of the subscription it was made with. An unknown name
// changes nothing.
asio::awaitable<Result<>> unsubscribe_live_trade_all(framework::App app, NatsState& state,
                                                     std::optional<std::string> listener_name);

}  // namespace kovraplus::stream
