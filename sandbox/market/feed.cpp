/*
 * Runs the simulated market and publishes what changes. Each step of the market yields a tick,
 * which is turned into a list of subject and payload pairs and handed to a callback one by one at
 * a set rate. The market is stepped again only once that list is used up, so the rate also limits
 * how fast the market moves. The loop works on the calling thread until the stop flag is set.
 */
#include "market/feed.h"

#include <thread>

#include "market/encode.h"

namespace kovraplus::sandbox::market {

namespace {

// Changes ASCII capitals only, whatever the locale; other bytes pass unchanged.
void append_lower(std::string& out, std::string_view text) {
  for (char c : text) out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_lower(out, text);
  return out;
}

}  // namespace

// Code "ABCD" on board "RG" gives the prefix followed by ".abcd.rg". The prefix keeps its case,
// and the 2 reserved is for the dots.
std::string board_subject(std::string_view prefix, const Listing& listing) {
  std::string subject;
  subject.reserve(prefix.size() + listing.code.size() + listing.board.size() + 2);
  subject += prefix;
  subject += '.';
  append_lower(subject, listing.code);
  subject += '.';
  append_lower(subject, listing.board);
  return subject;
}

std::string index_subject(std::string_view name) { return "kovra+.mi.indices." + lower(name); }

// User and account ids keep their case here, unlike stock codes and index names.
std::string split_order_subject(std::string_view user_id) { return "kovra.order.split.smart." + std::string(user_id); }
std::string position_subject(std::string_view account) { return "kovra.portfolio." + std::string(account); }
std::string trade_subject(std::string_view account) { return "kovra.trade." + std::string(account); }

std::vector<Message> book_messages(const Stock& s, std::int64_t now) {
  return {{board_subject(ORDERBOOK_PREFIX, s.listing), order_book_payload(order_book_record(s, TOP_BOOK_DEPTH, now))},
          {board_subject(ORDERBOOK_ALL_PREFIX, s.listing), order_book_payload(order_book_record(s, BOOK_DEPTH, now))}};
}

std::vector<Message> tick_messages(const Market& market, const Tick& tick) {
  std::vector<Message> out;
  // Three a changed stock at most, the two trade forms, the session, the notices and the indices.
  out.reserve(3 * tick.changed.size() + market.indices().size() + 8);
  const std::int64_t now = tick.time.seconds;
  // Repeated every SESSION_EVERY ticks even without a change, so a subscriber that joins late
  // still learns the session.
  if (tick.session_changed || tick.number % SESSION_EVERY == 0) {
    out.push_back({std::string(TRADING_SESSION_SUBJECT),
                   trading_session_payload(trading_session_record(tick.session, now))});
  }
  if (tick.half_day_recap) {
    for (const auto& notice : half_day_notices(now)) {
      out.push_back({std::string(HALF_DAY_SUBJECT), half_day_notice_payload(notice)});
    }
  }
  // Marks traded stocks by index once, which saves searching the trades for each changed stock. A
  // changed stock without a trade gets its books but no last price.
  std::vector<bool> traded(market.stocks().size(), false);
  for (const Trade& t : tick.trades) traded[t.stock] = true;
  for (std::size_t i : tick.changed) {
    const Stock& s = market.stocks()[i];
    for (Message& m : book_messages(s, now)) out.push_back(std::move(m));
    if (traded[i]) {
      out.push_back({board_subject(LASTPRICE_PREFIX, s.listing), last_price_payload(last_price_record(s, now))});
    }
  }
  // Both forms are made from the same records, so they agree trade for trade.
  if (!tick.trades.empty()) {
    std::vector<WireTrade> trades;
    trades.reserve(tick.trades.size());
    for (const Trade& t : tick.trades) trades.push_back(trade_record(market, t));
    out.push_back({std::string(LIVE_TRADE_SUBJECT), trade_batch_payload(trades)});
    out.push_back({std::string(LIVE_TRADE_LINES_SUBJECT), trade_lines_payload(trades)});
  }
  if (tick.indices_changed) {
    out.push_back({index_subject("composite"), composite_payload(composite_record(market.composite(), market.totals(), now))});
    for (const Index& index : market.indices()) {
      out.push_back({index_subject(index.name), index_payload(index_record(index, now))});
    }
  }
  return out;
}

// The rate is in messages per second and must be above zero: 200 gives a gap of 5 ms. The tick
// hook may be empty.
FeedStats run_feed(Market& market, const SessionClock& clock, Rng& rng, const Publish& publish, double rate,
                   const std::atomic<bool>& stop, std::chrono::milliseconds idle, const TickHook& on_tick) {
  using Clock = std::chrono::steady_clock;
  FeedStats stats;
  const auto start = Clock::now();
  const auto gap = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
  auto due = start;
  std::vector<Message> pending;
  std::size_t next = 0;
  while (!stop.load(std::memory_order_relaxed)) {
    if (next == pending.size()) {
      const Tick tick = market.step(clock.now(), rng);
      pending = tick_messages(market, tick);
      if (on_tick) {
        // The hook's messages follow the tick's own and are paced with them.
        for (Message& m : on_tick(market, tick)) pending.push_back(std::move(m));
      }
      next = 0;
      ++stats.ticks;
      if (pending.empty()) {
        std::this_thread::sleep_for(idle);
        // Restarting the schedule keeps the idle pause from counting as a backlog.
        due = Clock::now();
        continue;
      }
    }
    const auto now = Clock::now();
    if (now < due) {
      std::this_thread::sleep_until(due);
      // Goes back to the loop's head so that a stop set during the sleep is seen before
      // publishing.
      continue;
    }
    // Behind by more than a second (a stall): do not burst to catch up.
    if (now - due > std::chrono::seconds(1)) due = now;
    publish(pending[next++]);
    ++stats.messages;
    // Counted from the due time, not from now, so small delays are made up: at a 5 ms gap, a
    // message 3 ms late is followed by the next after 2 ms.
    due += gap;
  }
  // Messages still pending at the stop are dropped, and the elapsed time includes idle pauses.
  stats.elapsed = Clock::now() - start;
  return stats;
}

}  // namespace kovraplus::sandbox::market
