// Broker activity from the simulated market's trades, read as the client's records read it: the
// brokers' buying and selling of a stock add up to its traded value and lots, the foreign and the
// domestic side add up to the market, each broker's activity to its day; the market movers, the
// ideas, picks and promotions; and the market capitalisation.
#include <map>
#include <numeric>
#include <set>

#include "api/stock_summary_records.h"
#include "brokerage/ledger.h"
#include "features/brokers/records.h"
#include "market/snapshot.h"
#include "routes/fixture.h"

namespace {

using namespace kovraplus::sandbox::route_tests;
namespace market = kovraplus::sandbox::market;
namespace records = kovraplus::brokers;

// Runs a market of its own and hands it to the broker at the end of each round. The first round is
// therefore answered from the opening market, the second from the state after 300 ticks.
TEST_F(SandboxRoutes, MarketCapIsListedSharesTimesThePreviousClose) {
  const std::string token = bearer(app_token());
  market::Market running(market::built_in_listings());
  // References into running, so the expected figures are read from the market's current state in
  // each round. Both stocks have to stay in place while it steps.
  const market::Stock& a = running.stocks().at(0);
  const market::Stock& b = running.stocks().at(1);
  // codes is pasted in as raw JSON, which lets the calls below send "[]" or "null" as easily as a
  // list. The query string has a default because the route refuses a request without one.
  auto ask = [&](const std::string& codes, const char* query = "?x=1") {
    return send("POST", std::string("/kp-stock-util/v1/marketcap") + query, {token, "content-type: application/json"},
                R"({"ops":"query","listdata":)" + codes + "}");
  };
  for (int round = 0; round < 2; ++round) {
    // Before the market runs, the market as it opens; then its last tick.
    const std::string codes = "[\"" + b.listing.code + "\",\"ZZZZ9\",\"" + a.listing.code + "\"]";
    // The second stock is asked for before the first, with an unknown code between them, so an
    // answer in listing order would fail the checks on data[0] and data[1].
    const HttpsReply reply = ask(codes);
    ASSERT_EQ(reply.status, 200) << reply.body;
    auto answer = json::decode<kovraplus::api::MarketCapResponse>(reply.body);
    ASSERT_TRUE(answer) << reply.body;
    ASSERT_EQ(answer->data.size(), 2u);  // the unknown code is left out, the order kept
    EXPECT_EQ(answer->numofstocks, 2);
    EXPECT_EQ(answer->data[0].stock, b.listing.code);
    EXPECT_EQ(answer->data[1].stock, a.listing.code);
    // Both factors are converted before the multiplication, so the product is formed as a double
    // and not in an integer type.
    EXPECT_DOUBLE_EQ(answer->data[1].marketcap, static_cast<double>(a.shares) * static_cast<double>(a.prev));
    EXPECT_DOUBLE_EQ(answer->data[1].prevprice, static_cast<double>(a.prev));
    market::Rng rng(3);
    market::Tick tick;
    // The ticks are one second apart, and just the last is passed on together with the market's
    // final state. That is enough here, since the route is checked on shares and previous close
    // and not on trades.
    for (int i = 0; i < 300; ++i) tick = running.step({0, market::OPEN_PIN + i}, rng);
    broker_->state().market().update(running, tick);
  }
  // An empty list is a valid question with an empty answer, while null in its place is refused.
  EXPECT_EQ(json::decode<kovraplus::api::MarketCapResponse>(ask("[]").body)->data.size(), 0u);
  EXPECT_EQ(ask("[]", "").status, 400);
  EXPECT_EQ(ask("null").status, 400);
  EXPECT_EQ(send("POST", "/kp-stock-util/v1/marketcap?x=1", {}, R"({"ops":"query","listdata":[]})").status, 401);
}

// A gateway of its own whose market has run a seeded morning, every tick in its view.
class BrokerRoutes : public ::testing::Test {
 protected:
  // Runs once for all the tests of the class, which share this gateway and read from it. The 400
  // ticks are five seconds apart from 09:00:00, so the last falls at 09:33:15. Each tick is handed
  // over as it happens, because the broker routes add up the individual trades and a skipped tick
  // would leave its trades out.
  static void SetUpTestSuite() {
    // Ownership leaves the unique_ptr here; TearDownTestSuite deletes both objects.
    gateway_ = start_broker().release();
    running_ = new market::Market(market::built_in_listings());
    // The fixed seed gives the same run of trades each time, which conditions such as "more than
    // ten stocks traded" lean on.
    market::Rng rng(11);
    for (int i = 0; i < 400; ++i) {
      const market::Tick tick = running_->step({0, 9 * 3600 + 5 * i}, rng);
      gateway_->state().market().update(*running_, tick);
    }
  }
  static void TearDownTestSuite() {
    delete gateway_;
    delete running_;
  }

  static HttpsReply get(const std::string& target, bool signed_in = true) {
    return fetch("GET", target, {}, signed_in);
  }
  // Issues new tokens straight from the gateway's state for each request, so no test has to log in
  // or care about expiry. With signed_in false both the application bearer and the user's token
  // are left out. It needs at least one configured client and a known USER.
  static HttpsReply fetch(const char* method, const std::string& target, const std::string& body = {},
                          bool signed_in = true) {
    const SandboxState& state = gateway_->state();
    const auto now = Clock::now();
    std::vector<std::string> headers{"content-type: application/json"};
    if (signed_in) {
      headers.push_back("authorization: Bearer " + state.issue_app_token(state.config().clients.front(), now));
      headers.push_back("accessToken: " + state.issue_user_tokens(*state.find_user(USER), now).access_token);
    }
    return test::https_fetch(HttpsRequest{.method = method,
                                          .url = gateway_->base() + target,
                                          .roots_pem = test_chain().bundle_pem(),
                                          .headers = std::move(headers),
                                          .body = body});
  }
  template <class R>
  static R read(const HttpsReply& reply) {
    // EXPECT is used because ASSERT can return only from a void function. On failure the caller
    // gets a default R, so callers check the optional data before dereferencing it.
    EXPECT_EQ(reply.status, 200) << reply.body;
    auto decoded = json::decode<R>(reply.body);
    EXPECT_TRUE(decoded) << (decoded ? "" : decoded.error().message) << " " << reply.body;
    return decoded ? std::move(*decoded) : R{};
  }

  // Queries use the current trading date, although the simulated ticks carry only a day index and
  // a second of the day.
  static std::string today() { return brokerage::date_text(brokerage::trading_time(Clock::now()).date); }
  // Builds the path in the order the route reads it: net or gross, stock, from, to, investors,
  // board. The investors are A for all, F for foreign and D for domestic; the board is A for all,
  // or R, T or N. Nothing is checked, so tests can pass wrong values on purpose.
  static std::string summary(const std::string& stock, const char* net, const char* category, const char* market,
                             const std::string& from = today(), const std::string& to = today()) {
    return std::string("/kp-broker-summary/v1/") + net + "/" + stock + "/" + from + "/" + to + "/" + category + "/" +
           market;
  }
  static const market::MarketView& view() {
    // Fetched on the first call and held from then on, so the tests compare with one snapshot.
    // That first call has to come after SetUpTestSuite has run the market.
    static const auto kept = gateway_->state().market().view();
    return *kept;
  }

  static constexpr const char* USER = "demo";
  // Static because SetUpTestSuite runs without a fixture object and could not reach ordinary
  // members.
  static inline Gateway* gateway_ = nullptr;
  static inline market::Market* running_ = nullptr;
};

// The column is passed as a pointer to member, so one function sums value, lot or val over any row
// type. The start value is a 64-bit zero on purpose: accumulate keeps its sum in the type of the
// start value, and a plain 0 would cut large values down to int.
template <class Row>
std::int64_t total(const std::vector<Row>& rows, std::int64_t Row::*field) {
  return std::accumulate(rows.begin(), rows.end(), std::int64_t{0}, [&](std::int64_t sum, const Row& r) { return sum + r.*field; });
}

TEST_F(BrokerRoutes, EveryTradeHasABuyerAndASellerOfTheMasterList) {
  const auto list = read<records::BrokerListResponse>(get("/kp-broker-summary/v1/master-list"));
  EXPECT_EQ(list.length, static_cast<std::int64_t>(list.data.size()));
  std::map<std::string, std::string> types;
  for (const records::BrokerListData& b : list.data) types[b.code] = b.type;
  // Without this the loop would pass on a market that had no trades.
  ASSERT_FALSE(view().recent_trades.empty());
  for (const market::Trade& t : view().recent_trades) {
    EXPECT_TRUE(types.contains(t.buyer) && types.contains(t.seller)) << t.buyer << " " << t.seller;
  }
  // The set folds the brokers into their distinct types, so both kinds must occur and no third may
  // appear.
  std::set<std::string> kinds;
  for (const auto& [code, type] : types) kinds.insert(type);
  EXPECT_EQ(kinds, (std::set<std::string>{"FOREIGN", "LOCAL"}));
}

// Gross, the buyers' lots and values add up to the stock's day, and so do the sellers'; the foreign
// and the domestic investors' buying add up to the whole; net, what the buyers bought more is what
// the sellers sold more.
TEST_F(BrokerRoutes, TheBrokerSummaryAddsUpToTheStocksTradedValueAndLots) {
  std::size_t traded = 0;
  for (const market::Stock& stock : view().stocks) {
    // Untraded stocks are skipped, and the count checked at the end makes sure that enough stocks
    // went through the sums.
    if (stock.volume_lots == 0) continue;
    ++traded;
    const std::string& code = stock.listing.code;
    const auto gross = read<records::BrokerSummaryResponse>(get(summary(code, "summary", "A", "A")));
    ASSERT_TRUE(gross.data) << code;
    const records::BrokerSummaryData& d = *gross.data;
    // Each trade is counted once for its buyer and once for its seller, so either side alone gives
    // the stock's full value. A trade of 5 lots adds 5 to both sides, not 10 to the day.
    EXPECT_EQ(total(d.buyer, &records::BuyerSellerBrokerSummary::value), stock.value) << code;
    EXPECT_EQ(total(d.seller, &records::BuyerSellerBrokerSummary::value), stock.value) << code;
    EXPECT_EQ(total(d.buyer, &records::BuyerSellerBrokerSummary::lot), stock.volume_lots) << code;
    EXPECT_EQ(total(d.seller, &records::BuyerSellerBrokerSummary::lot), stock.volume_lots) << code;
    EXPECT_DOUBLE_EQ(d.totalValue, static_cast<double>(stock.value));
    EXPECT_EQ(d.totalLot, stock.volume_lots);
    EXPECT_EQ(gross.buyerLength, static_cast<std::int64_t>(d.buyer.size()));
    std::int64_t trades = 0;
    // Only the buyers' trade counts are summed; adding the sellers' would count each trade twice.
    // A missing count is taken as 0.
    for (const auto& b : d.buyer) trades += b.freq.value_or(0);
    EXPECT_EQ(trades, stock.freq) << code;
    // Largest value first. The strict comparison lets equal values stand next to each other.
    EXPECT_TRUE(std::is_sorted(d.buyer.begin(), d.buyer.end(),
                               [](const auto& x, const auto& y) { return x.value > y.value; }));

    const auto foreign = read<records::BrokerSummaryResponse>(get(summary(code, "summary", "F", "A")));
    const auto domestic = read<records::BrokerSummaryResponse>(get(summary(code, "summary", "D", "A")));
    ASSERT_TRUE(foreign.data && domestic.data);
    EXPECT_EQ(total(foreign.data->buyer, &records::BuyerSellerBrokerSummary::value) +
                  total(domestic.data->buyer, &records::BuyerSellerBrokerSummary::value),
              stock.value);
    // foreignValue is a net figure: foreign buying of 700 and selling of 300 gives 400, and it
    // turns negative when foreigners sold more.
    EXPECT_DOUBLE_EQ(d.foreignValue, static_cast<double>(total(foreign.data->buyer, &records::BuyerSellerBrokerSummary::value) -
                                                         total(foreign.data->seller, &records::BuyerSellerBrokerSummary::value)));

    const auto net = read<records::BrokerSummaryResponse>(get(summary(code, "nett", "A", "A")));
    ASSERT_TRUE(net.data);
    // Net positions cancel out over all brokers. If one is up 30 and two are down 10 and 20, the
    // buyers' side holds 30 and the sellers' side 10 + 20 = 30.
    EXPECT_EQ(total(net.data->buyer, &records::BuyerSellerBrokerSummary::value),
              total(net.data->seller, &records::BuyerSellerBrokerSummary::value));
    // The sign of a broker's net puts it on one side, so a broker found on both would mean the net
    // was not taken.
    for (const auto& b : net.data->buyer) {
      EXPECT_TRUE(std::none_of(net.data->seller.begin(), net.data->seller.end(),
                               [&](const auto& s) { return s.broker == b.broker; }))
          << b.broker << " both buys and sells net";
    }
  }
  EXPECT_GT(traded, 10u);
}

TEST_F(BrokerRoutes, AnotherRangeBoardOrQuestionFindsWhatItShould) {
  const market::Stock* traded = nullptr;
  for (const market::Stock& s : view().stocks) {
    // Without a break the last match wins; any traded regular-board stock serves the cases below.
    if (s.volume_lots > 0 && s.listing.board == "RG") traded = &s;
  }
  ASSERT_NE(traded, nullptr);
  const std::string code = traded->listing.code;
  // empty is compared only for answers with status 200. The refused rows set it to true, but the
  // loop moves on before reading it.
  struct Case {
    std::string target;
    long status;
    bool empty;  // answered with no brokers
  };
  // A range before the trades is a valid question with an empty answer, and a wide range that
  // includes today finds them. An unknown stock is 404, while a wrong word, a dashed date or an
  // extra path segment is 400.
  const Case cases[] = {
      {summary(code, "summary", "A", "R"), 200, false},
      {summary(code, "summary", "A", "T"), 200, true},   // a regular-board stock has no cash-board trades
      {summary(code, "summary", "A", "N"), 200, true},   // the market has no negotiated trades
      {summary(code, "summary", "A", "A", "20200101", "20200131"), 200, true},
      {summary(code, "summary", "A", "A", "20200101", "29991231"), 200, false},
      {summary(code, "gross", "A", "A"), 400, true},
      {summary(code, "summary", "X", "A"), 400, true},
      {summary(code, "summary", "A", "A", "2020-01-01"), 400, true},
      {summary("ZZZZ9", "summary", "A", "A"), 404, true},
      {summary(code, "summary", "A", "A") + "/extra", 400, true},
  };
  for (const Case& c : cases) {
    const HttpsReply reply = get(c.target);
    EXPECT_EQ(reply.status, c.status) << c.target << " " << reply.body;
    if (c.status != 200) continue;
    const auto answer = read<records::BrokerSummaryResponse>(reply);
    ASSERT_TRUE(answer.data);
    EXPECT_EQ(answer.data->buyer.empty(), c.empty) << c.target;
  }
  EXPECT_EQ(get(summary(code, "summary", "A", "A"), false).status, 401);
}

// One broker's activity over every stock adds up to its day on both sides.
TEST_F(BrokerRoutes, ABrokersActivityAddsUpToItsDay) {
  for (const market::BrokerActivity& broker : view().brokers) {
    // Ends in a slash so that the last segment can be added below: "false" asks for gross figures
    // and "true" for net.
    const std::string target = "/kp-broker-summary/v1/activity/" + broker.code + "/" + today() + "/" + today() + "/A/A/";
    const auto gross = read<records::BrokerActivityResponse>(get(target + "false"));
    ASSERT_TRUE(gross.data);
    EXPECT_EQ(total(gross.data->buyer, &records::BuyerSellerBrokerActivity::val), broker.buy_value) << broker.code;
    EXPECT_EQ(total(gross.data->seller, &records::BuyerSellerBrokerActivity::val), broker.sell_value) << broker.code;
    EXPECT_EQ(total(gross.data->buyer, &records::BuyerSellerBrokerActivity::lot), broker.buy_lots) << broker.code;
    const auto net = read<records::BrokerActivityResponse>(get(target + "true"));
    ASSERT_TRUE(net.data);
    // Netting is done per stock, so only the difference of the two sides matches the day. Buying
    // 100 and selling 40 of one stock, and buying 10 and selling 30 of another, gives gross sides
    // of 110 and 70 and net sides of 60 and 20; both differ by 40.
    EXPECT_EQ(total(net.data->buyer, &records::BuyerSellerBrokerActivity::val) -
                  total(net.data->seller, &records::BuyerSellerBrokerActivity::val),
              broker.buy_value - broker.sell_value)
        << broker.code;
  }
  // A well-formed code that no broker has is 404, while a flag other than true or false is 400.
  EXPECT_EQ(get("/kp-broker-summary/v1/activity/QQ/" + today() + "/" + today() + "/A/A/true").status, 404);
  EXPECT_EQ(get("/kp-broker-summary/v1/activity/YP/" + today() + "/" + today() + "/A/A/yes").status, 400);
}

// The foreign and domestic sides of the market add up to its traded value; the foreign ranking
// pages through the stocks foreigners bought more than they sold.
TEST_F(BrokerRoutes, ForeignActivityAndItsRankingAddUpToTheMarket) {
  std::int64_t value = 0, shares = 0;
  for (const market::Stock& s : view().stocks) {
    value += s.value;
    // The route reports volume in shares, so lots are multiplied by each stock's own lot size: 50
    // lots of 100 make 5,000.
    shares += s.volume_lots * s.listing.lot_size;
  }
  const HttpsReply reply = get("/kp-broker-summary/v1/foreign/ALL/" + today() + "/" + today() + "/A");
  ASSERT_EQ(reply.status, 200) << reply.body;
  const auto activity = json::parse(reply.body);
  ASSERT_TRUE(activity) << reply.body;
  const auto& data = activity->at("data");
  // Reads data.block.who.way, for example value, foreign, buy. at throws when a key is missing,
  // which fails the test.
  auto side = [&](const char* block, const char* who, const char* way) { return data.at(block).at(who).at(way).as_int64(); };
  EXPECT_EQ(side("value", "foreign", "buy") + side("value", "domestic", "buy"), value);
  EXPECT_EQ(side("value", "foreign", "sell") + side("value", "domestic", "sell"), value);
  EXPECT_EQ(side("volume", "foreign", "buy") + side("volume", "domestic", "buy"), shares);
  const std::int64_t foreign_net = side("value", "foreign", "buy") - side("value", "foreign", "sell");
  EXPECT_EQ(data.at("nettForeign").at(0).at("val").as_int64(), foreign_net);

  std::int64_t ranked_net = 0;
  std::size_t rows = 0;
  for (const char* order : {"B", "S"}) {
    // Five pages of four rows reach 20 stocks in each direction. The sum below equals the foreign
    // net only while no direction has more than that, so a longer listing may need more pages
    // here.
    for (int page = 1; page <= 5; ++page) {
      const HttpsReply ranking = get("/kp-broker-summary/v1/foreign/" + std::string(order) + "/" + today() + "/" +
                                     today() + "/" + std::to_string(page) + "/4?trxType=A");
      ASSERT_EQ(ranking.status, 200) << ranking.body;
      const auto parsed = json::parse(ranking.body);
      const auto& list = parsed->at("data").as_array();
      EXPECT_LE(list.size(), 4u);
      for (const auto& row : list) {
        const std::int64_t net = row.at("nettVal").as_int64();
        // Order B lists stocks with a positive net and S those with a negative one. A stock whose
        // net is zero belongs to neither and adds nothing to the sum.
        EXPECT_TRUE(std::string(order) == "B" ? net > 0 : net < 0) << row;
        ranked_net += net;
        ++rows;
      }
    }
  }
  EXPECT_GT(rows, 0u);
  EXPECT_EQ(ranked_net, foreign_net) << "every stock foreigners traded net, in the first five pages";
  // Page numbers start at 1, so page 0 is refused.
  EXPECT_EQ(get("/kp-broker-summary/v1/foreign/B/" + today() + "/" + today() + "/0/20?trxType=A").status, 400);
}

// A broker's flow ends at what it bought less what it sold, point by point in time order, each
// point with the stock's price then.
TEST_F(BrokerRoutes, TheBrokerFlowEndsAtEachBrokersNetOfTheDay) {
  const market::Stock* busiest = &view().stocks.front();
  for (const market::Stock& s : view().stocks) {
    // The strict comparison keeps the earlier stock on a tie. Starting from front() needs at least
    // one stock in the view.
    if (s.value > busiest->value) busiest = &s;
  }
  const std::string code = busiest->listing.code;
  const auto summary_answer = read<records::BrokerSummaryResponse>(get(summary(code, "summary", "A", "A")));
  ASSERT_TRUE(summary_answer.data);
  std::map<std::string, std::int64_t> net;
  // Buying adds and selling subtracts, so a broker with buys of 500 and sales of 200 ends at 300.
  // One that only sold starts from the 0 that the map creates and ends below it.
  for (const auto& b : summary_answer.data->buyer) net[b.broker] += b.value;
  for (const auto& s : summary_answer.data->seller) net[s.broker] -= s.value;

  const std::string base = "/kp-broker-summary/v1/flow?dateFrom=" + today() + "&dateTo=" + today() + "&filter=1D&stockCode=" + code;
  // The first query leaves the choice of brokers to the route, which answers with five. The second
  // names three by joining their two-letter codes, YP, CC and AK, and gets them back in
  // alphabetical order.
  for (const std::string& query : {base, base + "&broker=YPCCAK&investorType=X"}) {
    const HttpsReply reply = get(query);
    ASSERT_EQ(reply.status, 200) << reply.body;
    const auto flow = json::parse(reply.body);
    ASSERT_TRUE(flow) << reply.body;
    const auto& points = flow->at("data").as_array();
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points.back().at("price").as_int64(), busiest->last);
    // Each point at its latest trade, in time order, within the morning the market ran.
    std::string previous;
    for (const auto& point : points) {
      const std::string at(point.at("dateTime").as_string());
      EXPECT_TRUE(at.starts_with(today().substr(0, 4) + "-")) << at;
      // Times are compared as text, which follows time order because the fields have a fixed
      // width. The comparison is strict, so two points may not share a time; the first one is
      // compared with an empty string and passes.
      EXPECT_GT(at, previous);
      // substr(11) drops the ten characters of the date and the separator. The limit is the last
      // tick of the shared run, 09:33:15.
      EXPECT_LE(at.substr(11), market::clock_text(9 * 3600 + 5 * 399)) << at;
      previous = at;
    }
    for (const auto& b : points.back().at("brokers").as_array()) {
      // The map gives 0 for a broker that did not trade this stock, so a broker named in the query
      // without trades has to end at 0.
      EXPECT_EQ(b.at("value").as_int64(), net[std::string(b.at("code").as_string())]) << b;
    }
    if (query != base) {
      EXPECT_EQ(json::write(flow->at("brokers")), R"(["AK","CC","YP"])");
    } else {
      EXPECT_EQ(flow->at("brokers").as_array().size(), 5u);
    }
  }
  // A single letter cannot be split into two-letter codes.
  EXPECT_EQ(get(base + "&broker=Y").status, 400);
  EXPECT_EQ(get(base + "&investorType=F").status, 400);
}

TEST_F(BrokerRoutes, TopStocksAndTopBrokersRankTheDay) {
  // Stops inside the quotes of invtype, so whatever is appended first becomes that value and has
  // to close the string itself.
  const std::string body_head = R"({"ops":"0","top":"5","board":"ALL","invtype":")";
  for (const char* investors : {"ALL", "A", "I"}) {
    for (const char* side : {"b", "s"}) {
      const std::string body = body_head + investors + R"(","from":")" + today() + R"(","to":")" + today() +
                               R"(","bos":")" + side + R"(","reptype":"gross"})";
      const auto top = read<records::TopStockResponse>(fetch("POST", "/kp-stock-util/v2/mytopstock?x=x", body));
      ASSERT_EQ(top.data.size(), 5u) << investors << side;
      EXPECT_EQ(top.numberofrows, 5);
      for (std::size_t i = 1; i < top.data.size(); ++i) {
        // The columns are numbers kept as text under numbered keys. They are converted first
        // because as text "9" would rank above "10".
        EXPECT_GE(std::stoll(top.data[i - 1].at("2")), std::stoll(top.data[i].at("2")));
      }
      if (std::string(investors) == "ALL") {
        // Gross, all investors: the stocks by their traded value.
        const market::Stock* first = view().find(top.data[0].at("1"));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(std::stoll(top.data[0].at("2")), first->value);
      }
    }
  }
  EXPECT_EQ(fetch("POST", "/kp-stock-util/v2/mytopstock?x=x", body_head + R"(X"})").status, 400);

  const auto brokers = read<records::TopBrokerResponse>(get("/kp-stock-util/v1/brokersumm?ops=2"));
  std::int64_t bought = 0;
  for (const auto& row : brokers.data) {
    // In these rows "1" is the broker's code, "4" what it bought and "3" its buying less its
    // selling.
    const market::BrokerActivity* b = view().broker(row.at("1"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::stoll(row.at("4")), b->buy_value);
    EXPECT_EQ(std::stoll(row.at("3")), b->buy_value - b->sell_value);
    bought += std::stoll(row.at("4"));
  }
  std::int64_t value = 0;
  for (const market::Stock& s : view().stocks) value += s.value;
  // Each trade has one buyer, so the brokers' buying together makes up the market's traded value.
  // A broker missing from the list would show up here as a shortfall.
  EXPECT_EQ(bought, value);

  // Taken from the profile of USER, whose token fetch sends. The route accepts the user's own
  // account and answers 403 for one that is not in the profile.
  const std::string account = gateway_->state().find_user(USER)->profile->list_acc.front();
  auto history = [&](const std::string& accno, const char* ops, bool signed_in = true) {
    return fetch("POST", "/kp-stock-financial/v2/histtopbroker?x=x",
                 R"({"userid":"demo","accno":")" + accno + R"(","startdate":")" + today() + R"(","enddate":")" + today() +
                     R"(","ops":")" + ops + R"("})",
                 signed_in);
  };
  const auto all = read<records::HistoryTopBrokerResponse>(history(account, "4"));
  EXPECT_EQ(all.data.size(), brokers.data.size());
  EXPECT_TRUE(read<records::HistoryTopBrokerResponse>(history(account, "3")).data.empty());
  EXPECT_EQ(history("NOT-MINE", "4").status, 403);
  EXPECT_EQ(history(account, "4", false).status, 401);
}

// Without a running market the trades are not there to answer from, and the routes say so.
TEST_F(BrokerRoutes, WithoutAMarketTheTradeRoutesAreNotServed) {
  // A gateway of its own that is never given a market, since the shared one has already run.
  const std::unique_ptr<Gateway> idle = start_broker();
  const SandboxState& state = idle->state();
  const std::string token = "authorization: Bearer " + state.issue_app_token(state.config().clients.front(), Clock::now());
  for (const std::string& target : std::vector<std::string>{summary("BBCA", "summary", "A", "A"),
                                    "/kp-broker-summary/v1/activity/YP/" + today() + "/" + today() + "/A/A/true",
                                    "/kp-broker-summary/v1/foreign/ALL/" + today() + "/" + today() + "/A",
                                    std::string("/kp-stock-util/v1/brokersumm?ops=2")}) {
    // Sent with the application token alone, so a 501 here comes from the absent market and not
    // from a refused caller.
    const HttpsReply reply = test::https_fetch(HttpsRequest{
        .method = "GET", .url = idle->base() + target, .roots_pem = test_chain().bundle_pem(), .headers = {token}});
    EXPECT_EQ(reply.status, 501) << target;
    // The text is checked along with the status so that the answer says why nothing came back.
    EXPECT_NE(reply.body.find("The sandbox does not serve"), std::string::npos) << reply.body;
  }
  // The master list, the ideas and the promotions need no market.
  const HttpsReply list = test::https_fetch(HttpsRequest{.method = "GET",
                                                         .url = idle->base() + "/kp-broker-summary/v1/master-list",
                                                         .roots_pem = test_chain().bundle_pem(),
                                                         .headers = {token}});
  EXPECT_EQ(list.status, 200) << list.body;
}

// Ideas page by their start in twenties; picks and promotions read as the client reads them.
TEST_F(BrokerRoutes, IdeasPicksAndPromotionsAreGeneratedPosts) {
  std::vector<std::int64_t> ids;
  for (int start : {0, 20, 40, 60}) {
    const auto batch = read<records::KovraIdeasResponse>(get("/kp-ideas/v1/news/" + std::to_string(start) + "/20"));
    EXPECT_EQ(batch.totalData, 45);
    // With 45 posts in all, starts 0 and 20 give full pages, 40 gives the remaining 5 and 60 gives
    // none. A start past the end is an empty answer and not an error, and totalData stays at 45.
    EXPECT_EQ(batch.data.size(), start < 40 ? 20u : start == 40 ? 5u : 0u) << start;
    for (const auto& idea : batch.data) {
      ids.push_back(idea.id);
      ASSERT_FALSE(idea.quote.empty());
      EXPECT_NE(view().find(idea.quote.front().quoteCode), nullptr) << idea.quote.front().quoteCode;
    }
  }
  EXPECT_EQ(ids.size(), 45u);
  // Sorted with no equal neighbours means strictly rising ids, so no post is repeated across
  // pages. Looking only at neighbours finds every duplicate because the ids are sorted.
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()) && std::adjacent_find(ids.begin(), ids.end()) == ids.end());
  EXPECT_EQ(get("/kp-ideas/v1/news/-20/20").status, 400);
  // The same posts every time.
  EXPECT_EQ(get("/kp-ideas/v1/news/0/20").body, get("/kp-ideas/v1/news/0/20").body);

  const auto picks = read<records::KovraStockPicksResponse>(get("/kp-cms-api/v1/stock-pick/list"));
  ASSERT_FALSE(picks.data.empty());
  EXPECT_EQ(picks.length, static_cast<std::int64_t>(picks.data.size()));
  for (const auto& pick : picks.data) {
    // The three fields are optional and have to be present before code is dereferenced on the next
    // line.
    ASSERT_TRUE(pick.code && pick.target && pick.type);
    EXPECT_NE(view().find(*pick.code), nullptr);
  }

  // The %26 is an encoded ampersand, so it belongs to the username and does not start another
  // parameter.
  const auto promos = read<records::InfoAndPromotionResponse>(get("/kp-cms-api/v1/info-promo/get-all?username=a+b%26c"));
  ASSERT_FALSE(promos.data.empty());
  for (const auto& p : promos.data) EXPECT_LE(p.startDate, p.endDate) << p.id;
  // An empty username is accepted, but leaving the parameter out is refused.
  EXPECT_EQ(get("/kp-cms-api/v1/info-promo/get-all?username=").status, 200);
  EXPECT_EQ(get("/kp-cms-api/v1/info-promo/get-all").status, 400);
  EXPECT_EQ(get("/kp-cms-api/v1/stock-pick/list", false).status, 401);
}

}  // namespace
