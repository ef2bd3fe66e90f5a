// The wire forms the simulated market publishes, written by the sandbox itself (not by the client's
// code, so that a round-trip test through the client's decoders catches a drift on either side).
// Pure; any thread.
#pragma once

#include <boost/describe/class.hpp>

#include "json/attributes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "market/session_clock.h"
#include "market/simulator.h"

namespace kovraplus::sandbox::market {

// ---- the wire records, keys as the market-data server writes them ----

struct WireLevel {
  double price = 0;
  double lot = 0;
  double queue = 0;
};
BOOST_DESCRIBE_STRUCT(WireLevel, (), (price, lot, queue))

struct WireIndicativePrice {
  double bestbid = 0;
  double bestoffer = 0;
  double openprice = 0;
  std::string crosstype;
  double openqty = 0;
  std::optional<double> bestbidsize;
  std::optional<double> bestoffersize;
};
BOOST_DESCRIBE_STRUCT(WireIndicativePrice, (),
                      (bestbid, bestoffer, openprice, crosstype, openqty, bestbidsize, bestoffersize))

struct WireOrderBook {
  std::string source;
  std::string msgtype;
  std::string Time;
  std::string Stock;  // "<code>.<board>"
  std::vector<std::string> bid;  // "<price - sentinelprice>#<lot>#<queue>", best first
  std::vector<std::string> offer;
  double tradefreq = 0;
  double open = 0;
  double change = 0;
  double close = 0;
  double last = 0;
  double tradevalue = 0;
  double tradevolumelot = 0;
  double high = 0;
  double low = 0;
  double avgprice = 0;
  double tradevalueallboard = 0;
  double tradevolumelotallboard = 0;
  double lastlotdone = 0;
  WireIndicativePrice indicativeprice;
  double ARA = 0;
  double ARB = 0;
  std::optional<double> sentinelprice;
  std::optional<std::vector<WireLevel>> bid_ind;
  std::optional<std::vector<WireLevel>> offer_ind;
};
BOOST_DESCRIBE_STRUCT(WireOrderBook, (),
                      (source, msgtype, Time, Stock, bid, offer, tradefreq, open, change, close, last, tradevalue,
                       tradevolumelot, high, low, avgprice, tradevalueallboard, tradevolumelotallboard, lastlotdone,
                       indicativeprice, ARA, ARB, sentinelprice, bid_ind, offer_ind))
// The indicative levels are left out outside the call auctions.
KOVRAPLUS_JSON_OMIT_ABSENT(WireOrderBook)

struct WireTrade {
  std::string Time;
  std::string Stock;
  std::string Board;
  double Price = 0;
  std::uint64_t Lot = 0;
  std::string Buyer;
  std::string Seller;
  std::string BuyerFD;
  std::string SellerFD;
  double change = 0;
  double changepct = 0;
  std::string TradeNo;
  std::string Action;
};
BOOST_DESCRIBE_STRUCT(WireTrade, (),
                      (Time, Stock, Board, Price, Lot, Buyer, Seller, BuyerFD, SellerFD, change, changepct, TradeNo,
                       Action))

struct WireTradeBatch {
  std::string source;
  std::vector<WireTrade> data;
  std::string msgtype;
};
BOOST_DESCRIBE_STRUCT(WireTradeBatch, (), (source, data, msgtype))

struct WireLastPrice {
  std::string boardcode;
  std::string seccode;
  double last = 0;
  double change = 0;
  double changepct = 0;
  double prev = 0;
  std::string lastupdate;
  std::string time;
};
BOOST_DESCRIBE_STRUCT(WireLastPrice, (), (boardcode, seccode, last, change, changepct, prev, lastupdate, time))

struct WireTradingSession {
  std::string state;
  std::int64_t state_id = 0;
  std::string description;
  std::int64_t ntime = 0;
};
BOOST_DESCRIBE_STRUCT(WireTradingSession, (), (state, state_id, description, ntime))

// The members that every index message begins with.
struct WireIndexHead {
  std::string source;
  std::string msgtype;
  std::string Time;
  std::string indices;
  double open = 0;
  double last = 0;
  double high = 0;
  double low = 0;
  double prev = 0;
};
BOOST_DESCRIBE_STRUCT(WireIndexHead, (), (source, msgtype, Time, indices, open, last, high, low, prev))

struct WireIndex : WireIndexHead {
  double chg = 0;
  double chgpct = 0;
};
BOOST_DESCRIBE_STRUCT(WireIndex, (WireIndexHead), (chg, chgpct))

// The composite has no chg and chgpct, and the market-wide totals instead.
struct WireComposite : WireIndexHead {
  std::int64_t baseval = 0;
  std::int64_t marketval = 0;
  std::int64_t marketvol = 0;
  std::int64_t marketfreq = 0;
  std::int64_t markettradevalue = 0;
  std::int64_t adv = 0;
  std::int64_t decl = 0;
  std::int64_t unchg = 0;
  std::int64_t untd = 0;
};
BOOST_DESCRIBE_STRUCT(WireComposite, (WireIndexHead),
                      (baseval, marketval, marketvol, marketfreq, markettradevalue, adv, decl, unchg, untd))

struct WireHalfDayNotice {
  std::string ops;
  std::string type;
  std::string time;
  std::string desc;
};
BOOST_DESCRIBE_STRUCT(WireHalfDayNotice, (), (ops, type, time, desc))

// An update of one of a user's split (smart) orders.
struct WireSplitOrderUpdate {
  std::string type;
  std::string order_id;
  std::string client_id;
  std::string date;
  std::string status;
  std::string stock;
  std::int64_t price = 0;
  std::int64_t volume = 0;
  std::string side;
  std::int64_t method = 0;
  std::string trigger_order_id;
  std::string trigger_time;
  std::string trigger_status;
  std::string input_date;
  std::string input_user;
  std::int64_t split = 0;
  std::int64_t split_from = 0;
  std::int64_t split_to = 0;
  std::int64_t send_volume = 0;
};
BOOST_DESCRIBE_STRUCT(WireSplitOrderUpdate, (),
                      (type, order_id, client_id, date, status, stock, price, volume, side, method, trigger_order_id,
                       trigger_time, trigger_status, input_date, input_user, split, split_from, split_to,
                       send_volume))

// A change on one of a user's accounts, on its position or trade subject. The client hands the
// text on unchanged and the page takes its arrival as the cue to reload.
struct WireAccountNotice {
  std::string account;
  std::string event;  // "order", "trade" or "position"
  std::string order_id;
  std::string stock;
  std::string time;
};
BOOST_DESCRIBE_STRUCT(WireAccountNotice, (), (account, event, order_id, stock, time))

// ---- building the records from the market ----

// `depth` levels per side at most (TOP_BOOK_DEPTH or BOOK_DEPTH); the level prices are written
// relative to the last price, which is the sentinel.
WireOrderBook order_book_record(const Stock& stock, std::size_t depth, std::int64_t seconds_of_day);
WireTrade trade_record(const Market& market, const Trade& trade);
WireLastPrice last_price_record(const Stock& stock, std::int64_t seconds_of_day);
WireTradingSession trading_session_record(Session session, std::int64_t seconds_of_day);
WireIndex index_record(const Index& index, std::int64_t seconds_of_day);
WireComposite composite_record(const Index& composite, const MarketTotals& totals, std::int64_t seconds_of_day);
// The notices that the four half-day recap files are ready.
std::vector<WireHalfDayNotice> half_day_notices(std::int64_t seconds_of_day);

// ---- payloads ----

std::string order_book_payload(const WireOrderBook& book);
std::string trade_batch_payload(std::span<const WireTrade> trades);
// The compact form: one "|"-separated line per trade, lines joined by "\n".
std::string trade_lines_payload(std::span<const WireTrade> trades);
std::string last_price_payload(const WireLastPrice& price);
std::string trading_session_payload(const WireTradingSession& session);
std::string index_payload(const WireIndex& index);
std::string composite_payload(const WireComposite& composite);
std::string half_day_notice_payload(const WireHalfDayNotice& notice);
std::string split_order_update_payload(const WireSplitOrderUpdate& update);
std::string account_notice_payload(const WireAccountNotice& notice);

// A price as the compact forms write it: shortest text that reads back the same double.
std::string number_text(double value);

}  // namespace kovraplus::sandbox::market
