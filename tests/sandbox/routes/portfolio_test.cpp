// The portfolio answered from the brokerage: a bought position with its gain at the market's
// price, its settlement, a sale's realised gain, the withdrawal and the fund account's history, and
// the refusals (another user's account, no user, what the sandbox does not serve).
#include "brokerage/desk.h"
#include "routes/fixture.h"

namespace {

using namespace kovraplus::sandbox::route_tests;
namespace brokerage = kovraplus::sandbox::brokerage;
namespace mk = kovraplus::sandbox::market;

constexpr const char* ACCOUNT = "0010005T";  // chgpass: no other route test trades on it

class PortfolioRoutes : public SandboxRoutes {
 protected:
  static std::vector<std::string> user_headers(const char* username = "chgpass") {
    const auto& state = broker_->state();
    return {bearer(app_token()), "content-type: application/json",
            "accessToken: " + state.issue_user_tokens(*state.find_user(username), Clock::now()).access_token};
  }
  static boost::json::value ok(const HttpsReply& reply) {
    EXPECT_EQ(reply.status, 200) << reply.body;
    auto value = json::parse(reply.body);
    EXPECT_TRUE(value) << reply.body;
    return value ? *value : boost::json::value();
  }
  static boost::json::value get(const std::string& target) { return ok(send("GET", target, user_headers())); }
  static boost::json::value post(const std::string& target, const boost::json::value& body) {
    return ok(send("POST", target, user_headers(), json::write(body)));
  }
  // An order of the account that the market's next trade at its price fills.
  static void trade(const char* side, const char* stock, std::int64_t price, std::int64_t shares,
                    Clock::time_point when = Clock::now()) {
    boost::json::object order{{"buySell", side},  {"clOrderRef", std::string("PF") + side}, {"clientCode", ACCOUNT},
                              {"insvtType", "I"}, {"ordPrice", price},  {"ordQty", shares},
                              {"orderPeriod", 0}, {"slPrice", 0},       {"stockCode", stock},
                              {"stopLimit", "0"}, {"timeInForce", "0"}};
    ASSERT_EQ(send("POST", "/kp-order-stock/v3/", user_headers(), json::write(order)).status, 200);
    mk::Market market(mk::built_in_listings());
    mk::Tick tick;
    const auto* s = market.find(stock);
    ASSERT_NE(s, nullptr);
    const auto time = brokerage::trading_time(when);
    tick.trades.push_back({time.seconds, static_cast<std::size_t>(s - market.stocks().data()), price,
                           shares / s->listing.lot_size});
    broker_->state().desk().market_tick(market, tick, time);
  }
};

const boost::json::object& at(const boost::json::value& v, std::string_view key) {
  return v.as_object().at(key).as_object();
}

TEST_F(PortfolioRoutes, ABoughtPositionSettlesAndItsSaleRealisesItsGain) {
  const std::string positions = std::string("/kp-account-portfolio/v2/accStockPos/") + ACCOUNT;
  EXPECT_TRUE(get(positions).as_object().at("accstockpos").as_array().empty());

  trade("B", "TLKM", 9000, 200);
  auto list = get(positions).as_object().at("accstockpos").as_array();
  ASSERT_EQ(list.size(), 1u);
  const auto& row = list[0].as_object();
  EXPECT_EQ(text_of(row.at("stockcode")), "TLKM");
  EXPECT_EQ(row.at("stockonhand").as_int64(), 200);
  EXPECT_EQ(row.at("avgprice").as_double(), 9000);
  EXPECT_EQ(row.at("rstockAvail").as_int64(), 200);
  EXPECT_EQ(row.size(), 20u);
  auto one = get(positions + "/TLKM").as_object();
  EXPECT_EQ(one.at("avgPrice").as_double(), 9000);
  EXPECT_EQ(one.at("stockAvailable").as_double(), 200);

  auto allocation = get(std::string("/kp-account-portfolio/v3/assetAllocation/") + ACCOUNT);
  const auto& rows = allocation.as_object().at("assetAllocationList").as_array();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].as_object().at("pct").as_double(), 100);
  EXPECT_EQ(rows[0].as_object().at("instrQty").as_double(), 200);

  // Bought today, paid two trading days on: the third day entry of the schedule.
  auto schedule = post("/kp-cash-flow/v1/rpcoms?x=0", {{"userid", "chgpass"}, {"ops", "settlementv2"}, {"accno", ACCOUNT}});
  const auto& days = schedule.as_object().at("settlement").as_array();
  ASSERT_EQ(days.size(), 3u);
  EXPECT_EQ(days[2].as_object().at("payable").to_number<double>(), 1800000);
  EXPECT_EQ(days[0].as_object().at("payable").to_number<double>(), 0);
  auto detail = post("/kp-cash-flow/v1/rpcoms?x=0",
                     {{"userid", "chgpass"}, {"ops", "settlementdetail"}, {"accno", ACCOUNT}, {"t03", "-1"}});
  EXPECT_EQ(detail.as_object().at("detail").as_array().size(), 3u);

  trade("S", "TLKM", 9500, 100);
  auto realised = post("/kp-cash-flow/v1/rpcoms?x=0", {{"userid", "chgpass"}, {"ops", "profit"}, {"accno", ACCOUNT}});
  EXPECT_EQ(realised.as_object().at("realize").to_number<double>(), 50000);
  const auto today = brokerage::date_text(brokerage::trading_time(Clock::now()).date);
  const std::string day = today.substr(0, 4) + "-" + today.substr(4, 2) + "-" + today.substr(6, 2);
  // Today's sale is the day's own figure until the day ends: the performance service has none yet.
  auto summary = get(std::string("/kp-stock-performance/v1/summary/") + ACCOUNT + "/" + day + "/" + day);
  EXPECT_EQ(at(summary, "data").at("performance").as_double(), 0);
  EXPECT_EQ(at(summary, "data").at("totalTrx").as_int64(), 0);
  auto sales = get(std::string("/kp-stock-performance/v1/list/") + ACCOUNT + "/" + day + "/" + day + "/1/10");
  EXPECT_TRUE(sales.as_object().at("data").as_array().empty());
  auto journey = get(std::string("/kp-stock-performance/v1/investment-journey/") + ACCOUNT + "/" + today.substr(0, 4));
  EXPECT_EQ(at(journey, "data").at("tradeFrequency").as_double(), 2);
  const auto& gain = at(journey, "data").at("summaryGain").as_object();
  EXPECT_EQ(gain.at("amount").as_double(), 50000);
  EXPECT_EQ(gain.at("total").as_double(), 1);

  // A sale booked on the day before is the service's.
  trade("S", "TLKM", 9600, 100, Clock::now() - std::chrono::hours(24));
  const auto before = brokerage::date_text(brokerage::trading_time(Clock::now() - std::chrono::hours(24)).date);
  const std::string from = before.substr(0, 4) + "-" + before.substr(4, 2) + "-" + before.substr(6, 2);
  summary = get(std::string("/kp-stock-performance/v1/summary/") + ACCOUNT + "/" + from + "/" + day);
  EXPECT_EQ(at(summary, "data").at("performance").as_double(), 60000);
  EXPECT_EQ(at(summary, "data").at("totalTrx").as_int64(), 1);
  sales = get(std::string("/kp-stock-performance/v1/list/") + ACCOUNT + "/" + from + "/" + day + "/1/10");
  ASSERT_EQ(sales.as_object().at("data").as_array().size(), 1u);
  EXPECT_EQ(sales.as_object().at("data").as_array()[0].as_object().at("sellLot").as_int64(), 1);
}

TEST_F(PortfolioRoutes, AWithdrawalWithinTheCashLowersTheCashAndShowsInTheFundHistory) {
  const std::string cash_flow = "/kp-cash-flow/v1/rpcoms?x=0";
  auto withdraw = [&](const std::string& amount) {
    return post(cash_flow, {{"userid", "chgpass"}, {"ops", "ocw"}, {"cifcode", "C"}, {"accno", ACCOUNT}, {"amount", amount}})
        .as_object();
  };
  auto cash = [&] {
    auto answer = get(std::string("/kp-account-portfolio/v3/accCashPos/") + ACCOUNT);
    return answer.as_object().at("accCashPosInfo").as_array().at(0).as_object();
  };
  auto free_cash = [&] { return cash().at("cashAvailForWithdraw").to_number<double>(); };
  const double before = free_cash();
  const double balance = cash().at("cashBalance").to_number<double>();
  EXPECT_GT(before, 150000);
  EXPECT_TRUE(withdraw("999999999999").at("error").as_bool());
  EXPECT_TRUE(withdraw("-5").at("error").as_bool());
  EXPECT_TRUE(withdraw("12.5").at("error").as_bool());
  EXPECT_EQ(free_cash(), before) << "a refused withdrawal takes nothing";
  auto done = withdraw("150000");
  EXPECT_FALSE(done.at("error").as_bool());
  EXPECT_EQ(text_of(done.at("status")), "Withdrawal request received");
  EXPECT_EQ(free_cash(), before - 150000);
  EXPECT_EQ(cash().at("cashBalance").to_number<double>(), balance - 150000);
  EXPECT_EQ(cash().at("cashonhand").to_number<double>(), balance - 150000);

  // One rupiah more than is left cannot go; the schedule's last net cash is the cash and the days' trades,
  // the withdrawal counted once.
  const auto rest = static_cast<std::int64_t>(before - 150000);
  auto more = withdraw(std::to_string(rest + 1));
  EXPECT_TRUE(more.at("error").as_bool());
  EXPECT_EQ(text_of(more.at("status")), "Insufficient cash available for withdrawal");
  auto schedule = post(cash_flow, {{"userid", "chgpass"}, {"ops", "settlementv2"}, {"accno", ACCOUNT}});
  const auto& days = schedule.as_object().at("settlement").as_array();
  double net = 0;
  for (const auto& d : days) net += d.as_object().at("net").to_number<double>();
  EXPECT_EQ(days.back().as_object().at("netcash").to_number<double>(), balance - 150000 + net);

  const auto today = brokerage::date_text(brokerage::trading_time(Clock::now()).date);
  const std::string day = today.substr(0, 4) + "-" + today.substr(4, 2) + "-" + today.substr(6, 2);
  auto history = post("/kp-personal-data/v1/rekrdn?x=1", {{"accno", ACCOUNT},
                                                          {"enddate", day},
                                                          {"ops", "histdate"},
                                                          {"requestid", "r1"},
                                                          {"startdate", day},
                                                          {"userid", "chgpass"}});
  EXPECT_EQ(text_of(history.as_object().at("requestid")), "r1");
  bool seen = false;
  for (const auto& m : history.as_object().at("data").as_array()) {
    seen = seen || (text_of(m.as_object().at("subject")) == "Tarik Dana" && m.as_object().at("value").as_double() == -150000);
  }
  EXPECT_TRUE(seen) << json::write(history);
}

TEST_F(PortfolioRoutes, AHistoricalReturnOfALongRangeReachesToday) {
  const auto today = brokerage::date_text(brokerage::trading_time(Clock::now()).date);
  const std::string day = today.substr(0, 4) + "-" + today.substr(4, 2) + "-" + today.substr(6, 2);
  const std::string from = std::to_string(std::stoi(today.substr(0, 4)) - 2) + "-01-01";
  auto answer = post("/kp-personal-data/v1/historicalreturn?x=1", {{"accno", ACCOUNT},
                                                                  {"enddate", day},
                                                                  {"ops", "0"},
                                                                  {"requestid", "r2"},
                                                                  {"startdate", from},
                                                                  {"userid", "chgpass"}});
  const auto& rows = answer.as_object().at("data").as_array();
  ASSERT_EQ(rows.size(), 370u);
  EXPECT_EQ(text_of(rows.back().as_array().at(1)), day);
}

// The header's summary is the user's whole portfolio: its cash figures are the sums of what each
// account's own cash position shows, and of the ledger's cash and holds, through a partial fill on
// the stock account and an amendment of a resting buy on the margin account.
TEST_F(PortfolioRoutes, TheWholePortfolioCashIsTheSumOfTheAccountsOwnCashPositions) {
  const auto demo = user_headers("demo");
  const std::vector<std::string> accounts = {"0010001T", "0010001M", "0010001F", "0010001B"};
  auto reply_of = [&](const char* method, const std::string& target, const boost::json::value& body = nullptr) {
    return ok(send(method, target, demo, body.is_null() ? std::string() : json::write(body)));
  };
  auto order = [&](const char* account, std::int64_t price, std::int64_t shares) {
    auto placed = reply_of("POST", "/kp-order-stock/v3/",
                           boost::json::object{{"buySell", "B"},  {"clOrderRef", "AP"},   {"clientCode", account},
                                               {"insvtType", "I"}, {"ordPrice", price},   {"ordQty", shares},
                                               {"orderPeriod", 0}, {"slPrice", 0},        {"stockCode", "TLKM"},
                                               {"stopLimit", "0"}, {"timeInForce", "0"}});
    EXPECT_EQ(placed.as_object().at("status").as_int64(), 0) << json::write(placed);
    return text_of(placed.as_object().at("data").as_object().at("orderID"));
  };
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    const auto summary = reply_of("GET", "/kp-account-portfolio/v3/assetPosition").as_object();
    double cash = 0, held = 0, free = 0, power = 0, withdrawable = 0;
    broker_->state().desk().read([&](const brokerage::Ledger& l) {
      for (const std::string& code : accounts) {
        cash += static_cast<double>(l.account(code)->cash);
        held += static_cast<double>(l.held_by_buys(code));
        free += static_cast<double>(l.account(code)->cash - l.held_by_buys(code));
        power += static_cast<double>(l.buying_power(code));
      }
    });
    double balances = 0;
    for (const std::string& code : accounts) {
      const auto own = reply_of("GET", "/kp-account-portfolio/v3/accCashPos/" + code);
      const auto& record = own.as_object().at("accCashPosInfo").as_array().at(0).as_object();
      balances += record.at("cashBalance").to_number<double>();
      withdrawable += record.at("cashAvailForWithdraw").to_number<double>();
    }
    EXPECT_GT(held, 0);
    EXPECT_EQ(summary.at("cashAvailable").to_number<double>(), cash);
    EXPECT_EQ(summary.at("cashAvailable").to_number<double>(), balances);
    EXPECT_EQ(summary.at("buyOpen").to_number<double>(), held);
    EXPECT_EQ(summary.at("cashAvailableBuyOpen").to_number<double>(), free);
    EXPECT_EQ(summary.at("cashAvailableBuyOpen").to_number<double>(), withdrawable);
    EXPECT_EQ(summary.at("tradingLimit").to_number<double>(), power);
  };

  // 300 TLKM at 9000 on the stock account, of which the market's trade fills 100; 500 at 8000 rest
  // on the margin account.
  order("0010001T", 9000, 300);
  const std::string margin_buy = order("0010001M", 8000, 500);
  {
    mk::Market market(mk::built_in_listings());
    mk::Tick tick;
    const auto* s = market.find("TLKM");
    ASSERT_NE(s, nullptr);
    const auto time = brokerage::trading_time(Clock::now());
    tick.trades.push_back({time.seconds, static_cast<std::size_t>(s - market.stocks().data()), 9000, 1});
    broker_->state().desk().market_tick(market, tick, time);
  }
  check("after the partial fill");
  const auto summary = reply_of("GET", "/kp-account-portfolio/v3/assetPosition").as_object();
  EXPECT_EQ(summary.at("cashAvailableBuyOpen").to_number<double>(),
            static_cast<double>(brokerage::STOCK_OPENING_CASH - 300 * 9000 + brokerage::MARGIN_OPENING_CASH - 500 * 8000 +
                                brokerage::FUND_OPENING_CASH));

  auto amended = reply_of("POST", "/kp-order-stock/v3/amend",
                          boost::json::object{{"clientCode", "0010001M"}, {"newCliOrderRef", "AP2"}, {"newOrdPeriod", 0},
                                              {"newPrice", 8500},         {"newQty", 900},           {"newTimeInForce", "0"},
                                              {"oldCliOrderRef", "AP"},   {"orderID", margin_buy},   {"parent", false}});
  EXPECT_EQ(amended.as_object().at("status").as_int64(), 0) << json::write(amended);
  check("after the amendment");
}

TEST_F(PortfolioRoutes, RequestsOutsideTheUsersAccountsAreRefused) {
  const struct {
    const char* method;
    std::string target;
    std::string body;
    std::vector<std::string> headers;
    unsigned status;
  } cases[] = {
      {"GET", "/kp-account-portfolio/v2/accStockPos/0010001T", "", user_headers(), 400},
      {"GET", "/kp-account-portfolio/v2/accStockPos/..%2F..%2Fx", "", user_headers(), 400},
      {"GET", std::string("/kp-account-portfolio/v2/accStockPos/") + ACCOUNT, "", {bearer(app_token())}, 401},
      {"GET", "/kp-account-portfolio/v3/assetAllocation/0010001T", "", user_headers(), 400},
      {"POST", "/kp-cash-flow/v1/rpcoms?x=0", R"({"ops":"settlement","accno":"0010001T"})", user_headers(), 400},
      {"POST", "/kp-cash-flow/v1/rpcoms?x=0", std::string(R"({"ops":"other","accno":")") + ACCOUNT + "\"}",
       user_headers(), 501},
      {"GET", std::string("/kp-stock-performance/v1/summary/") + ACCOUNT + "/x/y", "", user_headers(), 400},
      {"GET", std::string("/kp-stock-performance/v1/other/") + ACCOUNT, "", user_headers(), 501},
      {"POST", "/kp-personal-data/v1/stockmovement", R"({"accno":"0010001T","startdate":"2026-01-01","enddate":"2026-01-02"})",
       user_headers(), 400},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(send(c.method, c.target, c.headers, c.body).status, c.status) << c.method << " " << c.target;
  }
}

}  // namespace
