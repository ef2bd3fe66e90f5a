// The stock-summary list: made-up rows while no market runs, the running market's last tick once
// one does. The composite, its boards, the domestic indices and their charts follow the market; the
// world lists are made up from its tick. Every answer reads as the client's records.
#include <map>

#include "api/stock_summary_records.h"
#include "features/indices/records.h"
#include "market/snapshot.h"
#include "brokerage/desk.h"
#include "routes/fixture.h"

namespace {

using namespace kovraplus::sandbox::route_tests;
namespace market = kovraplus::sandbox::market;

// Keys each row by its stock code, the part of "Stock" before the first dot; a name without a dot
// is kept whole. A code that comes twice overwrites its earlier row, so the map's size counts
// distinct codes, not rows.
std::map<std::string, boost::json::object> rows_by_code(const HttpsReply& reply) {
  std::map<std::string, boost::json::object> out;
  auto body = json::parse(reply.body);
  EXPECT_TRUE(body && body->is_object()) << reply.body;
  // The expectation above records a failure but does not stop, so this return keeps the loop from
  // reading a missing body. The caller then gets an empty map.
  if (!body || !body->is_object()) return out;
  for (const auto& row : body->as_object().at("data").as_array()) {
    const std::string code(row.as_object().at("Stock").as_string());
    out[code.substr(0, code.find('.'))] = row.as_object();
  }
  return out;
}

// Compares both versions of the route with the market object itself: v3 must list every stock, v4
// only those with trades today.
TEST_F(SandboxRoutes, StockSummaryAnswersFromTheRunningMarketOnceItTicks) {
  const std::string token = bearer(app_token());
  auto ask = [&](const char* version) {
    return send("POST", std::string("/kp-equity-mi/") + version + "/marketinfo/stockSummary/list?pageSize=1000",
                {token, "content-type: application/json"}, R"({"allData":true})");
  };
  // Asked before the first update(), while the routes have no market to show.
  const auto made_up = rows_by_code(ask("v3"));
  EXPECT_GE(made_up.size(), 30u);
  EXPECT_TRUE(json::decode<kovraplus::api::StockSumaryResponse>(ask("v3").body));

  market::Market running(market::built_in_listings());
  market::Rng rng(11);
  market::Tick tick;
  // Steps one second at a time from OPEN_PIN and keeps the last tick. The routes see nothing of
  // this until update() hands them the market together with that tick.
  for (int i = 0; i < 400; ++i) tick = running.step({0, market::OPEN_PIN + i}, rng);
  broker_->state().market().update(running, tick);

  const auto all = rows_by_code(ask("v3"));
  EXPECT_TRUE(json::decode<kovraplus::api::StockSumaryResponse>(ask("v4").body)) << ask("v4").body;
  const auto traded = rows_by_code(ask("v4"));
  // Equal sizes here and the lookup of every code below together prove that the two sets of codes
  // are the same, with none extra and none missing.
  ASSERT_EQ(all.size(), running.stocks().size());
  std::size_t untraded = 0;
  for (const market::Stock& s : running.stocks()) {
    SCOPED_TRACE(s.listing.code);
    ASSERT_TRUE(all.count(s.listing.code));
    const auto& row = all.at(s.listing.code);
    EXPECT_EQ(row.at("last").as_int64(), s.last);
    EXPECT_EQ(row.at("prev").as_int64(), s.prev);
    EXPECT_EQ(row.at("freq").as_int64(), s.freq);
    // A book may have no bids, and then there is no first price to compare.
    if (!s.bids.empty()) {
      EXPECT_EQ(row.at("bid").as_array().at(0).as_object().at("price").as_int64(), s.bids[0].price);
    }
    // A map holds a code at most once, so count() is 1 for a traded stock and 0 for the rest.
    EXPECT_EQ(traded.count(s.listing.code), s.freq > 0 ? 1u : 0u);
    if (s.freq == 0) ++untraded;
  }
  // The loop looks only for codes the market knows; this total also catches a v4 row for a code it
  // does not.
  EXPECT_EQ(traded.size(), all.size() - untraded);
}

// Here sortBy=9 with sortType=1 means trades, most first, and sortBy=1 with sortType=0 means last
// price, lowest first.
TEST_F(SandboxRoutes, StockSummaryIsSortedOnTheAskedColumnAndPaged) {
  const std::string token = bearer(app_token());
  market::Market running(market::built_in_listings());
  market::Rng rng(5);
  market::Tick tick;
  for (int i = 0; i < 300; ++i) tick = running.step({0, market::OPEN_PIN + i}, rng);
  broker_->state().market().update(running, tick);
  // A bad body is recorded as a failure and becomes an empty array, so the callers' size checks
  // stop the test before a row is read.
  auto ask = [&](const std::string& query) {
    auto reply = send("POST", "/kp-equity-mi/v3/marketinfo/stockSummary/list?" + query,
                      {token, "content-type: application/json"}, R"({"allData":true,"list":[]})");
    auto body = json::parse(reply.body);
    EXPECT_TRUE(body && body->is_object()) << reply.body;
    return body && body->is_object() ? body->as_object().at("data").as_array() : boost::json::array{};
  };
  const auto by_trades = ask("page=1&pageSize=10&sortBy=9&sortType=1");
  const auto next = ask("page=2&pageSize=10&sortBy=9&sortType=1");
  ASSERT_EQ(by_trades.size(), 10u);
  ASSERT_EQ(next.size(), 10u);
  // Both pages go into one list so that the order is also checked where page 1 ends and page 2
  // begins.
  std::vector<std::int64_t> freq;
  for (const auto* page : {&by_trades, &next}) {
    for (const auto& row : *page) freq.push_back(row.as_object().at("freq").as_int64());
  }
  // Read backwards the counts must never fall, which allows ties: 9, 9, 4 reads as 4, 9, 9 and
  // passes.
  EXPECT_TRUE(std::is_sorted(freq.rbegin(), freq.rend())) << "not by trades, most first";
  std::int64_t most = 0;
  // The first row must hold the highest count of the whole market. A route that cut the page first
  // and sorted its ten rows afterwards would pass the order check but could miss this one.
  for (const market::Stock& s : running.stocks()) most = std::max(most, s.freq);
  EXPECT_EQ(freq.front(), most);
  const auto by_last = ask("page=1&pageSize=1000&sortBy=1&sortType=0");
  ASSERT_EQ(by_last.size(), running.stocks().size());
  for (std::size_t i = 1; i < by_last.size(); ++i) {
    EXPECT_LE(by_last[i - 1].as_object().at("last").as_int64(), by_last[i].as_object().at("last").as_int64());
  }
  // A page past the end is a well-formed answer with an empty list, not an error.
  EXPECT_TRUE(ask("page=99&pageSize=1000&sortBy=1&sortType=0").empty());
}

namespace indices = kovraplus::indices;

// The built-in market stepped `steps` ticks into the session and shown to the routes.
struct Stepped {
  market::Market running{market::built_in_listings()};
  market::Tick tick;
};

// Each call starts a new generator from the same seed, but the market keeps its state, so a later
// call continues the day. Callers pass as `from` the steps already taken: 0, then 200, then 400
// for three rounds of 200. Only the last tick is kept and shown.
void step(kovraplus::sandbox::SandboxState& state, Stepped& m, int from, int steps) {
  market::Rng rng(7);
  for (int i = 0; i < steps; ++i) m.tick = m.running.step({0, market::OPEN_PIN + from + i}, rng);
  state.market().update(m.running, m.tick);
}

// Unix seconds of the exchange's midnight today.
std::int64_t today_start() {
  const auto date = kovraplus::sandbox::brokerage::trading_time(Clock::now()).date;
  // The date counts days as if midnight were UTC, so the offset is taken off to get the real
  // instant. With an offset of 25200 seconds, day 20000 gives 1728000000 - 25200 = 1727974800,
  // which is 17:00 UTC on the day before.
  return std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count() - market::EXCHANGE_UTC_OFFSET;
}

// Asks again after every round of the same growing market, so an answer kept from an earlier tick
// would fail.
TEST_F(SandboxRoutes, TheCompositeAndItsBoardsFollowTheMarket) {
  const std::string token = bearer(app_token());
  auto composite = [&] { return send("GET", "/kp-equity-mi/v2/marketinfo/ihsg", {token}); };
  auto boards = [&] { return send("GET", "/kp-equity-mi/v2/marketinfo/marketStatistic/0", {token}); };
  EXPECT_EQ(send("GET", "/kp-equity-mi/v2/marketinfo/ihsg").status, 401);

  Stepped m;
  std::vector<double> values;
  for (int round = 0; round < 3; ++round) {
    step(broker_->state(), m, round * 200, 200);
    const auto init = read_as<indices::IHSGInitDataResponse>(composite());
    ASSERT_TRUE(init.indiceSummary);
    const market::Index& c = m.running.composite();
    EXPECT_EQ(init.indiceSummary->indiceCode, "COMPOSITE");
    EXPECT_NEAR(init.indiceSummary->indiceVal, c.last, 1e-9 * c.last);
    EXPECT_NEAR(init.indiceSummary->close, c.prev, 1e-9 * c.prev);
    // The tolerance is scaled by the previous close, not by the change, which can be close to zero
    // and would then leave no room for rounding.
    EXPECT_NEAR(init.indiceSummary->change, c.last - c.prev, 1e-9 * c.prev);
    EXPECT_EQ(init.indiceSummary->mktTradeInfo.marketFreq, m.running.totals().freq);
    EXPECT_EQ(init.indiceSummary->mktTradeInfo.totalUp, m.running.totals().advancing);
    values.push_back(init.indiceSummary->indiceVal);

    const auto board = read_as<indices::IHSGBoardDataResponse>(boards());
    std::int64_t freq = 0;
    for (const market::Stock& s : m.running.stocks()) freq += s.freq;
    const auto& b = board.msInfo.msBoardInfo;
    // The trades of all stocks must be shared out between the regular and cash boards with none
    // lost or counted twice; the negotiated board stays at zero.
    EXPECT_EQ(b.regular.frequency + b.cash.frequency, freq);
    EXPECT_EQ(b.negotiated.frequency, 0);
    EXPECT_EQ(b.total.as_object().at("frequency").as_int64(), freq);
  }
  // One differing pair is enough, since two rounds may end on the same value by chance.
  EXPECT_TRUE(values[0] != values[1] || values[1] != values[2]) << "the composite never moved";
}

TEST_F(SandboxRoutes, DomesticIndicesAndTheirChartsComeFromTheMarket) {
  const std::string token = bearer(app_token());
  auto quote = [&](const std::string& code) {
    // The code is pasted into the JSON text unescaped, so it must not contain quotes or
    // backslashes.
    return send("POST", "/kp-index-com/v1/quote/index-domestik", {token, "content-type: application/json"},
                R"({"code":")" + code + R"(","userid":"u","sid":"ADR+u","time":1,"appid":"kovraplus"})");
  };
  Stepped m;
  step(broker_->state(), m, 0, 300);
  for (const market::Index& index : m.running.indices()) {
    std::string lower = index.name;
    // The names are asked in lower case to show that the route ignores case, while the answer must
    // carry the market's own spelling. The cast is needed because tolower() is undefined for
    // negative char values.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto answer = read_as<indices::IndexDomesticResponse>(quote(lower));
    ASSERT_TRUE(answer.data) << index.name;
    EXPECT_EQ(answer.data->indices, index.name);
    EXPECT_NEAR(answer.data->last.value_or(0), index.last, 1e-9 * index.last);
    EXPECT_NEAR(answer.data->prev.value_or(0), index.prev, 1e-9 * index.prev);
  }
  // An unknown code is answered without data; a body that is JSON but not an object is refused
  // with 400.
  EXPECT_FALSE(read_as<indices::IndexDomesticResponse>(quote("nope")).data);
  EXPECT_EQ(send("POST", "/kp-index-com/v1/quote/index-domestik", {token}, "[]").status, 400);

  // Today's bars: a minute each from the session's opening to the market's time.
  auto chart = [&](const std::string& query) { return send("GET", "/kp-chart-data/v1/history/lite?" + query, {token}); };
  const std::int64_t today = today_start();
  // From 09:00 to 11:00 at the exchange. The bar count below relies on the market's time lying
  // before 11:00.
  const std::string session_one = "&from=" + std::to_string(today + 9 * 3600) + "&to=" + std::to_string(today + 11 * 3600);
  auto bars = read_as<indices::IndexChartResult>(chart("countback=1&resolution=1&symbol=COMPOSITE" + session_one));
  const auto* list = std::get_if<std::vector<indices::IndexChartItem>>(&bars);
  ASSERT_TRUE(list);
  // Whole minutes since midnight, less the 540 before 09:00, plus one because both ends count. At
  // 10:20:59 that is 37259 / 60 = 620, and 620 - 540 + 1 = 81 bars.
  ASSERT_EQ(list->size(), static_cast<std::size_t>(m.tick.time.seconds / 60 - 9 * 60 + 1));
  EXPECT_NEAR(list->back().close, m.running.composite().last, 1e-9 * m.running.composite().last);
  EXPECT_EQ(list->front().time, today + 9 * 3600);
  for (std::size_t i = 1; i < list->size(); ++i) EXPECT_EQ((*list)[i].time - (*list)[i - 1].time, 60);
  // The same question, the same bars; the page's name of the composite asks the same.
  EXPECT_EQ(chart("countback=1&resolution=1&symbol=COMPOSITE" + session_one).body,
            chart("countback=1&resolution=1&symbol=COMPOSITE" + session_one).body);
  EXPECT_EQ(chart("countback=1&from=1700000000&resolution=1H&symbol=IHSG&to=1700360000").body,
            chart("countback=1&from=1700000000&resolution=1H&symbol=COMPOSITE&to=1700360000").body);
  // A long range is cut to its latest bars; a stock's chart ends at its last price.
  bars = read_as<indices::IndexChartResult>(chart("countback=1&from=0&resolution=1D&symbol=COMPOSITE&to=1700003600"));
  // The range starts in 1970 and covers more than 19000 days, so exactly 1000 bars shows the cap
  // at work.
  EXPECT_EQ(std::get<0>(bars).size(), 1000u);
  // An opening price above zero marks a stock that has traded today, the only kind with bars to
  // ask for.
  const auto traded = std::ranges::find_if(m.running.stocks(), [](const market::Stock& s) { return s.open > 0; });
  ASSERT_NE(traded, m.running.stocks().end());
  bars = read_as<indices::IndexChartResult>(chart("countback=1&resolution=1H&symbol=" + traded->listing.code + session_one));
  ASSERT_TRUE(std::holds_alternative<std::vector<indices::IndexChartItem>>(bars));
  EXPECT_EQ(std::get<0>(bars).size(), 2u);  // 09:00 and 10:00
  EXPECT_DOUBLE_EQ(std::get<0>(bars).back().close, static_cast<double>(traded->last));
  // No bars for an unknown symbol, a range the wrong way round, or one outside the trading hours.
  for (const char* none : {"countback=1&from=5&resolution=1&symbol=NOPE&to=9",
                           "countback=1&from=9&resolution=1&symbol=COMPOSITE&to=5",
                           "countback=1&from=1700000000&resolution=1&symbol=COMPOSITE&to=1700003600"}) {
    // The exact text is compared, because these are valid questions with an empty result. The
    // malformed ones below, a `from` that is no number and an unsupported resolution, get 400
    // instead.
    EXPECT_EQ(chart(none).body, R"({"s":"no_data"})") << none;
  }
  EXPECT_EQ(chart("countback=1&from=x&resolution=1&symbol=COMPOSITE&to=5").status, 400);
  EXPECT_EQ(chart("countback=1&from=1&resolution=W&symbol=COMPOSITE&to=5").status, 400);
}

TEST_F(SandboxRoutes, WorldListsAreTheSameForTheSameTick) {
  const std::string token = bearer(app_token());
  struct List {
    const char* path;
    std::size_t rows;
  };
  Stepped m;
  step(broker_->state(), m, 0, 60);
  for (const List& l : {List{"/kp-index-com/v1/quote/index-global", 5}, List{"/kp-index-com/v1/quote/currency", 4},
                        List{"/kp-index-com/v1/quote/commodity", 4}}) {
    SCOPED_TRACE(l.path);
    const HttpsReply first = send("GET", l.path, {token});
    // Equal bytes for a repeated question mean that the rows depend on the tick and not on the
    // moment of asking.
    EXPECT_EQ(send("GET", l.path, {token}).body, first.body);
    const auto answer = read_as<indices::IndexGlobalResponse>(first);
    ASSERT_TRUE(answer.data && answer.data->quoteList);
    ASSERT_EQ(answer.data->quoteList->size(), l.rows);
    for (const auto& q : *answer.data->quoteList) {
      ASSERT_TRUE(q.code && q.price && q.change && q.changePct);
      EXPECT_GT(*q.price, 0);
      // Price less change is the previous price, the base of the percentage: 102 with a change of
      // 2 gives 2 * 100 / 100 = 2. The tolerance leaves room for two-decimal rounding.
      EXPECT_NEAR(*q.changePct, *q.change * 100 / (*q.price - *q.change), 0.01);
    }
  }
  const std::string before = send("GET", "/kp-index-com/v1/quote/currency", {token}).body;
  // Continues at second 60, where the first call stopped; the new tick must change the list.
  step(broker_->state(), m, 60, 120);
  EXPECT_NE(send("GET", "/kp-index-com/v1/quote/currency", {token}).body, before);
}

// The index widget's 1D chart (a minute a bar, from yesterday's 16:10 to today's 16:00) agrees with
// the quote beside it: for the composite, every other index and every stock that has traded today,
// the bars run from the day's open to its last price and span exactly its low and high, their
// closes too; a stock that has not traded has none. Today's daily bar is the day's figures, and
// yesterday's closes at the previous close.
TEST_F(SandboxRoutes, TodaysBarsRunFromTheOpenToTheLastWithinTheDaysRange) {
  const std::string token = bearer(app_token());
  Stepped m;
  step(broker_->state(), m, 0, 600);
  // One shape for indices and stocks, so the same checks run on both. An open of 0 means no trade
  // today.
  struct Figures {
    std::string symbol;
    double prev, open, high, low, last;
  };
  std::vector<Figures> cases;
  auto of_index = [](const market::Index& i) { return Figures{i.name, i.prev, i.open, i.high, i.low, i.last}; };
  cases.push_back(of_index(m.running.composite()));
  cases.back().symbol = "IHSG";  // the page's name of the composite
  for (const market::Index& index : m.running.indices()) cases.push_back(of_index(index));
  for (const market::Stock& s : m.running.stocks()) {
    auto d = [](std::int64_t v) { return static_cast<double>(v); };
    cases.push_back({s.listing.code, d(s.prev), d(s.open), d(s.high), d(s.low), d(s.last)});
  }

  const std::int64_t today = today_start();
  // Midnight less 7 h 50 min is yesterday's 16:10. Nothing traded between then and 09:00, so the
  // first bar is still today's.
  const std::string one_day = "&from=" + std::to_string(today - 7 * 3600 - 50 * 60) + "&to=" + std::to_string(today + 16 * 3600);
  // Integer division drops the seconds: 37259 / 60 * 60 = 37200, the start of minute 10:20.
  const std::int64_t last_minute = today + m.tick.time.seconds / 60 * 60;
  for (const Figures& c : cases) {
    SCOPED_TRACE(c.symbol);
    const std::string asked = "/kp-chart-data/v1/history/lite?countback=1&resolution=1&symbol=" + c.symbol + one_day;
    const HttpsReply reply = send("GET", asked, {token});
    if (c.open == 0) {
      EXPECT_EQ(reply.body, R"({"s":"no_data"})");
      continue;
    }
    const auto answer = read_as<indices::IndexChartResult>(reply);
    ASSERT_TRUE(std::holds_alternative<std::vector<indices::IndexChartItem>>(answer)) << reply.body;
    const auto& bars = std::get<0>(answer);
    ASSERT_EQ(bars.size(), static_cast<std::size_t>((last_minute - today) / 60 - 9 * 60 + 1));
    EXPECT_EQ(bars.front().time, today + 9 * 3600);
    EXPECT_EQ(bars.back().time, last_minute);
    // The answer's numbers pass through JSON text and back, exact to about 1e-15 of their size.
    const double eps = 1e-12 * c.high;
    EXPECT_NEAR(bars.front().open, c.open, eps);
    EXPECT_NEAR(bars.back().close, c.last, eps);
    double high = bars.front().high, low = bars.front().low;
    double top_close = bars.front().close, bottom_close = bars.front().close;
    for (const auto& b : bars) {
      top_close = std::max(top_close, b.close);
      bottom_close = std::min(bottom_close, b.close);
      EXPECT_LE(b.high, c.high + eps) << b.time;
      EXPECT_GE(b.low, c.low - eps) << b.time;
      // No tolerance here, as both sides come from the same bar of the same answer.
      EXPECT_GE(b.high, std::max(b.open, b.close)) << b.time;
      EXPECT_LE(b.low, std::min(b.open, b.close)) << b.time;
      high = std::max(high, b.high);
      low = std::min(low, b.low);
    }
    // The loop only proves that no bar leaves the day's range; these two prove that the range is
    // reached.
    EXPECT_NEAR(high, c.high, eps);
    EXPECT_NEAR(low, c.low, eps);
    // The widget draws the closes: their line spans the day's range too.
    EXPECT_NEAR(top_close, c.high, eps);
    EXPECT_NEAR(bottom_close, c.low, eps);

    const std::string days = "/kp-chart-data/v1/history/lite?countback=1&resolution=1D&symbol=" + c.symbol +
                             "&from=" + std::to_string(today - 5 * 86400) + "&to=" + std::to_string(today + 86400);
    const auto daily_answer = read_as<indices::IndexChartResult>(send("GET", days, {token}));
    ASSERT_TRUE(std::holds_alternative<std::vector<indices::IndexChartItem>>(daily_answer));
    const auto& daily = std::get<0>(daily_answer);
    // Needs today's bar and the one before it. Asking from five days back leaves room for days
    // without trading.
    ASSERT_GE(daily.size(), 2u);
    const auto& now = daily.back();
    const double got[] = {now.open, now.high, now.low, now.close}, want[] = {c.open, c.high, c.low, c.last};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], eps) << "open, high, low, close: " << i;
    EXPECT_NEAR(daily[daily.size() - 2].close, c.prev, eps);
  }
}

}  // namespace
