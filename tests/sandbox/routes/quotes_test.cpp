// The quotes routes: 501 while no market runs, then every answer read with the client's own records
// and checked against the running market's figures; the file service's files.
#include <cstdlib>
#include <limits>
#include <map>
#include <numeric>

#include "common/text.h"
#include "features/quotes/records.h"
#include "market/snapshot.h"
#include "routes/fixture.h"

namespace {

using namespace kovraplus::sandbox::route_tests;
namespace market = kovraplus::sandbox::market;
namespace quotes = kovraplus::quotes;

// A suite of its own: its gateway starts without a market.
class QuotesRoutes : public SandboxRoutes {
 protected:
  // Sends the application token alone. Tests that expect 401 call send directly, without it.
  static HttpsReply get(const std::string& target) { return send("GET", target, {bearer(token())}); }
  static HttpsReply post(const std::string& target, const std::string& body) {
    return send("POST", target, {bearer(token()), "content-type: application/json"}, body);
  }
  // Fetched on the first call and then shared by the suite's tests, so the gateway must be running
  // by then.
  static const std::string& token() {
    static const std::string t = app_token();
    return t;
  }

  // The market after `steps` ticks, each handed to the gateway's view as the runner hands it.
  static const market::Market& run_market() {
    // The initializer runs once, on the first call, so the 600 ticks reach the gateway once
    // however many tests ask. From then on the gateway has a market, which is why the test
    // expecting 501 has to run before any test that calls this.
    static market::Market running = [] {
      market::Market m(market::built_in_listings());
      // The seed, the number of steps and their times must stay equal to those in
      // session_one_of_the_same_market, or the recap figures no longer agree.
      market::Rng rng(7);
      for (int i = 0; i < 600; ++i) broker_->state().market().update(m, m.step({0, market::OPEN_PIN + i}, rng));
      return m;
    }();
    return running;
  }

  // The stock with the most trades, so that its books and totals have something in them. The
  // reference stays valid because the market it points into is static.
  static const market::Stock& traded_stock() {
    const auto& stocks = run_market().stocks();
    return *std::max_element(stocks.begin(), stocks.end(),
                             [](const market::Stock& a, const market::Stock& b) { return a.freq < b.freq; });
  }
};

// Holds only until run_market is first called, so this test stands first in the suite; running it
// after another one would find a market.
TEST_F(QuotesRoutes, MarketRoutesAnswerNotServedWhileNoMarketRuns) {
  const HttpsReply reply = get("/kp-equity-mi/v2/marketinfo/latestprice/BBCA");
  EXPECT_EQ(reply.status, 501);
  // The answer names the route by its pattern, with {stockCode} in place of the BBCA that was
  // asked for.
  EXPECT_NE(reply.body.find("GET /kp-equity-mi/v2/marketinfo/latestprice/{stockCode}"), std::string::npos) << reply.body;
  // Without the token the answer is 401, not 501: the authorization check comes ahead of the
  // missing market.
  EXPECT_EQ(send("GET", "/kp-equity-mi/v2/marketinfo/latestprice/BBCA").status, 401);
  // No market, no first session to recap.
  for (const char* file : {"ts.by.investor.json", "foreign_netbuy.json", "foreign_netsell.json", "top_broker.json"}) {
    const HttpsReply recap = get(std::string("/kp-mi-util/v1/readfile?filename=") + file);
    EXPECT_EQ(recap.status, 501) << file;
    // The refusal names the file asked for, so the four cases can be told apart.
    EXPECT_NE(recap.body.find(file), std::string::npos) << recap.body;
  }
}

TEST_F(QuotesRoutes, LatestPricesAndOrderBooksReadAsTheClientReadsThem) {
  const market::Stock& s = traded_stock();
  const std::string code = s.listing.code;

  auto latest = json::decode<quotes::LatestStockPriceResponse>(get("/kp-equity-mi/v2/marketinfo/latestprice/" + code).body);
  ASSERT_TRUE(latest) << latest.error().message;
  ASSERT_TRUE(latest->curMsgInfo && latest->curMsgInfo->size() == 1);
  const auto& price = *latest->curMsgInfo->front().latestPrice;
  EXPECT_EQ(price.secCode, code);
  EXPECT_EQ(price.last, static_cast<double>(s.last));
  EXPECT_EQ(price.prev, static_cast<double>(s.prev));

  // An unlisted code is left out of the answer and does not fail the request: three codes go in,
  // two come back, and TLKM moves up to index 1.
  auto list = json::decode<quotes::LatestStockPriceResponse>(
      post("/kp-equity-mi/v2/marketinfo/latestprice/list", R"({"list":["BBCA","NOPE","TLKM"]})").body);
  ASSERT_TRUE(list) << list.error().message;
  ASSERT_EQ(list->curMsgInfo->size(), 2u);
  EXPECT_EQ(list->curMsgInfo->at(1).latestPrice->secCode, "TLKM");

  // Both depths of the book are read with the same client record and checked against the same
  // stock; only the number of levels differs.
  for (const std::string& target : {"/kp-equity-mi/v4/marketinfo/orderbook/" + code + "?deep=10",
                                   "/kp-equity-mi/v3/marketinfo/orderbook-all/" + code}) {
    SCOPED_TRACE(target);
    auto book = json::decode<quotes::OrderBookResponse>(get(target).body);
    ASSERT_TRUE(book) << book.error().message;
    const quotes::OrderBookSummary& summary = *book->curMsgInfo->front().obSummary;
    // The next check reads the front bid, so an empty side has to stop the test here.
    ASSERT_FALSE(s.bids.empty());
    EXPECT_EQ(summary.bestBidPrice, static_cast<double>(s.bids.front().price));
    // A route gives at most its own depth, and fewer levels when the stock has fewer bids. The
    // target with "deep" in it is held to TOP_BOOK_DEPTH, the other to BOOK_DEPTH.
    EXPECT_EQ(summary.buyOrderBook.as_array().size(),
              std::min(s.bids.size(), target.find("deep") != std::string::npos ? market::TOP_BOOK_DEPTH : market::BOOK_DEPTH));
  }
  // A stock the market does not list: both services answer 404, so the client's fallback ends in it.
  EXPECT_EQ(get("/kp-equity-mi/v4/marketinfo/orderbook/NOPE?deep=10").status, 404);
  EXPECT_EQ(get("/kp-equity-mi/v3/marketinfo/orderbook/NOPE").status, 404);

  auto iep = json::parse(get("/kp-equity-mi/v3/marketinfo/iepiev/" + code).body);
  ASSERT_TRUE(iep && iep->is_object());
  EXPECT_EQ(iep->as_object().at("data").as_object().at("iep").as_int64(), s.iep);
}

TEST_F(QuotesRoutes, LiveTradesAreTheMarketsNewestFilteredAndPaged) {
  // Called for its effect alone: it gives the gateway its market, so the test also works when it
  // is run by itself.
  run_market();
  const auto view = broker_->state().market().view();
  ASSERT_FALSE(view->recent_trades.empty());

  auto page = json::decode<quotes::LiveTradeResponse>(get("/kp-equity-mi/v3/marketinfo/livetrade?dir=up&limit=20").body);
  ASSERT_TRUE(page) << page.error().message;
  const auto& rows = page->latestTradeDetail->as_array();
  ASSERT_EQ(rows.size(), 20u);
  // The page runs from newest to oldest while recent_trades keeps the newest at the back, so the
  // first row is matched with back().
  EXPECT_EQ(rows.front().as_object().at("tradeNo").as_string(), view->recent_trades.back().trade_no);

  // The next page starts below the last trade number held.
  const std::string last_no(rows.back().as_object().at("tradeNo").as_string());
  auto older = json::decode<quotes::LiveTradeResponse>(
      get("/kp-equity-mi/v3/marketinfo/livetrade?dir=up&limit=5&last_trade_no=" + last_no).body);
  ASSERT_TRUE(older);
  for (const auto& row : older->latestTradeDetail->as_array()) {
    // Compared as numbers, because as text "999" would sort after "1000". The bound is strict: the
    // last row already held must not come back.
    EXPECT_LT(std::stoll(std::string(row.as_object().at("tradeNo").as_string())), std::stoll(last_no));
  }

  // %7C is the encoded bar that separates the two codes, so this asks for buys in either stock.
  auto filtered = json::decode<quotes::LiveTradeResponse>(
      get("/kp-equity-mi/v3/marketinfo/livetrade?action=BUY&dir=up&limit=500&stock=BBCA%7CTLKM").body);
  ASSERT_TRUE(filtered);
  for (const auto& row : filtered->latestTradeDetail->as_array()) {
    const std::string stock(row.as_object().at("secCode").as_string());
    EXPECT_TRUE(stock == "BBCA" || stock == "TLKM") << stock;
    EXPECT_EQ(row.as_object().at("action").as_string(), "BUY");
  }
}

TEST_F(QuotesRoutes, TradeBooksAndMiniPricesAddUpToTheStocksTradedLots) {
  const market::Stock& s = traded_stock();
  const std::string code = s.listing.code;
  // With no lots traded, the sums below would agree at zero and prove nothing.
  ASSERT_GT(s.volume_lots, 0);

  auto by_time = json::decode<quotes::TradeBookTimeResponse>(get("/kp-equity-mi/v4/marketinfo/tradebook/" + code + "?type=TIME").body);
  ASSERT_TRUE(by_time) << by_time.error().message;
  // Each traded lot is counted on one side only, as bought or as sold, so the two sides together
  // give the stock's volume and not twice that.
  EXPECT_EQ(by_time->summary.totalBuyLot + by_time->summary.totalSellLot, s.volume_lots);
  // The buying and selling shares are fractions of each minute's lots (the page shows them × 100).
  EXPECT_NEAR(by_time->summary.avgBuyPercentage + by_time->summary.avgSellPercentage, 1.0, 1e-9);
  for (const auto& minute : by_time->histories) {
    // A minute without trades has no lots to divide, so its two shares need not add up to 1.
    if (minute.buyLot + minute.sellLot == 0) continue;
    EXPECT_NEAR(minute.buyPercentage + minute.sellPercentage, 1.0, 1e-9) << minute.time;
  }

  auto chart = json::decode<quotes::TradeBookChartResponse>(
      get("/kp-equity-mi/v4/marketinfo/tradebook/" + code + "?interval=5&type=CHART").body);
  ASSERT_TRUE(chart) << chart.error().message;
  ASSERT_FALSE(chart->histories.empty());
  EXPECT_EQ(chart->histories.back().buyLot + chart->histories.back().sellLot, s.volume_lots);  // running totals
  // (n + 4) / 5 is n / 5 rounded up, and the extra one allows for a span that begins inside an
  // interval. For 11 minutes the limit is 15 / 5 + 1 = 4 points; minutes 4 to 8 are only five but
  // can touch two intervals.
  EXPECT_LE(chart->histories.size(), (by_time->histories.size() + 4) / 5 + 1);

  // This answer is not JSON, so it goes through the client's own text reader. Its totals must
  // match both the lots and the number of trades.
  const auto by_price = quotes::trade_book_by_price(get("/kp-mi-util/v1/kovrami?ops=200&stock=" + code).body);
  EXPECT_EQ(by_price.summary.totalBuyLot + by_price.summary.totalSellLot, s.volume_lots);
  EXPECT_EQ(by_price.summary.totalBuyFreq + by_price.summary.totalSellFreq, s.freq);
  // With ops=0 the whole body is the last price as bare digits.
  EXPECT_EQ(get("/kp-mi-util/v1/kovrami?ops=0&stock=" + code).body, std::to_string(s.last));
  const std::string done = get("/kp-mi-util/v1/kovrami?ops=2&stock=" + code).body;
  // The first # must stand right after a number as long as the first price in the by-price book:
  // for a price of 9990 it is found at index 4.
  EXPECT_EQ(done.find('#'), std::to_string(by_price.histories.front().price).size()) << done;
  // An ops value the route does not serve answers 501, as a route without a market does.
  EXPECT_EQ(get("/kp-mi-util/v1/kovrami?ops=7&stock=" + code).status, 501);

  // The code is sent in lower case beside an unknown one. One entry must come back, so case does
  // not matter and the unknown code is dropped without an error.
  auto mini = json::decode<quotes::MiniPriceResponse>(
      post("/kp-stock-util/v2/kovramiminipricemulti?x=", R"({"stock":")" + text::to_ascii_lower(code) + R"(|nope"})").body);
  ASSERT_TRUE(mini) << mini.error().message;
  ASSERT_EQ(mini->data.size(), 1u);
  EXPECT_EQ(mini->data[0].stnl, static_cast<double>(s.prev));
  // The mini price has one node for each minute the trade book lists, so the two answers must be
  // equally long.
  EXPECT_EQ(mini->data[0].node.size(), by_time->histories.size());
  // The first node's time is sent back as listaftertime. The limit is exclusive, so exactly that
  // node disappears: n nodes become n - 1.
  const std::string after = mini->data[0].node.front().time;
  auto later = json::decode<quotes::MiniPriceResponse>(post(
      "/kp-stock-util/v2/kovramiminipricemulti?x=", R"({"listaftertime":")" + after + R"(","stock":")" + code + R"("})").body);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->data[0].node.size(), mini->data[0].node.size() - 1);
}

TEST_F(QuotesRoutes, TheFileServiceServesThePagesFilesByNameAndNothingElse) {
  // Collected in the order of the listings. The vectors are compared whole, so the file must keep
  // that order too.
  std::vector<std::string> suspended;
  for (const market::Listing& l : market::built_in_listings()) {
    if (l.suspended) suspended.push_back(l.code);
  }
  ASSERT_FALSE(suspended.empty());
  EXPECT_EQ(quotes::suspended_codes(get("/kp-mi-util/v1/readfile?filename=list.stock.suspend.txt").body), suspended);

  auto sharia = json::parse(get("/kp-mi-util/v1/readfile?filename=list.syariah.json").body);
  ASSERT_TRUE(sharia);
  EXPECT_FALSE(sharia->as_object().at("list").as_array().empty());

  const std::string instruments = get("/kp-mi-util/v1/readfile?filename=stock.instrument.txt").body;
  for (const market::Listing& l : market::built_in_listings()) {
    // The line end is part of the searched text, so the word after the equals sign has to be the
    // last on its line.
    EXPECT_NE(instruments.find(l.code + (l.accelerated ? "=ACCEL\n" : "=NORMAL\n")), std::string::npos) << l.code;
  }
  EXPECT_NE(get("/kp-mi-util/v1/readfile?filename=stock.papan.txt").body.find("=2\n"), std::string::npos);

  auto lq45 = json::parse(get("/kp-mi-util/v1/readfile?filename=lq45.member.json").body);
  ASSERT_TRUE(lq45);
  EXPECT_FALSE(lq45->as_object().at("liststock").as_array().empty());
  auto sectors = json::parse(get("/kp-mi-util/v1/readfile?filename=listsectorwithstock.json").body);
  ASSERT_TRUE(sectors);
  // Only the total over the sectors is compared with the listings: a stock left out lowers it, and
  // one placed in two sectors raises it.
  std::size_t listed = 0;
  for (const auto& sector : sectors->as_object().at("sector").as_array()) {
    listed += sector.as_object().at("liststock").as_array().size();
  }
  EXPECT_EQ(listed, market::built_in_listings().size());

  // Each index's member file lists exactly that index's stocks of the market, IDX30 among them.
  const market::Market reference(market::built_in_listings());
  // The loop skips other indices, so if the market had no IDX30 it would pass without checking it.
  // This flag makes that case fail.
  bool idx30 = false;
  for (const market::Index& index : reference.indices()) {
    if (index.name != "LQ45" && index.name != "KOMPAS100" && index.name != "IDX30") continue;
    idx30 = idx30 || index.name == "IDX30";
    // The file name is the index name in lower case, so IDX30 is read from idx30.member.json.
    const auto file = json::parse(get("/kp-mi-util/v1/readfile?filename=" + text::to_ascii_lower(index.name) + ".member.json").body);
    ASSERT_TRUE(file) << index.name;
    std::vector<std::string> listed;
    for (const auto& m : file->as_object().at("liststock").as_array()) listed.emplace_back(m.as_object().at("stockcode").as_string());
    std::vector<std::string> members;
    // An index holds positions in stocks(), not codes, so each one is looked up before the lists
    // are compared, order included.
    for (std::size_t i : index.members) members.push_back(reference.stocks()[i].listing.code);
    EXPECT_FALSE(members.empty()) << index.name;
    EXPECT_EQ(listed, members) << index.name;
  }
  EXPECT_TRUE(idx30);
  EXPECT_EQ(get("/kp-mi-util/v1/readfile?filename=nothing.json").status, 404);
  // %2F decodes to a slash, so this name is a path leading out of a directory. It gets the same
  // 404 as a name that does not exist.
  EXPECT_EQ(get("/kp-mi-util/v1/readfile?filename=..%2F..%2Fetc%2Fpasswd").status, 404);
  EXPECT_EQ(send("GET", "/kp-mi-util/v1/readfile?filename=list.syariah.json").status, 401);
}

// The first session's figures of the same market, from its trades as they happened: the route
// gives the running market's, which took the same steps from the same seed.
struct SessionOneFigures {
  // Each trade adds its value once on the buying side and once on the selling side, so foreign
  // plus domestic buying equals foreign plus domestic selling.
  std::int64_t foreign_buy = 0, foreign_sell = 0, domestic_buy = 0, domestic_sell = 0;  // values
  std::int64_t foreign_buy_shares = 0, total_shares = 0;
  // Shares bought by foreign investors less shares they sold. A stock has an entry only after a
  // foreign trade, and the entry can end at zero.
  std::map<std::string, std::int64_t> net_foreign_shares;  // by stock
  std::map<std::string, std::int64_t> broker_value;       // both sides
};

SessionOneFigures session_one_of_the_same_market() {
  market::Market m(market::built_in_listings());
  market::Rng rng(7);
  SessionOneFigures f;
  for (int i = 0; i < 600; ++i) {
    // The step has to run for every i, even outside the first session: it draws from rng and moves
    // the market, so leaving one out would change the ticks after it.
    const market::Tick tick = m.step({0, market::OPEN_PIN + i}, rng);
    if (tick.session != market::Session::Session1) continue;
    for (const market::Trade& t : tick.trades) {
      const market::Listing& l = m.stocks()[t.stock].listing;
      // Trades are counted in lots and the recap in shares. For example, 3 lots of 100 shares at
      // 500 are 300 shares worth 150000.
      const std::int64_t shares = t.lot * l.lot_size;
      const std::int64_t value = t.price * shares;
      (t.buyer_type == "A" ? f.foreign_buy : f.domestic_buy) += value;
      (t.seller_type == "A" ? f.foreign_sell : f.domestic_sell) += value;
      if (t.buyer_type == "A") {
        f.foreign_buy_shares += shares;
        f.net_foreign_shares[l.code] += shares;
      }
      // Not an else: when both sides are foreign, the shares are added above and taken off here,
      // so the net does not move.
      if (t.seller_type == "A") f.net_foreign_shares[l.code] -= shares;
      f.total_shares += shares;
      // A broker on both sides of a trade is credited twice, once as buyer and once as seller.
      f.broker_value[t.buyer] += value;
      f.broker_value[t.seller] += value;
    }
  }
  return f;
}

TEST_F(QuotesRoutes, TheHalfDayRecapFilesTotalTheFirstSessionsTradesBySide) {
  run_market();
  const SessionOneFigures want = session_one_of_the_same_market();
  // Makes sure foreign investors did trade, so the checks below do not merely compare zeros.
  ASSERT_GT(want.foreign_buy, 0);

  auto investor = json::parse(get("/kp-mi-util/v1/readfile?filename=ts.by.investor.json").body);
  ASSERT_TRUE(investor);
  const auto& file = investor->as_object();
  // The date depends on the clock, so only its length is checked: 25 characters, with seconds and
  // a zone offset.
  EXPECT_EQ(file.at("date").as_string().size(), std::string_view("2026-01-02T10:09:59+07:00").size());
  // Finds the row of the given type on one side of the file. ASSERT cannot be used in a lambda
  // that returns a value, so a missing row records a failure and gives -1, and the remaining
  // checks still run.
  auto figure = [&](const char* side, std::string_view type, const char* field) -> std::int64_t {
    for (const auto& row : file.at(side).as_array()) {
      if (row.as_object().at("type").as_string() == type) return row.as_object().at(field).to_number<std::int64_t>();
    }
    ADD_FAILURE() << side << " has no " << type;
    return -1;
  };
  EXPECT_EQ(figure("Foreign", "Buy", "value"), want.foreign_buy);
  EXPECT_EQ(figure("Foreign", "Sell", "value"), want.foreign_sell);
  // Change is buying less selling, so it is negative when foreign investors sold more than they
  // bought.
  EXPECT_EQ(figure("Foreign", "Change", "value"), want.foreign_buy - want.foreign_sell);
  EXPECT_EQ(figure("Domestic", "Buy", "value"), want.domestic_buy);
  EXPECT_EQ(figure("Domestic", "Sell", "value"), want.domestic_sell);
  EXPECT_EQ(figure("Foreign", "Buy", "volume"), want.foreign_buy_shares);
  // Each trade has a buyer and a seller: the total's buying and selling are both the session's.
  EXPECT_EQ(figure("Total", "Buy", "value"), want.foreign_buy + want.domestic_buy);
  EXPECT_EQ(figure("Total", "Sell", "value"), figure("Total", "Buy", "value"));
  EXPECT_EQ(figure("Total", "Buy", "volume"), want.total_shares);

  for (const bool buying : {true, false}) {
    SCOPED_TRACE(buying ? "net buy" : "net sell");
    auto list = json::parse(get(std::string("/kp-mi-util/v1/readfile?filename=foreign_net") + (buying ? "buy" : "sell") + ".json").body);
    ASSERT_TRUE(list);
    const auto& rows = list->as_object().at("data").as_array();
    std::vector<std::pair<std::int64_t, std::string>> expected;
    for (const auto& [code, net] : want.net_foreign_shares) {
      // The amount comes first in the pair so that an ascending sort puts the largest move in
      // front. Net buys are negated for that: 500 and 200 become -500 and -200, and 500 leads. Net
      // sells are negative already. A net of zero belongs to neither list.
      if (buying ? net > 0 : net < 0) expected.emplace_back(buying ? -net : net, code);
    }
    std::sort(expected.begin(), expected.end());
    ASSERT_FALSE(expected.empty());
    // The file stops at 20 rows, and is shorter when fewer stocks moved in that direction.
    ASSERT_EQ(rows.size(), std::min<std::size_t>(expected.size(), 20));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const auto& r = rows[i].as_object();
      EXPECT_EQ(r.at("fnet").to_number<std::int64_t>(), r.at("fbuy").to_number<std::int64_t>() - r.at("fsell").to_number<std::int64_t>());
      // Absolute values, because the expected amounts of the net buys were negated for sorting.
      EXPECT_EQ(std::llabs(r.at("fnet").to_number<std::int64_t>()), std::llabs(expected[i].first)) << i;
    }
    // The amount is checked in every row but the code only in the first, so the order of stocks
    // with equal amounts further down is left open.
    EXPECT_EQ(rows[0].as_object().at("code").as_string(), expected[0].second);
  }

  auto brokers = json::parse(get("/kp-mi-util/v1/readfile?filename=top_broker.json").body);
  ASSERT_TRUE(brokers);
  const auto& rows = brokers->as_object().at("data").as_array();
  ASSERT_EQ(rows.size(), want.broker_value.size());  // the market's ten
  // Starts at the largest value so that the first row passes. Each later row may not exceed the
  // one before it, which proves a descending order with ties allowed.
  std::int64_t before = std::numeric_limits<std::int64_t>::max();
  for (const auto& row : rows) {
    const auto& r = row.as_object();
    const std::string code(r.at("code").as_string());
    const std::int64_t value = r.at("value").to_number<std::int64_t>();
    EXPECT_EQ(value, want.broker_value.at(code)) << code;
    EXPECT_LE(value, before) << code;
    before = value;
    EXPECT_FALSE(r.at("name").as_string().empty());
    EXPECT_TRUE(r.at("bstatus").as_string() == "local" || r.at("bstatus").as_string() == "foreign");
  }
}

}  // namespace
