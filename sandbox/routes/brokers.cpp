// Broker activity, market movers, ideas and promotions, from the simulated market: every trade has
// a buying and a selling broker of the master list, each a foreign or a domestic investor, so the
// brokers' buying (and their selling) of a stock adds up to its traded lots and value of the day.
// The market keeps one day, today's: a range that holds today counts its trades, any other range
// finds none. The market capitalisation is listed shares times the previous close. Research ideas,
// stock picks and promotions are generated from the stock list, the same every run.
#include <boost/describe/class.hpp>
#include <boost/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/stock_summary_records.h"
#include "brokerage/desk.h"
#include "brokerage/ledger.h"
#include "common/base64.h"
#include "features/brokers/records.h"
#include "json/json.h"
#include "market/simulator.h"
#include "market/snapshot.h"
#include "routes/helpers.h"
#include "routes/registry.h"

namespace kovraplus::sandbox {
namespace {

namespace records = kovraplus::brokers;
using market::BrokerTrades;
using market::DayTrades;
using market::MarketView;

// Registers the prefix route and is also cut off the path before it is split, so both uses must
// agree. The closing slash matters: without it the first segment would come out empty and no
// endpoint name would match.
constexpr std::string_view SUMMARY_PREFIX = "/kp-broker-summary/v1/";

// The running market's stocks, or the market as it opens when none runs.
const std::vector<market::Stock>& stocks_of(const MarketView& view) {
  // Tick 0 stands for a market that is not running. The result may refer into the view, so a
  // caller has to hold the view for as long as it reads the stocks.
  return view.tick > 0 ? view.stocks : opening_stocks();
}

// Splits first and decodes afterwards, so an encoded slash stays inside its segment. Empty pieces
// are kept: "a//b" gives three segments and an empty path gives one, which is why callers may read
// front() without a check but must test the size before any higher index.
std::vector<std::string> segments_of(std::string_view path) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = path.find('/', from);
    out.push_back(percent_decoded(path.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from)));
    if (at == std::string_view::npos) return out;
    from = at + 1;
  }
}

https::Response bad_request() {
  return refused(400, "Bad Request");
}

// ---- which trades count ----

// Whether the day the market holds lies in [from, to]; nothing for a text that is no date.
std::optional<bool> holds_today(std::string_view from, std::string_view to) {
  // The answer has three states that callers keep apart: nothing means a malformed date and ends
  // as a bad request, false means a valid range that yields an empty answer, true means today's
  // trades count. A range written backwards is not an error, as no day satisfies both comparisons,
  // so it is simply false.
  const auto first = brokerage::parse_date_text(from);
  const auto last = brokerage::parse_date_text(to);
  if (!first || !last) return std::nullopt;
  const auto today = brokerage::trading_time(Clock::now()).date;
  return *first <= today && today <= *last;
}

// Requests spell this choice in two ways. In the path categories read by category_of "A" means
// all, while in the investorType and invtype fields "A" means foreign and "I" domestic, so the two
// spellings must not share a parser.
enum class Investors { all, foreign, domestic };

// "A" all, "F" foreign, "D" domestic (the broker summary's and activity's categories).
std::optional<Investors> category_of(std::string_view text) {
  if (text == "A") return Investors::all;
  if (text == "F") return Investors::foreign;
  if (text == "D") return Investors::domestic;
  return std::nullopt;
}

// Past the "all" case both sides of the comparison say "is foreign", so one test serves both
// kinds. For domestic and a domestic trade it is false == false, which counts; for foreign and the
// same trade it is true == false, which does not.
bool counts(Investors investors, bool foreign) {
  return investors == Investors::all || (investors == Investors::foreign) == foreign;
}

// The boards a market filter takes: "A" all, "R" regular, "T" cash, "N" negotiated (which the
// sandbox's market has no trades of); nothing for another text.
std::optional<std::vector<std::string_view>> boards_of_market(std::string_view text) {
  using Boards = std::vector<std::string_view>;
  // An empty list and nothing are different results: the empty list is a valid filter that no
  // stock passes, nothing makes the caller refuse the request. The views point at string literals,
  // so they stay valid after the return.
  if (text == "A") return Boards{"RG", "TN"};
  if (text == "R") return Boards{"RG"};
  if (text == "T") return Boards{"TN"};
  if (text == "N") return Boards{};
  return std::nullopt;
}

// The board belongs to the stock, not to a trade, so a filter takes all of a stock's trades or
// none of them.
bool on_boards(const market::Stock& stock, const std::vector<std::string_view>& boards) {
  return std::find(boards.begin(), boards.end(), stock.listing.board) != boards.end();
}

// One broker's buying and selling of one stock, its investor kinds that count added together.
struct Sides {
  // Values are money and lots are counted in the stock's own lot size, so lots of two stocks must
  // be turned into shares before they are added together.
  std::string code;
  std::int64_t buy_lots = 0, buy_value = 0, buy_freq = 0;
  std::int64_t sell_lots = 0, sell_value = 0, sell_freq = 0;
};

// Merges neighbours only, so it needs all entries of one broker to stand next to each other;
// scattered ones would come out as several rows for the same code. If YP bought 10 lots for
// foreign and 5 for domestic investors, "all" gives one row of 15 and "foreign" one row of 10.
std::vector<Sides> broker_sides(const std::vector<BrokerTrades>& trades, Investors investors) {
  std::vector<Sides> out;  // by code, as the trades are
  for (const BrokerTrades& t : trades) {
    // Filtered before a row is opened, so a broker with no trades of the wanted kind gets no row
    // at all instead of a row of zeros.
    if (!counts(investors, t.foreign)) continue;
    if (out.empty() || out.back().code != t.code) out.push_back(Sides{.code = t.code});
    Sides& s = out.back();
    s.buy_lots += t.buy_lots;
    s.buy_value += t.buy_value;
    s.buy_freq += t.buy_freq;
    s.sell_lots += t.sell_lots;
    s.sell_value += t.sell_value;
    s.sell_freq += t.sell_freq;
  }
  return out;
}

// The price per share, not per lot: 5,000,000 paid for 10 lots of 100 shares gives 5000. With no
// lots the answer is 0, which avoids a division by zero for a side that did not trade.
double average_of(std::int64_t value, std::int64_t lots, std::int64_t lot_size) {
  return lots != 0 ? static_cast<double>(value) / static_cast<double>(lots * lot_size) : 0.0;
}

// Groups digits from the right, with the sign set aside so that it is never counted as a digit.
// For 1234567 a comma goes in at position 4 and then at 1, giving "1,234,567"; the loop stops at
// three digits or fewer, so 123456 gets no leading comma.
std::string thousands(std::int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return n < 0 ? "-" + digits : digits;
}

std::string two_decimals(double x) {
  char text[64];
  // The buffer size bounds the write, so a number too long for it is cut short and still ends
  // properly.
  std::snprintf(text, sizeof text, "%.2f", x);
  return text;
}

// ---- the master list ----

https::Response broker_list() {
  records::BrokerListResponse answer;
  answer.status = 200;
  answer.message = "Success";
  for (const market::BrokerListing& b : market::broker_listings()) {
    answer.data.push_back({std::string(b.code), std::string(b.name), std::string(b.type)});
  }
  answer.length = static_cast<std::int64_t>(answer.data.size());
  return json_answer(200, json::encode(answer));
}

// ---- the broker summary of one stock ----

template <class R, class Data>
R sides_answer(Data data) {
  // Wraps either kind of two-sided data, for one stock or for one broker, in the common success
  // envelope. R needs status, message, both lengths and a data member of type Data.
  R answer;
  answer.status = 200;
  answer.message = "Success";
  // Both lengths have to be read before the data is moved away below; afterwards the lists could
  // be empty.
  answer.buyerLength = static_cast<std::int64_t>(data.buyer.size());
  answer.sellerLength = static_cast<std::int64_t>(data.seller.size());
  answer.data = std::move(data);
  return answer;
}

// {sumNet}/{stockCode}/{dateFrom}/{dateTo}/{category}/{trxType}
https::Response broker_summary(const SandboxState& state, const std::vector<std::string>& s) {
  // The size is tested first because every later line indexes the segments up to s[5].
  if (s.size() != 6 || (s[0] != "nett" && s[0] != "summary")) return bad_request();
  const bool net = s[0] == "nett";
  const auto today = holds_today(s[2], s[3]);
  const auto investors = category_of(s[4]);
  const auto boards = boards_of_market(s[5]);
  // Malformed requests are refused before the market is looked at, so they get the same answer
  // whether or not it runs. After this line the three optionals can be dereferenced.
  if (!today || !investors || !boards) return bad_request();
  const auto view = state.market().view();
  if (view->tick == 0) return not_served("GET /kp-broker-summary/v1/{sumNet}/{stockCode}/... without a running market");
  const market::Stock* stock = view->find(s[1]);
  if (!stock) return refused(404, "Stock not found");
  const std::int64_t lot_size = stock->listing.lot_size;

  records::BrokerSummaryData data;
  const DayTrades* day = view->day_of(*stock);
  // A range without today, a stock without a trading record or a board that is filtered out all
  // skip the block. The answer is then still a success, with empty lists and zero totals.
  if (*today && day && on_boards(*stock, *boards)) {
    // The totals add up purchases only. Each trade has a buying and a selling side, so adding
    // sales as well would count the same lots twice. Under a foreign or domestic filter they are
    // therefore what those investors bought.
    std::int64_t bought_value = 0, bought_lots = 0;
    for (const Sides& b : broker_sides(day->brokers, *investors)) {
      bought_value += b.buy_value;
      bought_lots += b.buy_lots;
      const std::int64_t net_lots = b.buy_lots - b.sell_lots;
      const std::int64_t net_value = b.buy_value - b.sell_value;
      // Gross, a broker can stand in both lists; net, in one at most, by the sign of its value.
      // One that bought for 700 and sold for 500 is a net buyer of 200, but gross it is a buyer of
      // 700 and a seller of 500. Equal values leave it out of the net lists.
      const bool buys = net ? net_value > 0 : b.buy_lots > 0;
      const bool sells = net ? net_value < 0 : b.sell_lots > 0;
      if (buys) {
        // Even in a net row the average and the number of trades describe all of the broker's
        // purchases; only lots and value are reduced by its sales.
        data.buyer.push_back({b.code, net ? net_lots : b.buy_lots, net ? net_value : b.buy_value,
                              average_of(b.buy_value, b.buy_lots, lot_size), b.buy_freq});
      }
      if (sells) {
        // Net figures are negative for a seller, so the sign is turned and both lists hold amounts
        // that sort from the largest down.
        data.seller.push_back({b.code, net ? -net_lots : b.sell_lots, net ? -net_value : b.sell_value,
                               average_of(b.sell_value, b.sell_lots, lot_size), b.sell_freq});
      }
    }
    // Reads the raw trades instead of the filtered sides, so the foreign net is the same whichever
    // investor category was asked for.
    for (const BrokerTrades& t : day->brokers) {
      if (t.foreign) data.foreignValue += static_cast<double>(t.buy_value - t.sell_value);
    }
    data.totalValue = static_cast<double>(bought_value);
    data.totalLot = bought_lots;
    data.average = average_of(bought_value, bought_lots, lot_size);
  }
  // Equal values are ordered by broker code. std::sort does not keep the order of equal elements,
  // so without this second key ties could come out in an unspecified order.
  auto by_value = [](const records::BuyerSellerBrokerSummary& a, const records::BuyerSellerBrokerSummary& b) {
    return a.value != b.value ? a.value > b.value : a.broker < b.broker;
  };
  std::sort(data.buyer.begin(), data.buyer.end(), by_value);
  std::sort(data.seller.begin(), data.seller.end(), by_value);
  return json_answer(200, json::encode(sides_answer<records::BrokerSummaryResponse>(std::move(data))));
}

// ---- the activity of one broker ----

records::BuyerSellerBrokerActivity activity_row(const std::string& stock, std::int64_t value, std::int64_t lots,
                                                double avg) {
  // Each amount is sent twice, as a number and as ready-made text, both built from the same
  // argument so they cannot drift apart.
  return {stock, value, thousands(value), lots, thousands(lots), avg, two_decimals(avg)};
}

// activity/{brokerCode}/{dateFrom}/{dateTo}/{category}/{trxType}/{sumNet}
https::Response broker_activity(const SandboxState& state, const std::vector<std::string>& s) {
  // Here s[0] is the word "activity" itself, so the parameters start at s[1], one place later than
  // in the path of broker_summary.
  if (s.size() != 7 || (s[6] != "true" && s[6] != "false")) return bad_request();
  const bool net = s[6] == "true";
  const auto today = holds_today(s[2], s[3]);
  const auto investors = category_of(s[4]);
  const auto boards = boards_of_market(s[5]);
  if (!today || !investors || !boards) return bad_request();
  const auto& brokers = market::broker_listings();
  // Checked against the master list, not against the trades: an unknown code is a 404, while a
  // listed broker that did not trade gets a success with empty lists.
  if (std::none_of(brokers.begin(), brokers.end(), [&](const market::BrokerListing& b) { return b.code == s[1]; })) {
    return refused(404, "Broker not found");
  }
  const auto view = state.market().view();
  if (view->tick == 0) return not_served("GET /kp-broker-summary/v1/activity/... without a running market");

  records::BrokerActivityData data;
  // Stocks and their day's trades are matched by position, so the index must stay within both
  // lists. Having *today in the condition makes the loop do nothing for a range that lacks today.
  for (std::size_t i = 0; *today && i < view->stocks.size() && i < view->day_trades.size(); ++i) {
    const market::Stock& stock = view->stocks[i];
    if (!on_boards(stock, *boards)) continue;
    for (const Sides& b : broker_sides(view->day_trades[i].brokers, *investors)) {
      // The sides of one stock hold each broker once, so at most one entry passes here and a stock
      // gives at most one row per list.
      if (b.code != s[1]) continue;
      const std::int64_t lot_size = stock.listing.lot_size;
      const std::int64_t net_value = b.buy_value - b.sell_value;
      const std::string& code = stock.listing.code;
      // The same rule for choosing sides as in broker_summary: net goes by the sign of the value,
      // gross by whether any lots were traded on that side.
      if (net ? net_value > 0 : b.buy_lots > 0) {
        data.buyer.push_back(activity_row(code, net ? net_value : b.buy_value, net ? b.buy_lots - b.sell_lots : b.buy_lots,
                                          average_of(b.buy_value, b.buy_lots, lot_size)));
      }
      if (net ? net_value < 0 : b.sell_lots > 0) {
        data.seller.push_back(activity_row(code, net ? -net_value : b.sell_value,
                                           net ? b.sell_lots - b.buy_lots : b.sell_lots,
                                           average_of(b.sell_value, b.sell_lots, lot_size)));
      }
    }
  }
  // Ties go by stock code, which is unique among one broker's rows, so the order is fully
  // determined.
  auto by_value = [](const records::BuyerSellerBrokerActivity& a, const records::BuyerSellerBrokerActivity& b) {
    return a.val != b.val ? a.val > b.val : a.stock < b.stock;
  };
  std::sort(data.buyer.begin(), data.buyer.end(), by_value);
  std::sort(data.seller.begin(), data.seller.end(), by_value);
  return json_answer(200, json::encode(sides_answer<records::BrokerActivityResponse>(std::move(data))));
}

// ---- foreign and domestic activity, and the foreign ranking ----

struct Flow {
  // Volumes are kept in shares, not lots, because a sum can run over stocks whose lot sizes
  // differ.
  std::int64_t buy_value = 0, sell_value = 0, buy_volume = 0, sell_volume = 0, buy_freq = 0, sell_freq = 0;
  // The lot size must be that of the stock the trades belong to; a Flow does not remember it
  // between calls.
  void add(const BrokerTrades& t, std::int64_t lot_size) {
    buy_value += t.buy_value;
    sell_value += t.sell_value;
    buy_volume += t.buy_lots * lot_size;
    sell_volume += t.sell_lots * lot_size;
    buy_freq += t.buy_freq;
    sell_freq += t.sell_freq;
  }
};

// All four arguments have the same type, so a swap would compile unnoticed: foreign comes before
// domestic, and buy before sell within each. Boost.JSON turns a list made up of key and value
// pairs into an object, which gives the two nested levels.
boost::json::object sides(std::int64_t foreign_buy, std::int64_t foreign_sell, std::int64_t domestic_buy,
                          std::int64_t domestic_sell) {
  return {{"foreign", {{"buy", foreign_buy}, {"sell", foreign_sell}}},
          {"domestic", {{"buy", domestic_buy}, {"sell", domestic_sell}}}};
}

// foreign/{stockCode}/{dateFrom}/{dateTo}/{trxType}: "ALL" for the whole market; trxType "R" the
// regular board or "A" all, with the foreign net of each market beside it.
https::Response foreign_activity(const MarketView& view, const std::vector<std::string>& s) {
  const auto today = holds_today(s[2], s[3]);
  const auto boards = boards_of_market(s[4]);
  // Narrower than the shared parser: "T" and "N" are valid market filters elsewhere but are
  // refused here.
  if (!today || !boards || (s[4] != "R" && s[4] != "A")) return bad_request();
  const bool whole_market = s[1] == "ALL";
  if (!whole_market && !view.find(s[1])) return refused(404, "Stock not found");
  Flow foreign, domestic;
  std::int64_t net_regular = 0, net_cash = 0;
  // One pass serves both forms of the request; for a single stock the other positions are skipped
  // by code.
  for (std::size_t i = 0; *today && i < view.stocks.size() && i < view.day_trades.size(); ++i) {
    const market::Stock& stock = view.stocks[i];
    if (!whole_market && stock.listing.code != s[1]) continue;
    for (const BrokerTrades& t : view.day_trades[i].brokers) {
      // Added before the board filter is applied, so the nets of both markets are reported even
      // when the figures below cover the regular board alone. A stock on any board other than "TN"
      // counts as regular.
      if (t.foreign) (stock.listing.board == "TN" ? net_cash : net_regular) += t.buy_value - t.sell_value;
      // Picks the foreign or the domestic total by reference, then adds the trade to it in place.
      if (on_boards(stock, *boards)) (t.foreign ? foreign : domestic).add(t, stock.listing.lot_size);
    }
  }
  // The "A" entry is the sum of the two nets gathered above, so it does not change with the
  // trxType asked for.
  boost::json::array nett{{{"trxType", "A"}, {"val", net_regular + net_cash}},
                          {{"trxType", "R"}, {"val", net_regular}},
                          {{"trxType", "N"}, {"val", 0}},
                          {{"trxType", "T"}, {"val", net_cash}}};
  boost::json::object data{
      {"value", sides(foreign.buy_value, foreign.sell_value, domestic.buy_value, domestic.sell_value)},
      {"volume", sides(foreign.buy_volume, foreign.sell_volume, domestic.buy_volume, domestic.sell_volume)},
      {"frequency", sides(foreign.buy_freq, foreign.sell_freq, domestic.buy_freq, domestic.sell_freq)},
      {"nettForeign", std::move(nett)}};
  return json_answer(200, boost::json::serialize(boost::json::object{
                              {"status", 200}, {"message", "Success"}, {"data", std::move(data)}}));
}

// foreign/{orderType}/{dateFrom}/{dateTo}/{page}/{size}?trxType=: the stocks foreigners bought
// (orderType "B") or sold ("S") most, net, one page of them.
https::Response foreign_top(const MarketView& view, const std::vector<std::string>& s, std::string_view query) {
  // Reached only with six segments, the word "foreign" among them, so indexes up to s[5] are
  // valid.
  const auto today = holds_today(s[2], s[3]);
  const auto boards = boards_of_market(decoded_form_value(query, "trxType").value_or(""));
  long long page = 0, size = 0;
  const bool numbers = std::sscanf(s[4].c_str(), "%lld", &page) == 1 && std::sscanf(s[5].c_str(), "%lld", &size) == 1;
  // Page counts from 1, and the size limit keeps one answer to at most 100 rows. These bounds also
  // let the paging below subtract one and divide by the size without a further check.
  if ((s[1] != "B" && s[1] != "S") || !today || !boards || !numbers || page < 1 || size < 1 || size > 100) {
    return bad_request();
  }
  const bool buying = s[1] == "B";
  struct Row {
    std::string code;
    std::int64_t net = 0;
    Flow flow;
  };
  std::vector<Row> rows;
  for (std::size_t i = 0; *today && i < view.stocks.size() && i < view.day_trades.size(); ++i) {
    const market::Stock& stock = view.stocks[i];
    if (!on_boards(stock, *boards)) continue;
    Row row{.code = stock.listing.code};
    for (const BrokerTrades& t : view.day_trades[i].brokers) {
      if (t.foreign) row.flow.add(t, stock.listing.lot_size);
    }
    row.net = row.flow.buy_value - row.flow.sell_value;
    // A stock whose foreign purchases and sales are equal belongs to neither ranking, so it is
    // missing from both.
    if (buying ? row.net > 0 : row.net < 0) rows.push_back(std::move(row));
  }
  // Net values of sellers are negative, so for them the ranking runs upwards: -500 comes before
  // -200. Equal nets are ordered by code, which keeps rows from changing places between two page
  // requests.
  std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    return a.net != b.net ? (buying ? a.net > b.net : a.net < b.net) : a.code < b.code;
  });
  boost::json::array data;
  // Page and size come from the request: no product of them that could overflow.
  const auto per_page = static_cast<std::size_t>(size);
  // The division decides first whether the page lies past the end; only otherwise is the product
  // formed, and then it cannot exceed the number of rows. With 45 rows and size 20, page 3
  // compares 2 with 2 and starts at row 40, giving five rows; page 5 compares 4 with 2 and starts
  // at 45, giving none.
  const std::size_t first =
      static_cast<unsigned long long>(page - 1) > rows.size() / per_page ? rows.size()
                                                                         : std::min(rows.size(), static_cast<std::size_t>(page - 1) * per_page);
  for (std::size_t i = first; i < rows.size() && i < first + per_page; ++i) {
    const Row& r = rows[i];
    // The net value keeps its sign, so it is negative in the selling ranking, whereas value,
    // volume and trade count are the gross figures of the side asked for.
    data.push_back({{"stockCode", r.code},
                    {"nettVal", r.net},
                    {"val", buying ? r.flow.buy_value : r.flow.sell_value},
                    {"volm", buying ? r.flow.buy_volume : r.flow.sell_volume},
                    {"freq", buying ? r.flow.buy_freq : r.flow.sell_freq}});
  }
  return json_answer(200, boost::json::serialize(boost::json::object{
                              {"status", 200},
                              {"message", "Success"},
                              {"length", static_cast<std::int64_t>(rows.size())},
                              {"data", std::move(data)}}));
}

// ---- the broker flow of one stock ----

// flow?stockCode&filter&dateFrom&dateTo[&broker][&investorType]: each point's price and each
// chosen broker's bought less sold value and volume since the day began. `broker` is codes
// written one after another ("YPCC"); without it, the five brokers that traded the most value.
https::Response broker_flow(const SandboxState& state, const https::Request& request) {
  const std::string query = query_of(request);
  const auto code = decoded_form_value(query, "stockCode");
  const auto today = holds_today(decoded_form_value(query, "dateFrom").value_or(""),
                                 decoded_form_value(query, "dateTo").value_or(""));
  const std::string investor_type = decoded_form_value(query, "investorType").value_or("X");
  const std::string chosen = decoded_form_value(query, "broker").value_or("");
  // The filter has to be present, though its value does not affect the points returned. The list
  // of brokers must have an even length because it is cut into codes of two characters.
  if (!code || !decoded_form_value(query, "filter") || !today || chosen.size() % 2 != 0 ||
      (investor_type != "X" && investor_type != "A" && investor_type != "I")) {
    return bad_request();
  }
  // The types were checked just above, so the last branch stands for "X" alone, which is also the
  // default.
  const Investors investors = investor_type == "A"   ? Investors::foreign
                              : investor_type == "I" ? Investors::domestic
                                                     : Investors::all;
  const auto view = state.market().view();
  if (view->tick == 0) return not_served("GET /kp-broker-summary/v1/flow without a running market");
  const market::Stock* stock = view->find(*code);
  if (!stock) return refused(404, "Stock not found");
  // Null for a range without today. Everything below then runs over no points, and the answer is a
  // success that still names the brokers asked for.
  const DayTrades* day = *today ? view->day_of(*stock) : nullptr;

  std::vector<std::string> brokers;
  // Takes two characters at a time: "YPCC" becomes "YP" and "CC". Codes are not checked against
  // the master list; one that never traded just shows zeros.
  for (std::size_t at = 0; at < chosen.size(); at += 2) brokers.push_back(chosen.substr(at, 2));
  if (brokers.empty() && day) {
    std::vector<Sides> all = broker_sides(day->brokers, investors);
    // Ranks by purchases plus sales, counting only the investors asked for, so the five brokers
    // can differ between investor types.
    std::sort(all.begin(), all.end(), [](const Sides& a, const Sides& b) {
      const std::int64_t x = a.buy_value + a.sell_value, y = b.buy_value + b.sell_value;
      return x != y ? x > y : a.code < b.code;
    });
    for (std::size_t i = 0; i < all.size() && i < 5; ++i) brokers.push_back(all[i].code);
  }
  // The codes must be sorted for the binary search below, and unique so that each has one running
  // total: "YPYP" is one broker. It also means the answer lists brokers by code, not by how much
  // they traded.
  std::sort(brokers.begin(), brokers.end());
  brokers.erase(std::unique(brokers.begin(), brokers.end()), brokers.end());

  // Lives outside the loop over the points because each point reports totals since the day began.
  // Entry i belongs to brokers[i], so the list of codes must not change from here on.
  std::vector<std::pair<std::int64_t, std::int64_t>> running(brokers.size());  // value, volume
  boost::json::array points;
  const auto date = brokerage::date_text(brokerage::trading_time(Clock::now()).date);
  // With no day the loop runs over an empty list. The two branches of the condition give a
  // temporary list, which the range loop keeps alive until it ends.
  for (const market::FlowPoint& point : day ? day->flow : std::vector<market::FlowPoint>{}) {
    for (const market::FlowPoint::Net& n : point.brokers) {
      if (!counts(investors, n.foreign)) continue;
      const auto at = std::lower_bound(brokers.begin(), brokers.end(), n.code);
      // The search returns the first code not less than the one sought, so it must be compared
      // again: a broker that was not chosen would otherwise be added to its neighbour.
      if (at == brokers.end() || *at != n.code) continue;
      auto& [value, volume] = running[static_cast<std::size_t>(at - brokers.begin())];
      // A point carries only what changed, so it is added up: +300 and then -100 are reported as
      // 300 and 200.
      value += n.value;
      volume += n.lots * stock->listing.lot_size;
    }
    boost::json::array at_point;
    // Every chosen broker is written at every point, also when it did not trade there, so its line
    // goes on at the last total instead of breaking off.
    for (std::size_t i = 0; i < brokers.size(); ++i) {
      at_point.push_back({{"code", brokers[i]}, {"value", running[i].first}, {"volume", running[i].second}});
    }
    const std::string time = market::clock_text(point.time);
    // The date text is cut as four digits of year, two of month and the rest as day, so "20240102"
    // becomes "2024-01-02" ahead of the time.
    points.push_back({{"dateTime", date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6) + " " + time},
                      {"price", point.last},
                      {"brokers", std::move(at_point)}});
  }
  boost::json::array codes;
  for (const std::string& b : brokers) codes.push_back(boost::json::string(b));
  return json_answer(200, boost::json::serialize(boost::json::object{{"status", 200},
                                                                     {"message", "Success"},
                                                                     {"stock", stock->listing.code},
                                                                     {"brokers", std::move(codes)},
                                                                     {"data", std::move(points)}}));
}

// ---- market capitalisation ----

https::Response market_cap(const SandboxState& state, const https::Request& request) {
  // Checks the bearer itself, as its route passes requests straight through.
  if (!has_app_bearer(state, request)) return unauthorized();
  auto body = json::parse(request.body);
  // Stays null if the body does not parse, is no object or has no such key, so one test below
  // covers all three. It points into the parsed body, which must live until the loop is done.
  const boost::json::value* list = body && body->is_object() ? body->as_object().if_contains("listdata") : nullptr;
  if (form_value(query_of(request), "x") != "1" || !list || !list->is_array()) {
    return json_answer(400, error_record(400, "Bad Request"));
  }
  const auto view = state.market().view();
  // Needs no running market: listed shares and the previous close are also known for the opening
  // stocks. The reference may lead into the view held on the line above.
  const std::vector<market::Stock>& stocks = view->tick > 0 ? view->stocks : opening_stocks();
  api::MarketCapResponse answer{.ops = "query", .servertime = "2024-01-02 08:00:00"};
  // Rows follow the order of the request. An entry that is no string or names no known stock is
  // passed over without an error, and a code given twice gives two rows.
  for (const boost::json::value& code : list->as_array()) {
    if (!code.is_string()) continue;
    for (const market::Stock& s : stocks) {
      if (s.listing.code != code.as_string()) continue;
      // Turned into floating point before the multiplication, so a large company's shares times
      // its price cannot overflow an integer.
      const auto shares = static_cast<double>(s.shares);
      answer.data.push_back({.stock = s.listing.code,
                             .listedshares = shares,
                             .tradeableshares = shares,
                             .prevprice = static_cast<double>(s.prev),
                             .marketcap = shares * static_cast<double>(s.prev),
                             .lastupdate = "2024-01-02 08:00:00"});
      // One row per requested code is enough, so the search stops at the first match.
      break;
    }
  }
  // Counts the rows found, which can be fewer than the codes sent.
  answer.numofstocks = static_cast<std::int64_t>(answer.data.size());
  return json_answer(200, json::encode(answer));
}

// ---- the tables: top stocks and top brokers ----

struct TopStockRequest {
  std::string ops, top, board, invtype, from, to, bos, reptype;
};
// Boost.Describe shows generic code just the members listed here, by these names. A field added to
// the struct has to be added to this list too.
BOOST_DESCRIBE_STRUCT(TopStockRequest, (), (ops, top, board, invtype, from, to, bos, reptype))

struct HistoryTopBrokerRequest {
  std::string userid, accno, startdate, enddate, ops;
};
// The same holds for this request: a member left out of the list stays unseen by code that walks
// the described members.
BOOST_DESCRIBE_STRUCT(HistoryTopBrokerRequest, (), (userid, accno, startdate, enddate, ops))

// The stocks ranked by what the investors asked for bought ("b") or sold ("s"): gross, every
// purchase (sale); net, what each broker bought more than it sold (sold more than it bought).
https::Response top_stock(const SandboxState& state, const https::Request& request) {
  auto asked = json::decode<TopStockRequest>(request.body);
  if (form_value(query_of(request), "x") != "x" || !asked) return bad_request();
  const TopStockRequest& r = *asked;
  const auto today = holds_today(r.from, r.to);
  // An unknown type falls through to all investors here and is refused by the check below, so the
  // value must not be used before that check.
  const Investors investors = r.invtype == "A" ? Investors::foreign : r.invtype == "I" ? Investors::domestic : Investors::all;
  // Translates this endpoint's board names into the market letters that boards_of_market reads, so
  // the choice of boards stays defined in one place.
  const auto boards = boards_of_market(r.board == "ALL" ? "A" : r.board == "RG" ? "R" : r.board == "TN" ? "T" : r.board == "NG" ? "N" : "");
  long long top = 0;
  // A top of 0 is accepted and gives a table with a header and no rows; a negative one is refused
  // because it is later turned into an unsigned size.
  if (!today || !boards || (r.invtype != "ALL" && r.invtype != "A" && r.invtype != "I") || (r.bos != "b" && r.bos != "s") ||
      (r.reptype != "net" && r.reptype != "gross") || std::sscanf(r.top.c_str(), "%lld", &top) != 1 || top < 0) {
    return bad_request();
  }
  const auto view = state.market().view();
  if (view->tick == 0) return not_served("POST /kp-stock-util/v2/mytopstock without a running market");
  const bool buying = r.bos == "b";
  const bool net = r.reptype == "net";
  struct Row {
    std::string code;
    // The first pair holds the ranked amounts, net or gross. The side pair always holds the gross
    // amounts of the side asked for and serves the average price alone.
    std::int64_t value = 0, lots = 0, side_value = 0, side_lots = 0, buy_freq = 0, sell_freq = 0, lot_size = 1;
  };
  std::vector<Row> rows;
  for (std::size_t i = 0; *today && i < view->stocks.size() && i < view->day_trades.size(); ++i) {
    const market::Stock& stock = view->stocks[i];
    if (!on_boards(stock, *boards)) continue;
    Row row{.code = stock.listing.code, .lot_size = stock.listing.lot_size};
    for (const Sides& b : broker_sides(view->day_trades[i].brokers, investors)) {
      // Netting is done per broker, as over all investors a stock's purchases equal its sales and
      // would cancel out. If one broker buys 700 and sells 500 and another buys 300 and sells 500,
      // gross buying is 1000 and net buying is 200, from the first broker only.
      const std::int64_t value = buying ? b.buy_value - (net ? b.sell_value : 0) : b.sell_value - (net ? b.buy_value : 0);
      const std::int64_t lots = buying ? b.buy_lots - (net ? b.sell_lots : 0) : b.sell_lots - (net ? b.buy_lots : 0);
      // Brokers on the other side are left out instead of being subtracted, or their negative
      // values would eat up the sum.
      if (value > 0) {
        row.value += value;
        // A broker can spend more than it took in and yet hold fewer lots, having bought fewer at
        // a higher price. Its lots then count as 0 so that they do not lower the stock's total.
        row.lots += std::max<std::int64_t>(lots, 0);
      }
      // Outside the condition above on purpose of the average: it covers every purchase or sale of
      // the side, also those of brokers whose net value did not count.
      row.side_value += buying ? b.buy_value : b.sell_value;
      row.side_lots += buying ? b.buy_lots : b.sell_lots;
      row.buy_freq += b.buy_freq;
      row.sell_freq += b.sell_freq;
    }
    if (row.value > 0) rows.push_back(std::move(row));
  }
  std::sort(rows.begin(), rows.end(),
            [](const Row& a, const Row& b) { return a.value != b.value ? a.value > b.value : a.code < b.code; });
  // The cut has to come after the sort, so that the highest values are the ones kept.
  if (rows.size() > static_cast<std::size_t>(top)) rows.resize(static_cast<std::size_t>(top));
  // The row count is what was found, while the number repeats the top that was asked for and can
  // be larger. The header's keys are the column numbers used again in every row below.
  records::TopStockResponse answer{.numberofrows = static_cast<std::int64_t>(rows.size()),
                                   .service = "mytopstock",
                                   .number = top,
                                   .time = market::clock_text(view->time.seconds),
                                   .header = {{"1", "Stock"}, {"2", "Value"}, {"3", "Lot"}, {"4", "Average"},
                                              {"5", "Buy Freq"}, {"6", "Sell Freq"}},
                                   .data = {}};
  for (const Row& row : rows) {
    answer.data.push_back({{"1", row.code},
                           {"2", std::to_string(row.value)},
                           {"3", std::to_string(row.lots)},
                           {"4", two_decimals(average_of(row.side_value, row.side_lots, row.lot_size))},
                           {"5", std::to_string(row.buy_freq)},
                           {"6", std::to_string(row.sell_freq)}});
  }
  return json_answer(200, json::encode(answer));
}

// The brokers by their total traded value: 1 code, 2 name, 3 net value, 4 and 5 bought and sold
// value, 6 and 7 bought and sold shares, 8 and 9 buying and selling trades, 10 "local" or "foreign".
using records::TextMap;
// Header and rows share the column numbers as keys, so a new column has to be added to both in
// broker_ranking.
struct BrokerRanking {
  TextMap header;
  std::vector<TextMap> rows;
};

// Adds up each broker's trades over all stocks of the given boards, for foreign and domestic
// investors together. It does not look at dates; a caller that wants an empty table passes no
// boards.
BrokerRanking broker_ranking(const MarketView& view, const std::vector<std::string_view>& boards) {
  struct Totals {
    std::int64_t buy_value = 0, sell_value = 0, buy_shares = 0, sell_shares = 0, buy_freq = 0, sell_freq = 0;
  };
  const auto& brokers = market::broker_listings();
  // One total per entry of the master list, in the same position. The position is the only link
  // between a broker and its sums.
  std::vector<Totals> totals(brokers.size());
  for (std::size_t i = 0; i < view.stocks.size() && i < view.day_trades.size(); ++i) {
    const market::Stock& stock = view.stocks[i];
    if (!on_boards(stock, boards)) continue;
    for (const BrokerTrades& t : view.day_trades[i].brokers) {
      const auto at = std::find_if(brokers.begin(), brokers.end(), [&](const auto& b) { return b.code == t.code; });
      // Trades under a code that the master list lacks are left out, as there would be no name or
      // type to show.
      if (at == brokers.end()) continue;
      Totals& sum = totals[static_cast<std::size_t>(at - brokers.begin())];
      sum.buy_value += t.buy_value;
      sum.sell_value += t.sell_value;
      // Lots become shares here, where the stock's lot size is at hand; once summed over stocks
      // they could no longer be converted.
      sum.buy_shares += t.buy_lots * stock.listing.lot_size;
      sum.sell_shares += t.sell_lots * stock.listing.lot_size;
      sum.buy_freq += t.buy_freq;
      sum.sell_freq += t.sell_freq;
    }
  }
  // Sorts positions instead of the totals themselves, so that each total stays in line with its
  // broker in the master list.
  std::vector<std::size_t> order(brokers.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const std::int64_t x = totals[a].buy_value + totals[a].sell_value, y = totals[b].buy_value + totals[b].sell_value;
    return x != y ? x > y : brokers[a].code < brokers[b].code;
  });
  BrokerRanking ranking{.header = {{"1", "Code"}, {"2", "Name"}, {"3", "Net Value"}, {"4", "Buy Value"},
                                   {"5", "Sell Value"}, {"6", "Buy Volume"}, {"7", "Sell Volume"},
                                   {"8", "Buy Freq"}, {"9", "Sell Freq"}, {"10", "Type"}},
                        .rows = {}};
  for (std::size_t i : order) {
    const Totals& t = totals[i];
    // Brokers without a single trade are dropped, which is why a ranking over no boards has a
    // header and no rows.
    if (t.buy_freq + t.sell_freq == 0) continue;
    ranking.rows.push_back({{"1", std::string(brokers[i].code)},
                            {"2", std::string(brokers[i].name)},
                            {"3", std::to_string(t.buy_value - t.sell_value)},
                            {"4", std::to_string(t.buy_value)},
                            {"5", std::to_string(t.sell_value)},
                            {"6", std::to_string(t.buy_shares)},
                            {"7", std::to_string(t.sell_shares)},
                            {"8", std::to_string(t.buy_freq)},
                            {"9", std::to_string(t.sell_freq)},
                            {"10", brokers[i].type == "FOREIGN" ? "foreign" : "local"}});
  }
  return ranking;
}

// Takes no dates: the table is that of the running day, over the regular and the cash board.
https::Response top_broker(const SandboxState& state, const https::Request& request) {
  if (form_value(query_of(request), "ops") != "2") return bad_request();
  const auto view = state.market().view();
  if (view->tick == 0) return not_served("GET /kp-stock-util/v1/brokersumm without a running market");
  BrokerRanking ranking = broker_ranking(*view, {"RG", "TN"});
  // Initialisers in braces are evaluated in order, so the row count is read before the rows are
  // moved out further down.
  records::TopBrokerResponse answer{.datetrx = brokerage::date_text(brokerage::trading_time(Clock::now()).date),
                                    .numberofrows = static_cast<std::int64_t>(ranking.rows.size()),
                                    .service = "brokersumm",
                                    .number = 2,
                                    .time = market::clock_text(view->time.seconds),
                                    .header = std::move(ranking.header),
                                    .data = std::move(ranking.rows)};
  return json_answer(200, json::encode(answer));
}

// The top brokers for one of the signed-in user's accounts; ops "4" all, "1" regular, "2" cash,
// "3" negotiated.
https::Response history_top_broker(const SandboxState& state, const https::Request& request) {
  // Needs a signed-in user and not just the app's bearer, because the request names an account
  // that has to belong to that user.
  const DemoUser* user = signed_in_user(state, request);
  if (!user) return unauthorized();
  auto asked = json::decode<HistoryTopBrokerRequest>(request.body);
  if (form_value(query_of(request), "x") != "x" || !asked) return bad_request();
  const HistoryTopBrokerRequest& r = *asked;
  // Comes before the dates and boards are looked at, so a request for someone else's account is
  // refused the same way whatever else it holds.
  if (!owns_account(*user, r.accno)) return refused(403, "Account not found");
  const auto today = holds_today(r.startdate, r.enddate);
  // The fourth spelling of the boards in these routes, again translated into the letters of
  // boards_of_market.
  const auto boards = boards_of_market(r.ops == "4" ? "A" : r.ops == "1" ? "R" : r.ops == "2" ? "T" : r.ops == "3" ? "N" : "");
  if (!today || !boards) return bad_request();
  const auto view = state.market().view();
  if (view->tick == 0) return not_served("POST /kp-stock-financial/v2/histtopbroker without a running market");
  // Since the ranking knows no dates, a range without today is expressed as no boards: the user
  // gets the header and an empty table instead of an error.
  BrokerRanking ranking = broker_ranking(*view, *today ? *boards : std::vector<std::string_view>{});
  records::HistoryTopBrokerResponse answer;
  answer.numberofrows = static_cast<std::int64_t>(ranking.rows.size());
  answer.service = "histtopbroker";
  answer.number = 0;
  answer.time = market::clock_text(view->time.seconds);
  answer.header = std::move(ranking.header);
  answer.data = std::move(ranking.rows);
  return json_answer(200, json::encode(answer));
}

// ---- ideas, picks and promotions, generated from the stock list ----

// A picture for a post: a coloured card with its text, as a data address the page needs no
// server for.
std::string picture(std::string_view text, std::string_view colour) {
  // Goes character by character over the original text, so the ampersand of an escape just written
  // is not escaped again. The text ends up between tags, where quotes need no escaping; the colour
  // goes into an attribute unescaped and must be a plain colour value.
  std::string escaped;
  for (char c : text) {
    if (c == '<') escaped += "&lt;";
    else if (c == '>') escaped += "&gt;";
    else if (c == '&') escaped += "&amp;";
    else escaped += c;
  }
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="640" height="360"><rect width="640" height="360" fill=")" +
                          std::string(colour) + R"("/><text x="32" y="196" font-family="sans-serif" font-size="40" fill="#fff">)" +
                          escaped + "</text></svg>";
  // Encoded as base64 because the drawing holds quotes and number signs that could not stand in an
  // address as they are.
  return "data:image/svg+xml;base64," + base64_encode(svg);
}

constexpr std::string_view IDEA_THEMES[] = {"Buy on weakness", "Momentum holds", "Dividend play", "Breakout watch",
                                            "Accumulation zone", "Take profit"};
// As many colours as themes, and idea picks both with the same remainder, so a theme keeps its
// colour. Adding to one list alone would end that pairing.
constexpr std::string_view COLOURS[] = {"#1E3A8A", "#065F46", "#7C2D12", "#581C87", "#0F766E", "#9D174D"};
// Bounds the paging in ideas_news and is the total it reports; ids therefore run from 1 to 45.
constexpr std::size_t IDEA_COUNT = 45;

// Everything but the time stamp follows from the index and the stock, so an idea looks the same on
// whichever page it appears.
records::KovraIdeasData idea(std::size_t i, const std::vector<market::Stock>& stocks, std::int64_t now_ms) {
  // Steps of 7 spread the ideas over the list: with 10 stocks the first four are at 0, 7, 4 and 1.
  // The list must not be empty, as the remainder would divide by zero.
  const market::Stock& stock = stocks[(i * 7) % stocks.size()];
  const std::string& code = stock.listing.code;
  const std::string_view theme = IDEA_THEMES[i % std::size(IDEA_THEMES)];
  // Ages grow by three hours per idea, which makes index order newest first. Index 7 is 22 hours
  // old and is labelled in hours; index 8 is 25 hours old, and whole division labels it with 1
  // day.
  const std::int64_t hours = static_cast<std::int64_t>(i) * 3 + 1;
  records::KovraIdeasData d;
  d.actions = {{"buy", "buy", ""}, {"sell", "sell", ""}};
  d.category = "research";
  d.hasDetail = true;
  d.id = static_cast<std::int64_t>(i) + 1;
  d.imgContainerHeightRatio = 9;
  d.imgContainerWidthRatio = 16;
  d.lastUpdateLabel = hours < 24 ? std::to_string(hours) + " hours ago" : std::to_string(hours / 24) + " days ago";
  d.lastUpdateTimeStamp = now_ms - hours * 3'600'000;
  d.like = false;
  d.quote = {{code}};
  d.sliders = {{picture(code + ": " + std::string(theme), COLOURS[i % std::size(COLOURS)])}};
  d.status = "published";
  d.subtitle = std::string(theme);
  d.summary = code + " (" + stock.listing.name + "): " + std::string(theme) + ", last close " + thousands(stock.prev) + ".";
  d.title = code + ": " + std::string(theme);
  // Remainders give varied but repeatable counts: index 6 has 222 % 200 = 22 likes and 786 + 100 =
  // 886 views. The added 100 keeps an idea from showing no views.
  d.totalLike = static_cast<std::int64_t>((i * 37) % 200);
  d.type = "idea";
  d.views = static_cast<std::int64_t>((i * 131) % 5000) + 100;
  return d;
}

// news/{start}/{size}: the ideas from the start'th, newest first.
https::Response ideas_news(const SandboxState& state, const https::Request& request) {
  // Must equal the prefix registered for this route in install_brokers_routes, since its length
  // decides where the segments begin.
  constexpr std::string_view PREFIX = "/kp-ideas/v1/news/";
  const std::vector<std::string> s = segments_of(std::string_view(request.path()).substr(PREFIX.size()));
  long long start = 0, size = 0;
  // The size is tested first, so s[0] and s[1] are read only when they exist. A start past the
  // last idea is not refused; it gives an empty page with the full total.
  if (s.size() != 2 || std::sscanf(s[0].c_str(), "%lld", &start) != 1 || std::sscanf(s[1].c_str(), "%lld", &size) != 1 ||
      start < 0 || size < 1 || size > 100) {
    return bad_request();
  }
  const auto view = state.market().view();
  const std::vector<market::Stock>& stocks = stocks_of(*view);
  // Dividing and multiplying by the milliseconds of an hour rounds down to the full hour, so 10:47
  // becomes 10:00 and the time stamps stay the same between requests within an hour.
  const std::int64_t now_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count() / 3'600'000 * 3'600'000;
  records::KovraIdeasResponse answer{.error = false, .message = "", .totalData = IDEA_COUNT, .data = {}};
  // The start comes from the request: counted from, never added to.
  for (std::size_t i = static_cast<std::size_t>(start), n = 0; i < IDEA_COUNT && n < static_cast<std::size_t>(size);
       ++i, ++n) {
    answer.data.push_back(idea(i, stocks, now_ms));
  }
  return json_answer(200, json::encode(answer));
}

std::string iso_date(std::chrono::sys_days day) {
  // Relies on a date text of eight digits without separators, as the cuts below are at fixed
  // positions.
  const std::string d = brokerage::date_text(day);
  return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6);
}

// The change from the first to the second number: 1000 to 1120 gives "12.00", 1000 to 900 gives
// "-10.00". A base of zero has no percentage and is shown as "0.00".
std::string percent_text(double from, double to) {
  return from != 0 ? two_decimals((to - from) * 100.0 / from) : "0.00";
}

// The picks: every fifth stock of the list, its target and stop loss around its last price.
https::Response stock_picks(const SandboxState& state) {
  // Held in a local because the stocks may be the view's own. Without a running market the picks
  // come from the opening stocks.
  const auto view = state.market().view();
  const std::vector<market::Stock>& stocks = stocks_of(*view);
  const auto today = brokerage::trading_time(Clock::now()).date;
  records::KovraStockPicksResponse answer;
  answer.status = 200;
  answer.message = "Success";
  constexpr std::string_view KINDS[] = {"buy", "buy", "hold", "sell"};
  // n counts the stocks looked at, not the picks made. A suspended stock still uses up its turn,
  // so the others keep their kind and date, and the answer can hold fewer than six picks.
  for (std::size_t i = 0, n = 0; i < stocks.size() && n < 6; i += 5, ++n) {
    const market::Stock& s = stocks[i];
    if (s.listing.suspended) continue;
    const std::string kind(KINDS[n % std::size(KINDS)]);
    const double last = static_cast<double>(s.last);
    // Whole-number arithmetic on the previous close: from 1000 a buy or hold gets target 1120 and
    // stop 930, a sell gets 900 and 1060. For a sell the target lies below and the stop above, as
    // it gains when the price falls.
    const std::int64_t target = kind == "sell" ? s.prev * 90 / 100 : s.prev * 112 / 100;
    const std::int64_t stop = kind == "sell" ? s.prev * 106 / 100 : s.prev * 93 / 100;
    records::KovraStockPicksData pick;
    pick.range = thousands(s.prev * 98 / 100) + " - " + thousands(s.prev);
    pick.target = std::to_string(target);
    // Percentages are measured from the last price, not from the close the target came from. With
    // a close of 1000 and a last price of 1050 the target of 1120 is 6.67 percent away, not 12.
    pick.targetPct = percent_text(last, static_cast<double>(target));
    pick.stopLoss = std::to_string(stop);
    pick.stopLossPct = percent_text(last, static_cast<double>(stop));
    pick.type = kind;
    // Target dates move out by 15 days per turn: 30 days from today for the first stock, 105 for
    // the sixth.
    pick.targetDate = iso_date(today + std::chrono::days(30 + 15 * static_cast<int>(n)));
    pick.note = "Target reached: hold for the next move";
    // A hold is offered with the buy button too; only a sell differs.
    pick.cta = kind == "sell" ? "Sell" : "Buy";
    pick.code = s.listing.code;
    pick.descImageUrl = picture(s.listing.code + " " + kind, COLOURS[n % std::size(COLOURS)]);
    pick.description = s.listing.name + ": " + kind + " with a target of " + thousands(target) + ".";
    answer.data.push_back(std::move(pick));
  }
  answer.length = static_cast<std::int64_t>(answer.data.size());
  return json_answer(200, json::encode(answer));
}

// The promotions every user is offered, valid for the weeks around today.
https::Response info_promo(const https::Request& request) {
  // The name must be given but is not used further, as the promotions are the same for everyone.
  if (!decoded_form_value(query_of(request), "username")) return bad_request();
  const auto today = brokerage::trading_time(Clock::now()).date;
  struct Promotion {
    const char* title;
    const char* content;
    const char* detail;
    // Negative values lie in the past, so a promotion from -3 to 4 started three days ago and runs
    // four more. Being relative to today, the dates never run out.
    int starts, ends;  // days from today
  };
  static constexpr Promotion PROMOTIONS[] = {
      {"Zero fee week", "No buying fee on regular board orders.",
       "<p>Buy on the regular board without a fee.</p><p>For orders entered this week.</p>", -3, 4},
      {"Cashback on your first fund", "Cashback of 1% on your first mutual fund.",
       "<p>Subscribe to any fund for the first time.</p><p>The cashback reaches your cash account in five days.</p>", -10,
       20},
      {"Research webinar", "Join the analysts' monthly market outlook.",
       "<p>Live every first Monday.</p><p>Register in the ideas tab.</p>", 0, 30},
  };
  records::InfoAndPromotionResponse answer;
  answer.status = 200;
  answer.message = "Success";
  int n = 0;
  for (const Promotion& p : PROMOTIONS) {
    // Counted up before use, so ids and priorities start at 1. The same number decides below that
    // the second promotion is a fund's and the third an information, so reordering the list means
    // changing those tests as well.
    ++n;
    answer.data.push_back({.id = "promo-" + std::to_string(n),
                           .title = p.title,
                           .bannerUrlPath = picture(p.title, COLOURS[static_cast<std::size_t>(n) % std::size(COLOURS)]),
                           .startDate = iso_date(today + std::chrono::days(p.starts)),
                           .endDate = iso_date(today + std::chrono::days(p.ends)),
                           .content = p.content,
                           .action = "detail",
                           .type = n == 3 ? "INFO" : "PROMO",
                           .priority = n,
                           .updateDate = iso_date(today + std::chrono::days(p.starts)),
                           .createDate = iso_date(today + std::chrono::days(p.starts - 1)),
                           .assetClass = n == 2 ? "MUTUAL_FUND" : "STOCK",
                           .detail = p.detail,
                           .read = false});
  }
  answer.length = static_cast<std::int64_t>(answer.data.size());
  return json_answer(200, json::encode(answer));
}

}  // namespace

void install_brokers_routes(const RouteSetup& setup) {
  // The handlers keep a reference to this state and use it on every request, so it has to outlive
  // the routes registered here.
  const SandboxState& state = setup.state;
  add_route(setup.server, "GET", "/kp-broker-summary/v1/master-list", [&state](const https::Request& request) {
    return has_app_bearer(state, request) ? broker_list() : unauthorized();
  });
  // Needs its own exact route although its path also starts with the prefix below: handled there
  // it would be a single segment and end in broker_summary as a bad request.
  add_route(setup.server, "GET", "/kp-broker-summary/v1/flow", [&state](const https::Request& request) {
    return has_app_bearer(state, request) ? broker_flow(state, request) : unauthorized();
  });
  add_prefix_route(setup.server, "GET", std::string(SUMMARY_PREFIX), [&state](const https::Request& request) {
    // Checked once for all the endpoints behind the prefix; the functions called below do not
    // check it again.
    if (!has_app_bearer(state, request)) return unauthorized();
    const std::vector<std::string> s = segments_of(std::string_view(request.path()).substr(SUMMARY_PREFIX.size()));
    if (s.front() == "activity") return broker_activity(state, s);
    // Two endpoints share this word and are told apart by their number of segments alone. Any
    // other number falls through to broker_summary, which refuses it.
    if (s.front() == "foreign" && (s.size() == 5 || s.size() == 6)) {
      // Kept in a local so that the view passed on by reference stays alive until the answer is
      // built, and both functions work on one state of the market.
      const auto view = state.market().view();
      if (view->tick == 0) return not_served("GET /kp-broker-summary/v1/foreign/... without a running market");
      return s.size() == 5 ? foreign_activity(*view, s) : foreign_top(*view, s, query_of(request));
    }
    return broker_summary(state, s);
  });
  add_route(setup.server, "POST", "/kp-stock-util/v1/marketcap",
            [&state](const https::Request& request) { return market_cap(state, request); });
  add_route(setup.server, "POST", "/kp-stock-util/v2/mytopstock", [&state](const https::Request& request) {
    return has_app_bearer(state, request) ? top_stock(state, request) : unauthorized();
  });
  add_route(setup.server, "GET", "/kp-stock-util/v1/brokersumm", [&state](const https::Request& request) {
    return has_app_bearer(state, request) ? top_broker(state, request) : unauthorized();
  });
  // Passed on without a bearer check, because the handler demands a signed-in user itself.
  add_route(setup.server, "POST", "/kp-stock-financial/v2/histtopbroker",
            [&state](const https::Request& request) { return history_top_broker(state, request); });
  add_prefix_route(setup.server, "GET", "/kp-ideas/v1/news/", [&state](const https::Request& request) {
    return has_app_bearer(state, request) ? ideas_news(state, request) : unauthorized();
  });
  add_route(setup.server, "GET", "/kp-cms-api/v1/stock-pick/list", [&state](const https::Request& request) {
    return has_app_bearer(state, request) ? stock_picks(state) : unauthorized();
  });
  add_route(setup.server, "GET", "/kp-cms-api/v1/info-promo/get-all", [&state](const https::Request& request) {
    return has_app_bearer(state, request) ? info_promo(request) : unauthorized();
  });
}

}  // namespace kovraplus::sandbox
