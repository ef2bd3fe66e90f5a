// The quotes of single stocks, answered from the running market's last tick: latest prices, the
// order book (the newer service and the older one), IEP/IEV, the market-wide live trades, mini
// prices, the trade book by time, chart and price, trade done and last price, and the files of the
// file service that the page reads (the suspended list, the sharia list, the special boards, the
// sector and index members). With no market running, the market's routes answer 501.
#include <boost/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brokerage/desk.h"
#include "json/json.h"
#include "market/session_clock.h"
#include "market/simulator.h"
#include "market/snapshot.h"
#include "routes/helpers.h"
#include "routes/registry.h"

namespace kovraplus::sandbox {
namespace {

using market::MarketView;
using market::Stock;

// The prefixes end in a slash because install_quotes_routes appends the route names directly.
constexpr const char* MI_V2 = "/kp-equity-mi/v2/marketinfo/";
constexpr const char* MI_V3 = "/kp-equity-mi/v3/marketinfo/";
constexpr const char* MI_V4 = "/kp-equity-mi/v4/marketinfo/";
constexpr std::size_t LIVE_TRADE_LIMIT = 50;  // rows of a live-trade page the page does not size

// The development-board stocks of the sandbox stock list (the stock list does not say).
constexpr std::string_view DEVELOPMENT_BOARD[] = {"GOTO", "BUKA", "DEWA", "SRIL", "PTPS"};

// The path's last segment: a stock code.
std::string code_after(const https::Request& request, std::string_view prefix) {
  // The prefix is cut off by its length and not compared, so the caller must pass the prefix its
  // route matched. A path no longer than the prefix gives an empty code.
  std::string path = request.path();
  return path.size() > prefix.size() ? path.substr(prefix.size()) : std::string();
}

std::string query_text(const https::Request& request, std::string_view name) {
  // An absent parameter and an empty one look the same to the callers.
  return decoded_form_value(query_of(request), name).value_or(std::string());
}

// mini_prices compares this text with the times the page sends back, so a change of layout here
// would break its "after" filter.
std::string hhmmss(std::int64_t seconds) {
  return market::trade_time_text(seconds);
}

// Lists the first `depth` levels in the book's own order, or the whole side when it is shorter.
// The flag changes the key names too: the plain form calls the lots "quantity", the queue form
// calls them "lot".
boost::json::array levels(const std::vector<market::Level>& side, std::size_t depth, bool with_queue) {
  boost::json::array out;
  for (std::size_t i = 0; i < side.size() && i < depth; ++i) {
    boost::json::object level{{"price", side[i].price}, {"quantity", side[i].lot}};
    // The assignment replaces the whole object, so "quantity" does not remain beside "lot".
    if (with_queue) level = {{"price", side[i].price}, {"lot", side[i].lot}, {"queue", side[i].queue}};
    out.push_back(std::move(level));
  }
  return out;
}

// Sums the whole side whatever depth is shown, so the total can exceed the sum of the listed
// levels.
std::int64_t side_total(const std::vector<market::Level>& side) {
  std::int64_t total = 0;
  for (const market::Level& l : side) total += l.lot;
  return total;
}

boost::json::value indicative(const std::vector<market::Level>& side) {
  // An empty indicative side is sent as null and not as an empty array.
  if (side.empty()) return nullptr;
  return levels(side, side.size(), true);
}

// Traded value divided by shares: 10 lots of 100 shares worth 5,000,000 give 5000. Before the
// first trade there is nothing to divide by, so the last price stands in.
double average_price(const Stock& s) {
  const std::int64_t shares = s.volume_lots * s.listing.lot_size;
  return shares > 0 ? static_cast<double>(s.value) / static_cast<double>(shares) : static_cast<double>(s.last);
}

boost::json::object order_book_summary(const Stock& s, std::size_t depth) {
  // Stands in for the best level of an empty side, which then shows Level's default values. It
  // must be declared before bid and offer, as they may refer to it.
  const market::Level none;
  // The front of each side is taken as its best level, so the market must keep both sides sorted
  // best first.
  const market::Level& bid = s.bids.empty() ? none : s.bids.front();
  const market::Level& offer = s.offers.empty() ? none : s.offers.front();
  // "close" carries the previous close, not the latest price. The casts make those fields doubles
  // in the JSON, while the bid and offer quantities stay integers.
  boost::json::object out{{"boardCode", s.listing.board},
                          {"secCode", s.listing.code},
                          {"bestBidQuantity", bid.lot},
                          {"bestBidPrice", static_cast<double>(bid.price)},
                          {"totalBidQuantity", side_total(s.bids)},
                          {"bestOfferQuantity", offer.lot},
                          {"bestOfferPrice", static_cast<double>(offer.price)},
                          {"totalOfferQuantity", side_total(s.offers)},
                          {"last", static_cast<double>(s.last)},
                          {"high", static_cast<double>(s.high)},
                          {"low", static_cast<double>(s.low)},
                          {"close", static_cast<double>(s.prev)},
                          {"open", static_cast<double>(s.open)},
                          {"change", static_cast<double>(s.change())},
                          {"buyOrderBook", levels(s.bids, depth, false)},
                          {"sellOrderBook", levels(s.offers, depth, false)},
                          {"changePct", s.change_pct()},
                          {"tradeValue", static_cast<double>(s.value)},
                          {"tradeFreq", static_cast<double>(s.freq)},
                          {"avgPrice", average_price(s)},
                          {"tradeVolumeLot", static_cast<double>(s.volume_lots)},
                          {"iep", s.iep},
                          {"iev", static_cast<double>(s.iev)},
                          {"arb", static_cast<double>(s.limits.arb)},
                          {"ara", static_cast<double>(s.limits.ara)},
                          {"buyIndicativeOB", indicative(s.bid_ind)},
                          {"sellIndicativeOB", indicative(s.offer_ind)},
                          {"time", hhmmss(s.last_update)}};
  return out;
}

// Repeats figures of order_book_summary for the page's price part, but names the previous close
// "prev" where the summary says "close".
boost::json::object latest_price(const Stock& s) {
  return {{"boardCode", s.listing.board},      {"secCode", s.listing.code},
          {"last", static_cast<double>(s.last)}, {"change", static_cast<double>(s.change())},
          {"changePct", s.change_pct()},        {"prev", static_cast<double>(s.prev)}};
}

boost::json::object trade_summary(const Stock& s) {
  // "volume" is in shares and "volumeLot" in lots: 12 lots of 100 shares give 1200 and 12.
  return {{"volume", s.volume_lots * s.listing.lot_size}, {"volumeLot", s.volume_lots}, {"value", s.value},
          {"freq", s.freq}, {"lastLot", s.last_lot}};
}

// The common wrapper of latest_prices and order_book. live_trade, mini_prices and the iepiev route
// build wrappers of their own with other keys, so a change here does not reach them.
std::string envelope(boost::json::array elements, std::string_view remarks = "success") {
  // sendingTime is milliseconds since the Unix epoch. A double holds such a count exactly, as it
  // is far below 2^53.
  boost::json::object out{{"status", 200},
                          {"remarks", remarks},
                          {"sendingTime", static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                   std::chrono::system_clock::now().time_since_epoch())
                                                                   .count())},
                          {"curMsgInfo", std::move(elements)}};
  return json::write(out);
}

https::Response latest_prices(const MarketView& view, const std::vector<std::string>& codes) {
  boost::json::array elements;
  for (const std::string& code : codes) {
    const Stock* s = view.find(code);
    // An unknown code is left out instead of failing the request, so the answer can hold fewer
    // elements than codes, even none, and still be a 200.
    if (!s) continue;
    elements.push_back(boost::json::object{{"tradeSummary", trade_summary(*s)},
                                           {"obSummary", order_book_summary(*s, market::TOP_BOOK_DEPTH)},
                                           {"inSummary", nullptr},
                                           {"dataType", "LP"},
                                           {"latestPrice", latest_price(*s)}});
  }
  return json_answer(200, envelope(std::move(elements)));
}

// The order book of a stock the market lists; 404 for one it does not.
https::Response order_book(const MarketView& view, const std::string& code, std::size_t depth) {
  const Stock* s = view.find(code);
  if (!s) return json_answer(404, error_record(404, "Stock not found"));
  boost::json::array elements;
  // The same parts as an element of latest_prices, but tagged "OB" and with the depth the caller
  // chose.
  elements.push_back(boost::json::object{{"dataType", "OB"},
                                         {"latestPrice", latest_price(*s)},
                                         {"tradeSummary", trade_summary(*s)},
                                         {"obSummary", order_book_summary(*s, depth)},
                                         {"inSummary", nullptr}});
  return json_answer(200, envelope(std::move(elements)));
}

// Gives one piece more than there are separators and keeps empty pieces: "A||B" gives "A", "" and
// "B", and an empty text gives one empty piece. mini_prices and listed_fields find their values by
// position and depend on this.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> out;
  for (;;) {
    const auto at = text.find(separator);
    // Without a further separator `at` is npos, and substr then takes the whole rest as the last
    // piece.
    out.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) return out;
    text.remove_prefix(at + 1);
  }
}

// Reads a plain whole number with an optional minus. "-5" gives -5, while "+5", "5 " and a lone
// "-" give nothing, which the callers treat as a parameter not given.
std::optional<std::int64_t> number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::int64_t out = 0;
  bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  // Eighteen digits fit a 64-bit integer whatever they are, so the loop below cannot overflow. The
  // minus is already gone and does not count towards the limit.
  if (text.empty() || text.size() > 18) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    out = out * 10 + (c - '0');
  }
  return negative ? -out : out;
}

std::optional<double> decimal(const std::string& text) {
  if (text.empty()) return std::nullopt;
  try {
    std::size_t used = 0;
    // stod throws when the text starts with no number or the number is out of range, hence the
    // catch. `used` refuses trailing text: "1.5%" stops after 3 of 4 characters and gives nothing.
    const double value = std::stod(text, &used);
    return used == text.size() ? std::optional<double>(value) : std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

// The market-wide trades, newest first, filtered as the page asks and paged by trade number.
https::Response live_trade(const MarketView& view, const https::Request& request) {
  const std::string query = query_of(request);
  auto text = [&](std::string_view name) { return decoded_form_value(query, name); };
  const std::string dir = text("dir").value_or("up");
  const auto stocks = text("stock");
  // An empty "stock" must mean no filter. Splitting it would give one empty code, and that would
  // shut out the listed stocks.
  const std::vector<std::string> wanted = stocks && !stocks->empty() ? split(*stocks, '|') : std::vector<std::string>();
  const auto limit = number(text("limit").value_or(""));
  const auto after = number(text("last_trade_no").value_or(""));
  const auto price_min = number(text("price_min").value_or(""));
  const auto price_max = number(text("price_max").value_or(""));
  const auto min_lot = number(text("min_lot").value_or(""));
  const auto pct_min = decimal(text("change_pct_min").value_or(""));
  const auto pct_max = decimal(text("change_pct_max").value_or(""));
  const std::string action = text("action").value_or("");
  const std::string board = text("board").value_or("");
  const std::string buyer = text("buyer_code").value_or("");
  const std::string seller = text("seller_code").value_or("");
  const std::string start = text("start_time").value_or("");
  const std::string end = text("end_time").value_or("");
  // A limit that is absent, unreadable, zero or negative falls back to the default of 50.
  const std::size_t rows_wanted = limit && *limit > 0 ? static_cast<std::size_t>(*limit) : LIVE_TRADE_LIMIT;

  boost::json::array rows;
  // The newest trades are at the back, so the walk runs backwards and stops once enough rows have
  // passed the filters.
  for (auto it = view.recent_trades.rbegin(); it != view.recent_trades.rend() && rows.size() < rows_wanted; ++it) {
    const market::Trade& t = *it;
    // A trade refers to its stock by index, so one that points past the list is skipped before the
    // lookup.
    if (t.stock >= view.stocks.size()) continue;
    const Stock& s = view.stocks[t.stock];
    // A trade number that is not a plain number counts as 0 in the paging comparison.
    const auto trade_no = number(t.trade_no).value_or(0);
    // last_trade_no itself is left out in both directions. With 100, "down" keeps numbers above
    // 100, and "up", like other values, keeps those below.
    if (after && (dir == "down" ? trade_no <= *after : trade_no >= *after)) continue;
    // The change belongs to this trade's price and not to the stock's latest one: 1050 against a
    // previous close of 1000 gives 5.0. A previous close of 0 gives 0 instead of a division by
    // zero.
    const double pct = s.prev != 0 ? static_cast<double>(t.price - s.prev) * 100.0 / static_cast<double>(s.prev) : 0.0;
    const std::string time = market::clock_text(t.time);
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), s.listing.code) == wanted.end()) continue;
    // An empty or unreadable filter lets the trade pass, and the bounds are inclusive. Times are
    // compared as text, so start_time and end_time must have the layout clock_text gives.
    if ((!action.empty() && action != t.action) || (!board.empty() && board != s.listing.board) ||
        (!buyer.empty() && buyer != t.buyer) || (!seller.empty() && seller != t.seller) ||
        (price_min && t.price < *price_min) || (price_max && t.price > *price_max) || (min_lot && t.lot < *min_lot) ||
        (pct_min && pct < *pct_min) || (pct_max && pct > *pct_max) || (!start.empty() && time < start) ||
        (!end.empty() && time > end)) {
      continue;
    }
    rows.push_back(boost::json::object{{"tradeTime", time},
                                       {"boardCode", s.listing.board},
                                       {"secCode", s.listing.code},
                                       {"price", t.price},
                                       {"change", t.price - s.prev},
                                       {"changepct", pct},
                                       {"volume", t.lot * s.listing.lot_size},
                                       {"volumeLot", t.lot},
                                       {"action", t.action},
                                       {"buyerCode", t.buyer},
                                       {"buyerType", t.buyer_type},
                                       {"sellerCode", t.seller},
                                       {"sellerType", t.seller_type},
                                       {"tradeNo", t.trade_no}});
  }
  // This route says "success" under "msg" and leaves "remarks" null, unlike envelope().
  boost::json::object out{{"status", 200}, {"remarks", nullptr}, {"msg", "success"}, {"latestTradeDetail", std::move(rows)}};
  return json_answer(200, json::write(out));
}

// Each asked stock's base price (the previous close) and one point per traded minute, after the
// time the page already holds for it.
https::Response mini_prices(const MarketView& view, const https::Request& request) {
  auto body = json::parse(request.body);
  // "stock" must be present as a string. "listaftertime" is optional, and without it the stocks
  // get their whole day.
  if (!body || !body->is_object() || !body->as_object().contains("stock") ||
      !body->as_object().at("stock").is_string()) {
    return json_answer(400, error_record(400, "Bad Request"));
  }
  const auto& o = body->as_object();
  const std::string stocks(o.at("stock").as_string());
  const std::string after_text =
      o.contains("listaftertime") && o.at("listaftertime").is_string() ? std::string(o.at("listaftertime").as_string()) : "";
  const std::vector<std::string> codes = split(stocks, '|');
  // The times pair with the codes by position: for "AAAA|BBBB" a list of one time applies to AAAA,
  // and BBBB gets its whole day. The loop counts requested codes, so a skipped unknown code does
  // not shift the pairs.
  const std::vector<std::string> afters = split(after_text, '|');
  boost::json::array data;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    std::string code = codes[i];
    // The cast to unsigned char matters because toupper is undefined for negative values. This
    // route upper-cases the codes itself; the single-stock routes look them up as sent.
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const Stock* s = view.find(code);
    if (!s) continue;
    const std::string after = i < afters.size() ? afters[i] : std::string();
    // The distance from the start of view.stocks is the stock's index. This needs find() to return
    // a pointer into that vector, and day_trades to follow the same order.
    const auto index = static_cast<std::size_t>(s - view.stocks.data());
    boost::json::array nodes;
    // A stock without a day entry is still listed, with an empty "node".
    if (index < view.day_trades.size()) {
      for (const market::MinuteActivity& m : view.day_trades[index].by_minute) {
        const std::string time = hhmmss(m.minute);
        // The minute the page names is left out as already held, and sending starts with the next
        // one.
        if (!after.empty() && time <= after) continue;
        const std::int64_t change = m.last - s->prev;
        const double pct = s->prev != 0 ? static_cast<double>(change) * 100.0 / static_cast<double>(s->prev) : 0.0;
        std::string pct_text = json::write(boost::json::value(pct));
        // "chl" is the change and its percentage in one text. json::write gives the percentage the
        // same number form as elsewhere in the JSON.
        nodes.push_back(boost::json::object{{"time", time}, {"chl", std::to_string(change) + "," + pct_text}});
      }
    }
    // "pohl" joins previous close, open, high and low in that order, as in "1000,1010,1050,990".
    data.push_back(boost::json::object{{"stock", s->listing.code},
                                       {"stnl", static_cast<double>(s->prev)},
                                       {"pohl", std::to_string(s->prev) + "," + std::to_string(s->open) + "," +
                                                    std::to_string(s->high) + "," + std::to_string(s->low)},
                                       {"timeupdate", hhmmss(s->last_update)},
                                       {"node", std::move(nodes)}});
  }
  // The overall update time is taken from the first stock of the market, whether or not it was
  // asked for. "requeststock" repeats the text as it came, before upper-casing.
  boost::json::object out{{"msgtype", "minipricemulti"},
                          {"lastupdate", hhmmss(view.stocks.empty() ? 0 : view.stocks.front().last_update)},
                          {"requeststock", stocks},
                          {"data", std::move(data)}};
  return json_answer(200, json::write(out));
}

// A fraction from 0 to 1, as the trade book by time gives its buying and selling shares.
double share(std::int64_t part, std::int64_t whole) {
  // 30 of 40 gives 0.75. With nothing traded both sides give 0, so the two shares then do not add
  // up to 1.
  return whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

// The trade book by time (one row a minute) or its chart (running totals every `interval` minutes).
https::Response trade_book(const MarketView& view, const https::Request& request, std::string_view prefix) {
  const std::string code = code_after(request, prefix);
  const Stock* s = view.find(code);
  if (!s) return json_answer(404, error_record(404, "Stock not found"));
  // A listed stock without trade data is answered with empty histories, not with 404. The empty
  // day must be declared before `day`, which may refer to it.
  const market::DayTrades empty;
  const market::DayTrades& day = *(view.day_of(*s) ? view.day_of(*s) : &empty);
  const std::string type = query_text(request, "type");
  const std::string day_text = brokerage::date_text(brokerage::trading_time(Clock::now()).date);
  // Turns YYYYMMDD into YYYY-MM-DD.
  const std::string date = day_text.substr(0, 4) + "-" + day_text.substr(4, 2) + "-" + day_text.substr(6, 2);
  if (type == "CHART") {
    const auto asked = number(query_text(request, "interval"));
    // An interval that is absent, unreadable, zero or negative counts as one minute.
    const std::int64_t minutes = asked && *asked > 0 ? *asked : 1;
    boost::json::array points;
    // These totals run through the whole day and are not reset for a new bucket, so a point shows
    // the lots traded up to then.
    std::int64_t buy = 0, sell = 0;
    for (std::size_t i = 0; i < day.by_minute.size(); ++i) {
      const market::MinuteActivity& m = day.by_minute[i];
      buy += m.buy_lots;
      sell += m.sell_lots;
      // m.minute is in seconds of the day despite its name. With an interval of 5, 09:07 is 32820,
      // and 32820 / 300 gives bucket 109, which starts at 32700, or 09:05.
      const std::int64_t bucket = m.minute / (60 * minutes);
      // A bucket gives its point at its last row, once the totals include the whole bucket. This
      // relies on by_minute being in time order. A bucket with no rows gets no point.
      const bool last_of_bucket = i + 1 == day.by_minute.size() || day.by_minute[i + 1].minute / (60 * minutes) != bucket;
      if (!last_of_bucket) continue;
      points.push_back(boost::json::object{{"time", market::clock_text(bucket * 60 * minutes)},
                                           {"buyLot", buy},
                                           {"sellLot", sell},
                                           {"preLot", 0},
                                           {"postLot", 0}});
    }
    boost::json::object out{{"meta", {{"stockCode", s->listing.code}, {"interval", std::to_string(minutes)}}},
                            {"histories", std::move(points)}};
    return json_answer(200, json::write(out));
  }
  // Reached after the stock lookup, so an unknown stock answers 404 whatever the type. An absent
  // type is refused here as well.
  if (type != "TIME") return not_served("GET " + std::string(prefix) + "{stockCode}?type=" + type);
  boost::json::array rows;
  std::int64_t buy = 0, sell = 0;
  for (const market::MinuteActivity& m : day.by_minute) {
    // The rows show the minute's own lots, while these sums serve the summary below.
    buy += m.buy_lots;
    sell += m.sell_lots;
    rows.push_back(boost::json::object{{"time", market::clock_text(m.minute)},
                                       {"buyLot", m.buy_lots},
                                       {"sellLot", m.sell_lots},
                                       {"buyPercentage", share(m.buy_lots, m.buy_lots + m.sell_lots)},
                                       {"sellPercentage", share(m.sell_lots, m.buy_lots + m.sell_lots)},
                                       {"preLot", 0},
                                       {"preFreq", 0},
                                       {"postLot", 0},
                                       {"postFreq", 0}});
  }
  // The "avg" shares come from the day's totals and are not a mean of the rows. Minutes of 10
  // bought and 30 sold give 10 / 40 = 0.25 for buying, where the mean of the two rows would be
  // 0.5.
  boost::json::object out{{"meta", {{"stockCode", s->listing.code}, {"tradeDate", date}, {"interval", "1"}}},
                          {"summary",
                           {{"totalBuyLot", buy},
                            {"totalSellLot", sell},
                            {"avgBuyPercentage", share(buy, buy + sell)},
                            {"avgSellPercentage", share(sell, buy + sell)},
                            {"totalPreLot", 0},
                            {"totalPreFreq", 0},
                            {"totalPostLot", 0},
                            {"totalPostFreq", 0}}},
                          {"histories", std::move(rows)}};
  return json_answer(200, json::write(out));
}

// The utility's compact texts of one stock, by "ops": 0 the last price, 2 trade done (price#lots,
// highest price first), 20 the same by side in shares, 200 the trade book by price in shares with
// frequencies. The simulated market trades only in the continuous sessions: PRE and POST stay empty.
https::Response kovrami(const MarketView& view, const https::Request& request) {
  const std::string ops = query_text(request, "ops");
  const std::string code = query_text(request, "stock");
  // Checked before the stock, so an unsupported "ops" is refused even when the code is unknown.
  if (ops != "0" && ops != "2" && ops != "20" && ops != "200") {
    return not_served("GET /kp-mi-util/v1/kovrami?ops=" + ops);
  }
  const Stock* s = view.find(code);
  // An unknown stock gets an empty text with status 200 here, not the 404 of the JSON routes.
  if (!s) return https::Response::text(200, "");
  if (ops == "0") return https::Response::text(200, std::to_string(s->last));
  const market::DayTrades* day = view.day_of(*s);
  std::vector<std::pair<std::int64_t, market::PriceActivity>> prices;
  // by_price is read from its end to put the highest price first, which relies on it being kept in
  // rising price order. Without trade data the list stays empty, and "20" then answers "B:-S:".
  if (day) prices.assign(day->by_price.rbegin(), day->by_price.rend());
  const std::int64_t lot = s->listing.lot_size;
  // One side as "price#shares", joined by "|". 3 bought lots of 100 shares at 500 in 2 trades give
  // "500#300", or "500#300#2" with frequencies. A price with nothing on that side is left out.
  auto items = [&](bool buy, bool with_freq) {
    std::string out;
    for (const auto& [price, a] : prices) {
      const std::int64_t lots = buy ? a.buy_lots : a.sell_lots;
      if (lots == 0) continue;
      if (!out.empty()) out += '|';
      out += std::to_string(price) + "#" + std::to_string(lots * lot);
      if (with_freq) out += "#" + std::to_string(buy ? a.buy_freq : a.sell_freq);
    }
    return out;
  };
  // This form counts lots and not shares, with both sides added: 3 bought and 4 sold at 500 give
  // "500#7".
  if (ops == "2") {
    std::string out;
    for (const auto& [price, a] : prices) {
      if (!out.empty()) out += '|';
      out += std::to_string(price) + "#" + std::to_string(a.buy_lots + a.sell_lots);
    }
    return https::Response::text(200, out);
  }
  if (ops == "20") return https::Response::text(200, "B:" + items(true, false) + "-S:" + items(false, false));
  // With 3 lots bought in 2 trades and 4 sold in 1, at 500 and 100 shares a lot, this gives
  // "B:500#300#2-S:500#400#1-PRE:-POST:".
  return https::Response::text(200, "B:" + items(true, true) + "-S:" + items(false, true) + "-PRE:-POST:");
}

// ---- the file service ----

struct ListedFields {
  std::string code;
  std::string sector;
  bool syariah = false;
};

std::vector<ListedFields> listed_fields(const std::string& stock_init) {
  std::vector<ListedFields> out;
  for (const std::string& line : split(stock_init, '\n')) {
    const auto f = split(line, '|');
    // Skips short lines, among them the empty piece that split() gives after a final line break.
    // The positions count from 0, so a change in the columns of the stock list must be followed in
    // the next line.
    if (f.size() < 17 || f[0].empty()) continue;
    out.push_back({f[0], f[6], f[10] == "Y"});
  }
  return out;
}

std::string index_members(std::string_view name) {
  // Built once, on first use, from the built-in listings and kept for the life of the process.
  // Index membership can therefore be answered while no market runs.
  static const market::Market reference(market::built_in_listings());
  for (const market::Index& index : reference.indices()) {
    std::string lower = index.name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Just the index name is lowered, so the requested name must already be in lower case.
    if (lower != name) continue;
    boost::json::array list;
    for (std::size_t i : index.members) list.push_back(boost::json::object{{"stockcode", reference.stocks()[i].listing.code}});
    return json::write(boost::json::object{{"liststock", std::move(list)}});
  }
  // Empty text means there is no such index. An index without members still gives a JSON object,
  // so read_file can tell the two apart.
  return {};
}

// ---- the half-day recap: the first session's trades of the running market ----

// The simulated brokers as the recap names them (made up, as their codes are).
struct BrokerName {
  std::string_view code;
  std::string_view name;
  std::string_view status;
};
constexpr BrokerName BROKER_NAMES[] = {
    {"YP", "Yudha Prima Sekuritas", "local"},   {"CC", "Cakra Capital", "local"},
    {"PD", "Pundi Dana Sekuritas", "local"},    {"NI", "Nusa Investama", "local"},
    {"AK", "Asia Kapital Securities", "foreign"}, {"BK", "Bintang Kapital", "local"},
    {"KZ", "Kaizen Securities", "foreign"},     {"ZP", "Zenith Pacific Securities", "foreign"},
    {"MG", "Mega Guna Sekuritas", "local"},     {"RX", "Rex Global Securities", "foreign"},
};

// The net buying, net selling and broker lists share this limit. They are sorted before they are
// cut, so the largest entries remain.
constexpr std::size_t RECAP_ROWS = 20;

// The recap's "date": the trading day and the time of session 1's latest trade (its start
// before any), in the exchange's zone.
std::string recap_date(const market::SessionOneRecap& recap) {
  const std::string day = brokerage::date_text(brokerage::trading_time(Clock::now()).date);  // YYYYMMDD
  // 9 * 3600 is 09:00 in seconds of the day.
  const std::int64_t at = recap.last_trade > 0 ? recap.last_trade : 9 * 3600;
  // The day comes from the current clock and the time from the recap. The zone offset is fixed
  // text, so neither is converted here.
  return day.substr(0, 4) + "-" + day.substr(4, 2) + "-" + day.substr(6, 2) + "T" + market::clock_text(at) + "+07:00";
}

// Value in rupiah and volume in shares of each side, as "ts.by.investor.json" lists them.
boost::json::array flow_rows(const market::InvestorFlow& f, std::int64_t shares_per_lot, bool with_change) {
  auto row = [](std::string_view type, std::int64_t value, std::int64_t volume) {
    return boost::json::object{{"type", type}, {"value", value}, {"volume", volume}};
  };
  boost::json::array out{row("Buy", f.buy_value, f.buy_lots * shares_per_lot), row("Sell", f.sell_value, f.sell_lots * shares_per_lot)};
  // The change is buying minus selling and goes negative when more was sold: 3 lots bought and 5
  // sold at 100 shares a lot give a volume of -200.
  if (with_change) out.push_back(row("Change", f.buy_value - f.sell_value, (f.buy_lots - f.sell_lots) * shares_per_lot));
  return out;
}

std::string investor_file(const market::MarketView& view) {
  const auto& recap = view.session_one;
  // Every simulated listing trades in lots of the same size.
  const std::int64_t lot = view.stocks.empty() ? 100 : view.stocks.front().listing.lot_size;
  // The total is the sum of foreign and domestic on each side. It is written below without a
  // "Change" row.
  market::InvestorFlow total{.buy_lots = recap.foreign.buy_lots + recap.domestic.buy_lots,
                             .sell_lots = recap.foreign.sell_lots + recap.domestic.sell_lots,
                             .buy_value = recap.foreign.buy_value + recap.domestic.buy_value,
                             .sell_value = recap.foreign.sell_value + recap.domestic.sell_value};
  return json::write(boost::json::object{{"date", recap_date(recap)},
                                         {"Foreign", flow_rows(recap.foreign, lot, true)},
                                         {"Domestic", flow_rows(recap.domestic, lot, true)},
                                         {"Total", flow_rows(total, lot, false)}});
}

// The stocks foreigners bought (or sold) the most of on balance, in shares.
std::string net_foreign_file(const market::MarketView& view, bool buying) {
  // Keeps the stock's index beside its figures, because after sorting the position no longer tells
  // which stock a row belongs to.
  struct Net {
    std::size_t stock;
    std::int64_t buy;
    std::int64_t sell;
  };
  std::vector<Net> nets;
  const auto& flows = view.session_one.foreign_by_stock;
  // The flows and the stocks are matched by index, so the loop stops at the end of the shorter
  // list.
  for (std::size_t i = 0; i < flows.size() && i < view.stocks.size(); ++i) {
    const std::int64_t lot = view.stocks[i].listing.lot_size;
    const Net n{i, flows[i].buy_lots * lot, flows[i].sell_lots * lot};
    // A stock with equal buying and selling is in neither file, and no stock can be in both.
    if (buying ? n.buy > n.sell : n.sell > n.buy) nets.push_back(n);
  }
  // Net selling is negative, so for that file the order is rising: -500 comes before -200. The
  // order of equal nets is unspecified.
  std::sort(nets.begin(), nets.end(), [buying](const Net& a, const Net& b) {
    const std::int64_t na = a.buy - a.sell;
    const std::int64_t nb = b.buy - b.sell;
    return buying ? na > nb : na < nb;
  });
  if (nets.size() > RECAP_ROWS) nets.resize(RECAP_ROWS);
  boost::json::array rows;
  for (const Net& n : nets) {
    // "fnet" keeps its sign, so it is negative throughout the net selling file.
    rows.push_back(boost::json::object{
        {"code", view.stocks[n.stock].listing.code}, {"fbuy", n.buy}, {"fsell", n.sell}, {"fnet", n.buy - n.sell}});
  }
  return json::write(boost::json::object{{"date", recap_date(view.session_one)}, {"data", std::move(rows)}});
}

// The brokers by the value they traded in session 1, both sides.
std::string top_broker_file(const market::MarketView& view) {
  // A copy, because the view is read-only and sorting rearranges the list.
  std::vector<market::BrokerActivity> brokers = view.session_one.brokers;
  std::sort(brokers.begin(), brokers.end(), [](const auto& a, const auto& b) {
    return a.buy_value + a.sell_value > b.buy_value + b.sell_value;
  });
  if (brokers.size() > RECAP_ROWS) brokers.resize(RECAP_ROWS);
  // A broker's lots are summed over stocks, so one lot size has to serve for them, as in
  // investor_file.
  const std::int64_t lot = view.stocks.empty() ? 100 : view.stocks.front().listing.lot_size;
  boost::json::array rows;
  for (const market::BrokerActivity& b : brokers) {
    const auto* named = std::find_if(std::begin(BROKER_NAMES), std::end(BROKER_NAMES), [&](const BrokerName& n) { return n.code == b.code; });
    // A broker without an entry in BROKER_NAMES is still listed, with its code as its name and
    // "local" as its status.
    const bool known = named != std::end(BROKER_NAMES);
    rows.push_back(boost::json::object{{"code", b.code},
                                       {"name", known ? named->name : std::string_view(b.code)},
                                       {"bstatus", known ? named->status : std::string_view("local")},
                                       {"value", b.buy_value + b.sell_value},
                                       {"volume", (b.buy_lots + b.sell_lots) * lot},
                                       {"freq", b.freq}});
  }
  return json::write(boost::json::object{{"date", recap_date(view.session_one)}, {"data", std::move(rows)}});
}

// The recap file of that name, from the running market's first session; no market, no recap.
std::optional<https::Response> recap_file(const SandboxState& state, const std::string& name) {
  using Writer = std::string (*)(const market::MarketView&);
  // Maps the file name to the function that writes it. The lambdas capture nothing, which is what
  // lets them convert to the plain function pointer.
  static const std::pair<std::string_view, Writer> FILES[] = {
      {"ts.by.investor.json", investor_file},
      {"foreign_netbuy.json", [](const market::MarketView& v) { return net_foreign_file(v, true); }},
      {"foreign_netsell.json", [](const market::MarketView& v) { return net_foreign_file(v, false); }},
      {"top_broker.json", top_broker_file},
  };
  const auto* file = std::find_if(std::begin(FILES), std::end(FILES), [&](const auto& f) { return f.first == name; });
  // Nothing returned means the name is not a recap file and read_file should go on looking. With
  // no market running, a recap name still returns an answer, the refusal below.
  if (file == std::end(FILES)) return std::nullopt;
  const auto view = state.market().view();
  if (view->tick == 0) return not_served("GET /kp-mi-util/v1/readfile?filename=" + name);
  return json_answer(200, file->second(*view));
}

// A file by name; one the page asks for that the sandbox has no data of answers 501, another 404.
https::Response read_file(const SandboxState& state, const https::Request& request) {
  const std::string name = query_text(request, "filename");
  // Recap names are tried first. They are the only files here that need a running market; the rest
  // come from built-in data and the configuration.
  if (auto recap = recap_file(state, name)) return *std::move(recap);
  const auto& listings = market::built_in_listings();
  if (name == "list.stock.suspend.txt") return https::Response::text(200, std::string(market::built_in_suspended_stocks()));
  // Both files have one "code=value" line for each built-in listing. For a development-board stock
  // ABCD, stock.papan.txt has "ABCD=2", and other stocks get 1. stock.instrument.txt has ACCEL or
  // NORMAL instead.
  if (name == "stock.instrument.txt" || name == "stock.papan.txt") {
    std::string out;
    for (const market::Listing& l : listings) {
      const bool development =
          std::find(std::begin(DEVELOPMENT_BOARD), std::end(DEVELOPMENT_BOARD), l.code) != std::end(DEVELOPMENT_BOARD);
      out += l.code + "=" + (name == "stock.papan.txt" ? (development ? "2" : "1") : (l.accelerated ? "ACCEL" : "NORMAL")) + "\n";
    }
    return https::Response::text(200, out);
  }
  // The remaining lists come from the configured stock list and not from the built-in listings, so
  // the two groups of files can name different stocks.
  const auto fields = listed_fields(state.config().stock_init);
  if (name == "list.syariah.json") {
    boost::json::array list;
    for (const ListedFields& f : fields) {
      if (f.syariah) list.push_back(boost::json::object{{"stock", f.code}});
    }
    return json_answer(200, json::write(boost::json::object{{"list", std::move(list)}}));
  }
  if (name == "listsectorwithstock.json") {
    // The map puts the sectors in name order, while the stocks within one keep the order of the
    // stock list.
    std::map<std::string, boost::json::array> sectors;
    for (const ListedFields& f : fields) sectors[f.sector].push_back(boost::json::object{{"stockcode", f.code}});
    boost::json::array out;
    // The reference is not const so that the lists can be moved out. The map is not used
    // afterwards.
    for (auto& [sector, list] : sectors) out.push_back(boost::json::object{{"sector", sector}, {"liststock", std::move(list)}});
    return json_answer(200, json::write(boost::json::object{{"sector", std::move(out)}}));
  }
  if (name.ends_with(".member.json")) {
    // Cuts the suffix, so "abc.member.json" asks for the index "abc". An unknown index falls
    // through to the 404 below.
    std::string members = index_members(name.substr(0, name.size() - std::string_view(".member.json").size()));
    if (!members.empty()) return json_answer(200, members);
  }
  return https::Response::html(404, "<html><body><h1>404 Not Found</h1></body></html>");
}

// The route's answer from the market's view, 501 naming the route while no market runs.
template <class F>
Handler from_market(const SandboxState& state, std::string route, F answer) {
  // The handler keeps its own copies of the route text and the answer function but refers to
  // state, which must therefore outlive the server's routes.
  return [&state, route = std::move(route), answer](const https::Request& request) {
    // The token is checked before the market, so a caller without one gets the same refusal
    // whether or not a market runs.
    if (!has_app_bearer(state, request)) return unauthorized();
    // One view is held for the whole call, so the figures in an answer come from the same view.
    // Tick 0 is treated as no market running.
    const auto view = state.market().view();
    if (view->tick == 0) return not_served(route);
    return answer(*view, request);
  };
}

}  // namespace

void install_quotes_routes(const RouteSetup& setup) {
  https::Server& gateway = setup.server;
  const SandboxState& state = setup.state;
  const std::string v2_latest = std::string(MI_V2) + "latestprice/";
  add_route(gateway, "POST", v2_latest + "list",
            from_market(state, "POST " + v2_latest + "list", [](const MarketView& view, const https::Request& request) {
              auto body = json::parse(request.body);
              std::vector<std::string> codes;
              // A body that cannot be read, or one without a "list" array, leaves no codes and
              // gives a 200 with no elements, where mini_prices would answer 400. Entries that are
              // not strings are skipped.
              if (body && body->is_object() && body->as_object().contains("list") &&
                  body->as_object().at("list").is_array()) {
                for (const auto& v : body->as_object().at("list").as_array()) {
                  if (v.is_string()) codes.emplace_back(v.as_string());
                }
              }
              return latest_prices(view, codes);
            }));
  add_prefix_route(gateway, "GET", v2_latest,
                   from_market(state, "GET " + v2_latest + "{stockCode}",
                               [v2_latest](const MarketView& view, const https::Request& request) {
                                 // A single code takes the same path as a list, so an unknown one
                                 // gives a 200 with no elements and not a 404.
                                 return latest_prices(view, {code_after(request, v2_latest)});
                               }));
  // Both versions get the same handler. `top` is captured by value because the handlers run long
  // after this loop's string is gone.
  for (const char* base : {MI_V3, MI_V4}) {
    const std::string top = std::string(base) + "orderbook/";
    add_prefix_route(gateway, "GET", top,
                     from_market(state, "GET " + top + "{stockCode}", [top](const MarketView& view, const https::Request& request) {
                       const auto deep = number(query_text(request, "deep"));
                       // "deep" sets the number of levels a side. Absent, unreadable, zero or
                       // negative gives the full BOOK_DEPTH.
                       const std::size_t depth = deep && *deep > 0 ? static_cast<std::size_t>(*deep) : market::BOOK_DEPTH;
                       return order_book(view, code_after(request, top), depth);
                     }));
  }
  // Ignores "deep" and uses BOOK_DEPTH. Its path does not begin with "orderbook/", so it does not
  // fall under the prefix route above.
  const std::string all = std::string(MI_V3) + "orderbook-all/";
  add_prefix_route(gateway, "GET", all,
                   from_market(state, "GET " + all + "{stockCode}", [all](const MarketView& view, const https::Request& request) {
                     return order_book(view, code_after(request, all), market::BOOK_DEPTH);
                   }));
  const std::string iepiev = std::string(MI_V3) + "iepiev/";
  add_prefix_route(gateway, "GET", iepiev,
                   from_market(state, "GET " + iepiev + "{stockCode}", [iepiev](const MarketView& view, const https::Request& request) {
                     const Stock* s = view.find(code_after(request, iepiev));
                     if (!s) return json_answer(404, error_record(404, "Stock not found"));
                     // iev goes out here as the stock holds it, while order_book_summary casts it
                     // to double.
                     boost::json::object data{{"secCode", s->listing.code},
                                              {"boardCode", s->listing.board},
                                              {"iep", s->iep},
                                              {"iev", s->iev},
                                              {"time", hhmmss(s->last_update)}};
                     // This wrapper uses "message" and a single "data" object, so it does not go
                     // through envelope().
                     return json_answer(200, json::write(boost::json::object{
                                                 {"status", 200}, {"message", "success"}, {"data", std::move(data)}}));
                   }));
  add_route(gateway, "GET", std::string(MI_V3) + "livetrade",
            from_market(state, "GET " + std::string(MI_V3) + "livetrade", live_trade));
  add_route(gateway, "POST", "/kp-stock-util/v2/kovramiminipricemulti",
            from_market(state, "POST /kp-stock-util/v2/kovramiminipricemulti", mini_prices));
  const std::string book = std::string(MI_V4) + "tradebook/";
  add_prefix_route(gateway, "GET", book,
                   from_market(state, "GET " + book + "{stockCode}", [book](const MarketView& view, const https::Request& request) {
                     return trade_book(view, request, book);
                   }));
  add_route(gateway, "GET", "/kp-mi-util/v1/kovrami", from_market(state, "GET /kp-mi-util/v1/kovrami", kovrami));
  // Not wrapped in from_market, because that would refuse the files that need no market. It
  // therefore checks the token itself and leaves the market check to recap_file.
  add_route(gateway, "GET", "/kp-mi-util/v1/readfile", [&state](const https::Request& request) {
    if (!has_app_bearer(state, request)) return unauthorized();
    return read_file(state, request);
  });
}

}  // namespace kovraplus::sandbox
