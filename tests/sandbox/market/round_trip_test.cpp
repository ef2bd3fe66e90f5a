// Every message form the simulated market publishes, read back by the client's own decoders, with
// the fields checked against the market that wrote them.
#include <gtest/gtest.h>

#include <boost/json/value.hpp>

#include <map>

#include "json/json.h"
#include "market/encode.h"
#include "market/feed.h"
#include "stream/decode/live_trade.h"
#include "stream/decode/market_updates.h"
#include "stream/decode/order_book.h"
#include "stream/decode/stock_summary.h"

namespace {

using namespace kovraplus;
using namespace kovraplus::sandbox::market;
namespace decode = kovraplus::stream::decode;

// Seconds since midnight, the form in which the market takes its time: 8:50 is 8 * 3600 + 50 * 60
// = 31800.
constexpr std::int64_t seconds_at(int h, int m) { return h * 3600 + m * 60; }

// A handler's value read back into its record; a message that did not decode comes back as text.
template <class T>
T decoded(const boost::json::value& value) {
  // Failures are recorded with EXPECT because ASSERT can only leave a function that returns void.
  // The caller then gets an empty record, and its own comparisons go on without reading a missing
  // value.
  EXPECT_TRUE(value.is_object()) << "not decoded: " << json::write(value);
  auto record = json::from_value<T>(value);
  EXPECT_TRUE(record) << record.error().message;
  return record ? *record : T{};
}

// Compares a decoded book with the stock it was written from. It must run before the market steps
// again, since the stock holds only its present state. The decoded numbers are doubles, hence the
// casts of the market's whole numbers.
void expect_book(const Stock& s, std::string_view payload, std::size_t depth) {
  const auto book = decoded<decode::OrderBookData>(decode::orderbook_handler(payload));
  EXPECT_EQ(book.secCode, s.listing.code);
  EXPECT_EQ(book.boardCode, s.listing.board);
  EXPECT_EQ(book.last, static_cast<double>(s.last));
  EXPECT_EQ(book.close, static_cast<double>(s.prev));
  EXPECT_EQ(book.change, static_cast<double>(s.last - s.prev));
  EXPECT_EQ(book.ara, static_cast<double>(s.limits.ara));
  EXPECT_EQ(book.arb, static_cast<double>(s.limits.arb));
  EXPECT_EQ(book.tradeFreq, static_cast<double>(s.freq));
  EXPECT_EQ(book.tradeVolumeLot, static_cast<double>(s.volume_lots));
  EXPECT_EQ(book.high, static_cast<double>(s.high));
  EXPECT_EQ(book.iep, static_cast<double>(s.iep));
  // Both sides are optional in the record; stopping here keeps the dereferences below from reading
  // an absent one.
  ASSERT_TRUE(book.buyOrderBook && book.sellOrderBook);
  // The payload holds at most `depth` levels and never more than the stock has: with a depth of 10
  // and 4 bids, 4 are expected. This also keeps the index into s.bids within range.
  ASSERT_EQ(book.buyOrderBook->size(), std::min(depth, s.bids.size()));
  ASSERT_EQ(book.sellOrderBook->size(), std::min(depth, s.offers.size()));
  for (std::size_t i = 0; i < book.buyOrderBook->size(); ++i) {
    EXPECT_EQ((*book.buyOrderBook)[i].price, static_cast<double>(s.bids[i].price));
    EXPECT_EQ((*book.buyOrderBook)[i].quantity, static_cast<double>(s.bids[i].lot));
    EXPECT_EQ((*book.buyOrderBook)[i].queue, static_cast<double>(s.bids[i].queue));
  }
  for (std::size_t i = 0; i < book.sellOrderBook->size(); ++i) {
    EXPECT_EQ((*book.sellOrderBook)[i].price, static_cast<double>(s.offers[i].price));
    EXPECT_EQ((*book.sellOrderBook)[i].quantity, static_cast<double>(s.offers[i].lot));
  }
  // Indicative levels must be in the message exactly when the stock has some, so both a lost list
  // and an invented one fail.
  EXPECT_EQ(book.buyIndicativeOB.has_value(), !s.bid_ind.empty());
  if (book.buyIndicativeOB) {
    EXPECT_EQ(book.buyIndicativeOB->front().price, static_cast<double>(s.bid_ind.front().price));
    EXPECT_EQ(book.buyIndicativeOB->front().lot, static_cast<double>(s.bid_ind.front().lot));
  }
  // The stock-summary table reads the emitted summary back.
  EXPECT_TRUE(decode::read_order_book_event(json::write(decode::orderbook_expand_handler(payload))));
}

// Runs ticks at `seconds` and checks every message of them by its subject.
void check_ticks(std::int64_t seconds, int ticks, std::map<std::string, int>& forms) {
  // The fixed seed gives the same orders and trades on each run, so a failure can be repeated.
  // `forms` counts the messages by kind, which lets the caller check that the branches it cares
  // about were reached at all.
  Market market(built_in_listings());
  Rng rng(21);
  for (int n = 0; n < ticks; ++n) {
    // The same time is passed at each step, so the session stays put while prices and books move
    // on. The messages are built and checked before the next step changes the market they are
    // compared with.
    const Tick tick = market.step({0, seconds}, rng);
    // The two live-trade forms arrive as separate messages, so their rows are kept until the whole
    // tick has been read and are compared after the loop.
    std::vector<decode::LiveTradeData> json_rows;
    std::vector<decode::LiveTradeData> line_rows;
    for (const Message& m : tick_messages(market, tick)) {
      SCOPED_TRACE(m.subject + " " + m.payload);
      // Stays null for messages that are not about one stock. The stock branches assert it, so a
      // subject with an unknown code or board fails there instead of being dereferenced.
      const Stock* stock = nullptr;
      for (const Stock& s : market.stocks()) {
        if (m.subject == board_subject(ORDERBOOK_PREFIX, s.listing) || m.subject == board_subject(ORDERBOOK_ALL_PREFIX, s.listing) ||
            m.subject == board_subject(LASTPRICE_PREFIX, s.listing)) {
          stock = &s;
        }
      }
      // The added dot ends the prefix at a whole part of the subject, so a longer name that merely
      // starts the same way does not match.
      if (m.subject.starts_with(std::string(ORDERBOOK_PREFIX) + ".")) {
        ASSERT_TRUE(stock);
        expect_book(*stock, m.payload, TOP_BOOK_DEPTH);
        ++forms["order book"];
      } else if (m.subject.starts_with(std::string(ORDERBOOK_ALL_PREFIX) + ".")) {
        ASSERT_TRUE(stock);
        expect_book(*stock, m.payload, BOOK_DEPTH);
        ++forms["all-board order book"];
      } else if (m.subject.starts_with(std::string(LASTPRICE_PREFIX) + ".")) {
        ASSERT_TRUE(stock);
        const auto p = decoded<decode::LastPriceData>(decode::last_price_handler(m.payload));
        EXPECT_EQ(p.seccode, stock->listing.code);
        EXPECT_EQ(p.boardcode, stock->listing.board);
        EXPECT_EQ(p.last, static_cast<double>(stock->last));
        EXPECT_EQ(p.prev, static_cast<double>(stock->prev));
        EXPECT_EQ(p.change, static_cast<double>(stock->change()));
        EXPECT_DOUBLE_EQ(p.changepct, stock->change_pct());
        ++forms["last price"];
      } else if (m.subject == LIVE_TRADE_SUBJECT) {
        auto batch = decode::decode_live_trade_message(m.payload);
        ASSERT_TRUE(batch) << batch.error().message;
        // One message carries all of the tick's trades, so the batch size is the trade count and
        // not 1.
        EXPECT_EQ(batch->data.size(), tick.trades.size());
        json_rows = decode::live_trade_message_rows(m.payload, 1, nullptr, {});
        ++forms["live trade"];
      } else if (m.subject == LIVE_TRADE_LINES_SUBJECT) {
        line_rows = decode::live_trade_lines(m.payload, 1);
        ++forms["live trade lines"];
      } else if (m.subject == TRADING_SESSION_SUBJECT) {
        const auto s = decoded<decode::TradingSessionData>(decode::trading_session_handler(m.payload));
        EXPECT_EQ(s.state, session_info(tick.session).state);
        EXPECT_EQ(s.state_id, session_info(tick.session).state_id);
        EXPECT_EQ(s.ntime, hhmmss(seconds));
        ++forms["trading session"];
      } else if (m.subject == index_subject("composite")) {
        const auto c = decoded<decode::IndicesCompositeData>(decode::indices_composite_handler(m.payload));
        // Half of a hundredth leaves room for values written with two decimals: 7123.456 sent as
        // 7123.46 is off by 0.004.
        EXPECT_NEAR(c.last, market.composite().last, 0.005);
        EXPECT_NEAR(c.prev, market.composite().prev, 0.005);
        EXPECT_EQ(c.baseval, market.totals().base_value);
        EXPECT_EQ(c.marketfreq, market.totals().freq);
        // Risen, fallen, unchanged and untraded must add up to all stocks, so none is left out or
        // counted twice without the sum showing it.
        EXPECT_EQ(c.adv + c.decl + c.unchg + c.untd, static_cast<std::int64_t>(market.stocks().size()));
        ++forms["composite"];
      } else if (m.subject.starts_with("kovra+.mi.indices.")) {
        const auto x = decoded<decode::IndicesData>(decode::indices_handler(m.payload));
        bool known = false;
        for (const Index& index : market.indices()) {
          if (index_subject(index.name) != m.subject) continue;
          known = true;
          EXPECT_EQ(x.indices, index.name);
          EXPECT_NEAR(x.last, index.last, 0.005);
          // Twice the tolerance of a single value, as a difference of two rounded numbers can be
          // off by both roundings.
          EXPECT_NEAR(x.chg, index.last - index.prev, 0.01);
        }
        // Fails when the subject names an index the market does not have, in which case the loop
        // compared nothing.
        EXPECT_TRUE(known);
        ++forms["index"];
      } else if (m.subject == HALF_DAY_SUBJECT) {
        const auto h = decoded<decode::HalfDayNotificationData>(decode::half_day_recap_handler(m.payload));
        EXPECT_TRUE(h.type.ends_with(".json"));
        ++forms["half-day recap"];
      } else {
        // A form without a branch is a failure, so a new kind of message cannot go out unchecked.
        ADD_FAILURE() << "unexpected subject";
      }
    }
    // Both live-trade forms give the page the same rows, and the rows are the tick's trades.
    ASSERT_EQ(json_rows.size(), tick.trades.size());
    ASSERT_EQ(line_rows.size(), tick.trades.size());
    for (std::size_t i = 0; i < tick.trades.size(); ++i) {
      const Trade& t = tick.trades[i];
      // Comparing the encoded rows covers every encoded field at once; the checks against the
      // trade then need only one of the two lists.
      EXPECT_EQ(json::encode(json_rows[i]), json::encode(line_rows[i]));
      // A trade names its stock by position in the market's list, not by code.
      EXPECT_EQ(json_rows[i].code, market.stocks()[t.stock].listing.code);
      EXPECT_EQ(json_rows[i].price, static_cast<double>(t.price));
      EXPECT_EQ(json_rows[i].lot, static_cast<std::uint64_t>(t.lot));
      EXPECT_EQ(json_rows[i].action, t.action);
      EXPECT_EQ(json_rows[i].tradeNo, t.trade_no);
      EXPECT_EQ(json_rows[i].time, trade_time_text(t.time));
      EXPECT_EQ(json_rows[i].buyerType, t.buyer_type);
    }
  }
}

TEST(MarketRoundTrip, ContinuousSession) {
  std::map<std::string, int> forms;
  check_ticks(seconds_at(10, 0), 30, forms);
  for (const char* form : {"order book", "all-board order book", "last price", "live trade", "live trade lines",
                           "trading session", "composite", "index"}) {
    // count() is used because indexing the map would add the missing form; for a map it gives 0 or
    // 1, whatever the number of messages.
    EXPECT_GT(forms.count(form), 0u) << form;
  }
}

TEST(MarketRoundTrip, CallAuctionCarriesIndicativeLevels) {
  std::map<std::string, int> forms;
  check_ticks(seconds_at(8, 50), 5, forms);
  EXPECT_GT(forms.count("order book"), 0u);
  // At 8:50 orders gather but nothing is matched, so books go out without live trades. The
  // indicative levels themselves are checked in expect_book.
  EXPECT_EQ(forms.count("live trade"), 0u);
}

TEST(MarketRoundTrip, HalfDayRecapAtTheBreak) {
  Market market(built_in_listings());
  Rng rng(2);
  // The market first has to stand in the minute before the break; the next step, at 12:00, crosses
  // into it, and that tick carries the recap.
  market.step({0, seconds_at(11, 59)}, rng);
  std::vector<std::string> types;
  for (const Message& m : tick_messages(market, market.step({0, seconds_at(12, 0)}, rng))) {
    if (m.subject != HALF_DAY_SUBJECT) continue;
    types.push_back(decoded<decode::HalfDayNotificationData>(decode::half_day_recap_handler(m.payload)).type);
  }
  // Comparing the whole list fixes the order of the four notices as well as their names, and shows
  // that each is sent once.
  EXPECT_EQ(types, (std::vector<std::string>{"ts.by.investor.json", "foreign_netbuy.json", "foreign_netsell.json",
                                             "top_broker.json"}));
}

// The update is filled in by hand because ticks do not carry this form; check_ticks has no branch
// for its subject and would report it as unexpected.
TEST(MarketRoundTrip, SplitOrderUpdate) {
  WireSplitOrderUpdate update;
  update.type = "update";
  update.order_id = "S-1";
  update.stock = "BBCA";
  update.price = 9875;
  update.volume = 500;
  update.side = "B";
  update.split = 5;
  update.split_to = 5;
  const auto d = decoded<decode::OrderListSmartUpdateData>(
      decode::split_smart_update_handler(split_order_update_payload(update)));
  EXPECT_EQ(d.order_id, "S-1");
  EXPECT_EQ(d.price, 9875);
  EXPECT_EQ(d.volume, 500);
  EXPECT_EQ(d.split_to, 5);
  EXPECT_EQ(split_order_subject("KV00010001"), "kovra.order.split.smart.KV00010001");
}

}  // namespace
