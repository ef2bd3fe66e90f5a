// What the simulated market publishes after each tick, on the subjects the client subscribes to,
// and the loop that steps the market and publishes at a set rate.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "market/session_clock.h"
#include "market/simulator.h"

namespace kovraplus::sandbox::market {

struct Message {
  std::string subject;
  std::string payload;
};

// "<prefix>.<code in lower case>.<board in lower case>".
std::string board_subject(std::string_view prefix, const Listing& listing);
inline constexpr std::string_view ORDERBOOK_PREFIX = "kovra+.mi.orderbookv2.compress";
inline constexpr std::string_view ORDERBOOK_ALL_PREFIX = "kovra+.mi.all.orderbookv2.compress";
inline constexpr std::string_view LASTPRICE_PREFIX = "kovra+.mi.lastprice";
inline constexpr std::string_view LIVE_TRADE_SUBJECT = "kovra+.mi.livetrade.interval";
inline constexpr std::string_view LIVE_TRADE_LINES_SUBJECT = "kovra+.mi.livetradev2.interval";
inline constexpr std::string_view TRADING_SESSION_SUBJECT = "kovra+.mi.tradingsession";
inline constexpr std::string_view HALF_DAY_SUBJECT = "kovra+.desktop.notify.message";
// "kovra+.mi.indices.<name in lower case>"
std::string index_subject(std::string_view name);
// The per-user subjects, for the broker's updates: split orders by user, positions and trades by
// stock account.
std::string split_order_subject(std::string_view user_id);
std::string position_subject(std::string_view account);
std::string trade_subject(std::string_view account);

// The trading session is repeated every this many ticks besides each change.
inline constexpr std::uint64_t SESSION_EVERY = 20;

// The messages of one tick, in this order: the trading session, the half-day notices, per changed
// stock its top book, its all-board book and (when it traded) its last price, then the tick's trades
// in both live-trade forms, then the composite and the other indices.
std::vector<Message> tick_messages(const Market& market, const Tick& tick);
// A stock's top book and all-board book.
std::vector<Message> book_messages(const Stock& stock, std::int64_t seconds_of_day);

struct FeedStats {
  std::uint64_t messages = 0;
  std::uint64_t ticks = 0;
  std::chrono::steady_clock::duration elapsed{};
};

using Publish = std::function<void(const Message&)>;
// Called after each step with the market and what the step did; its messages go out after the tick's.
// It may change the market (the users' orders in its books) and publish what changed.
using TickHook = std::function<std::vector<Message>(Market&, const Tick&)>;

// Steps the market whenever the previous tick's messages are all out and publishes them, paced to
// `rate` messages per second, until `stop` is set. A tick without messages (the market is closed)
// waits `idle` before the next one.
FeedStats run_feed(Market& market, const SessionClock& clock, Rng& rng, const Publish& publish, double rate,
                   const std::atomic<bool>& stop,
                   std::chrono::milliseconds idle = std::chrono::milliseconds(200), const TickHook& on_tick = {});

}  // namespace kovraplus::sandbox::market
