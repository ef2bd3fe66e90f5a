/*
 * Turns the simulator's stocks, trades and indices into wire records, and the records into the
 * text that goes out. The two steps are apart: the record functions derive and convert values,
 * while the payload functions only write out a finished record. The time is passed in as seconds
 * of the day, so no clock is read here and the same input gives the same text. Most payloads are
 * JSON through one shared template; the compact trade lines are put together by hand.
 */
#include "market/encode.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "json/json.h"

namespace kovraplus::sandbox::market {

namespace {

constexpr const char* SOURCE = "sandbox";

// Whole numbers stay exact as doubles up to 2^53; larger ones are rounded to the nearest double.
double d(std::int64_t v) { return static_cast<double>(v); }

// Index values are published with two decimals, as the exchange does.
double points(double v) { return std::round(v * 100.0) / 100.0; }

// With a sentinel of 5000, a bid at 4990 of 120 lots and a queue of 7 becomes "-10#120#7". A
// reader needs the same sentinel to get the price back.
std::string level_text(const Level& level, std::int64_t sentinel) {
  return std::to_string(level.price - sentinel) + '#' + std::to_string(level.lot) + '#' + std::to_string(level.queue);
}

// A side with fewer levels than the depth gives a shorter list, without padding, and the book's
// order is kept.
std::vector<std::string> level_texts(const std::vector<Level>& levels, std::size_t depth, std::int64_t sentinel) {
  std::vector<std::string> out;
  const std::size_t n = std::min(depth, levels.size());
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(level_text(levels[i], sentinel));
  return out;
}

// An empty side becomes an absent value, not an empty list. Unlike the level texts, these levels
// carry absolute prices and are not cut to a depth.
std::optional<std::vector<WireLevel>> indicative_levels(const std::vector<Level>& levels) {
  if (levels.empty()) return std::nullopt;
  std::vector<WireLevel> out;
  for (const Level& l : levels) out.push_back({d(l.price), d(l.lot), d(l.queue)});
  return out;
}

}  // namespace

// Without a format argument to_chars picks the shorter of plain and exponent notation, plain on a
// tie: 5000 gives "5000", but 100000 gives "1e+05". Readers must accept both. The buffer holds the
// longest double, so "0" is only a fallback.
std::string number_text(double value) {
  std::array<char, 32> buffer{};
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return ec == std::errc() ? std::string(buffer.data(), end) : std::string("0");
}

WireOrderBook order_book_record(const Stock& s, std::size_t depth, std::int64_t seconds_of_day) {
  WireOrderBook b;
  b.source = SOURCE;
  b.msgtype = "orderbook";
  b.Time = clock_text(seconds_of_day);
  b.Stock = s.listing.code + '.' + s.listing.board;
  // Must be the same value that the two level lists below are written against, or their prices
  // decode wrongly.
  b.sentinelprice = d(s.last);
  b.bid = level_texts(s.bids, depth, s.last);
  b.offer = level_texts(s.offers, depth, s.last);
  b.tradefreq = d(s.freq);
  b.open = d(s.open);
  b.change = d(s.change());
  // The close is filled from prev, not from the last price, which has its own member.
  b.close = d(s.prev);
  b.last = d(s.last);
  b.tradevalue = d(s.value);
  b.tradevolumelot = d(s.volume_lots);
  b.high = d(s.high);
  b.low = d(s.low);
  // Value over shares, not over lots: 50,000,000 traded in 100 lots of 100 shares averages 5000.
  // Zero lots give 0 instead of a division by zero.
  b.avgprice = s.volume_lots > 0 ? d(s.value) / d(s.volume_lots * s.listing.lot_size) : 0.0;
  b.tradevalueallboard = b.tradevalue;
  b.tradevolumelotallboard = b.tradevolumelot;
  b.lastlotdone = d(s.last_lot);
  // The front of each side is its best level; an empty side is written as 0.
  b.indicativeprice.bestbid = s.bids.empty() ? 0.0 : d(s.bids.front().price);
  b.indicativeprice.bestoffer = s.offers.empty() ? 0.0 : d(s.offers.front().price);
  b.indicativeprice.openprice = d(s.iep);
  b.indicativeprice.crosstype = s.iep != 0 ? "N" : "";
  b.indicativeprice.openqty = d(s.iev);
  b.ARA = d(s.limits.ara);
  b.ARB = d(s.limits.arb);
  b.bid_ind = indicative_levels(s.bid_ind);
  b.offer_ind = indicative_levels(s.offer_ind);
  return b;
}

// The trade holds its stock as an index, so the market passed in must be the one that made the
// trade.
WireTrade trade_record(const Market& market, const Trade& t) {
  const Stock& s = market.stocks()[t.stock];
  WireTrade w;
  w.Time = trade_time_text(t.time);
  w.Stock = s.listing.code;
  w.Board = s.listing.board;
  w.Price = d(t.price);
  w.Lot = static_cast<std::uint64_t>(t.lot);
  w.Buyer = t.buyer;
  w.Seller = t.seller;
  w.BuyerFD = t.buyer_type;
  w.SellerFD = t.seller_type;
  // Measured from the trade's own price, not the stock's last, so trades of one tick can differ. A
  // price of 5100 against a prev of 5000 gives 100 here and 2 percent below.
  w.change = d(t.price - s.prev);
  w.changepct = s.prev != 0 ? d(t.price - s.prev) * 100.0 / d(s.prev) : 0.0;
  w.TradeNo = t.trade_no;
  w.Action = t.action;
  return w;
}

WireLastPrice last_price_record(const Stock& s, std::int64_t seconds_of_day) {
  WireLastPrice p;
  p.boardcode = s.listing.board;
  p.seccode = s.listing.code;
  p.last = d(s.last);
  p.change = d(s.change());
  p.changepct = s.change_pct();
  p.prev = d(s.prev);
  // The stock's own update time, whereas the next member is the time of this message.
  p.lastupdate = clock_text(s.last_update);
  p.time = clock_text(seconds_of_day);
  return p;
}

WireTradingSession trading_session_record(Session session, std::int64_t seconds_of_day) {
  const SessionInfo info = session_info(session);
  return {std::string(info.state), info.state_id, std::string(info.description), hhmmss(seconds_of_day)};
}

namespace {

// Filled by position: the order must follow the members of WireIndexHead, as swapped doubles would
// still compile.
WireIndexHead index_head(const Index& index, std::int64_t seconds_of_day) {
  return {SOURCE,
          "indices",
          clock_text(seconds_of_day),
          index.name,
          points(index.open),
          points(index.last),
          points(index.high),
          points(index.low),
          points(index.prev)};
}

}  // namespace

WireIndex index_record(const Index& index, std::int64_t seconds_of_day) {
  WireIndex w;
  // Assigns only the shared base part; the derived members are set afterwards.
  static_cast<WireIndexHead&>(w) = index_head(index, seconds_of_day);
  // Rounded after subtracting, so it can differ from the published values' difference: 100.006
  // against 100.004 goes out as 100.01 and 100.00 with a change of 0.
  w.chg = points(index.last - index.prev);
  w.chgpct = index.prev != 0 ? points((index.last - index.prev) * 100.0 / index.prev) : 0.0;
  return w;
}

WireComposite composite_record(const Index& c, const MarketTotals& t, std::int64_t seconds_of_day) {
  WireComposite w;
  static_cast<WireIndexHead&>(w) = index_head(c, seconds_of_day);
  w.baseval = t.base_value;
  w.marketval = t.market_value;
  w.marketvol = t.volume;
  w.marketfreq = t.freq;
  w.markettradevalue = t.trade_value;
  w.adv = t.advancing;
  w.decl = t.declining;
  w.unchg = t.unchanged;
  w.untd = t.untraded;
  return w;
}

std::vector<WireHalfDayNotice> half_day_notices(std::int64_t seconds_of_day) {
  std::vector<WireHalfDayNotice> out;
  for (const char* file : {"ts.by.investor.json", "foreign_netbuy.json", "foreign_netsell.json", "top_broker.json"}) {
    out.push_back({"halfday", file, clock_text(seconds_of_day), "Session 1 recap is ready"});
  }
  return out;
}

namespace {

// Written into one buffer of the text's size: grown as it is written, a book's text was copied to a
// new buffer some ten times, the most of what the market's thread did under AddressSanitizer.
template <class T>
std::string encoded(const T& record) {
  return json::encode(record, json::size_bound(record));
}

}  // namespace

std::string order_book_payload(const WireOrderBook& book) { return encoded(book); }

// The batch owns its trades, so the span is copied before encoding.
std::string trade_batch_payload(std::span<const WireTrade> trades) {
  WireTradeBatch batch{SOURCE, std::vector<WireTrade>(trades.begin(), trades.end()), "livetrade"};
  return encoded(batch);
}

std::string trade_lines_payload(std::span<const WireTrade> trades) {
  std::string out;
  std::size_t size = 0;
  for (const WireTrade& t : trades) {
    // The texts, the three numbers at their longest, the separators and the line's end.
    size += t.Time.size() + t.Stock.size() + t.Board.size() + t.Buyer.size() + t.Seller.size() + t.BuyerFD.size() +
            t.SellerFD.size() + t.TradeNo.size() + t.Action.size() + 4 * 32 + 13;
  }
  // Each line is allowed 32 characters for each of price, lot, change and changepct, and 13 for
  // twelve bars and a line break. Reserving the sum avoids regrowth while appending.
  out.reserve(size);
  auto field = [&out](std::string_view text) {
    out += text;
    out += '|';
  };
  for (const WireTrade& t : trades) {
    // The break goes before every line but the first, so the text has no trailing one. Texts are
    // written unescaped and must hold no bar or line break.
    if (!out.empty()) out += '\n';
    for (const std::string* text : {&t.Time, &t.Stock, &t.Board}) field(*text);
    field(number_text(t.Price));
    field(std::to_string(t.Lot));
    for (const std::string* text : {&t.Buyer, &t.Seller, &t.BuyerFD, &t.SellerFD}) field(*text);
    field(number_text(t.change));
    field(number_text(t.changepct));
    field(t.TradeNo);
    out += t.Action;
  }
  return out;
}

// These named wrappers keep the encoding template private to this file.
std::string last_price_payload(const WireLastPrice& price) { return encoded(price); }
std::string trading_session_payload(const WireTradingSession& session) { return encoded(session); }
std::string index_payload(const WireIndex& index) { return encoded(index); }
std::string composite_payload(const WireComposite& composite) { return encoded(composite); }
std::string half_day_notice_payload(const WireHalfDayNotice& notice) { return encoded(notice); }
std::string split_order_update_payload(const WireSplitOrderUpdate& update) { return encoded(update); }
std::string account_notice_payload(const WireAccountNotice& notice) { return encoded(notice); }

}  // namespace kovraplus::sandbox::market
