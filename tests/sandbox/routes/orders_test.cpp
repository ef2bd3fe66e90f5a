// Order entry: orders rest, fill against each other, and show in the order lists.
#include "routes/fixture.h"

namespace {

using namespace kovraplus::sandbox::route_tests;

// The order routes as the two demo users use them: a buy that rests, a sell of the other user that
// crosses it, the lists that show both, and the refusals, with the notices each change queues.
TEST_F(SandboxRoutes, OrdersRestFillAndShowInTheLists) {
  const auto now = Clock::now();
  const std::string app = bearer(app_token());
  auto user_headers = [&](const char* username) {
    return std::vector<std::string>{
        app, "content-type: application/json",
        "accessToken: " + broker_->state().issue_user_tokens(*broker_->state().find_user(username), now).access_token};
  };
  const auto demo = user_headers("demo");
  const auto demo2 = user_headers("demo2");
  (void)broker_->state().desk().take_notices();
  auto order_body = [](const char* side, const char* account, std::int64_t price, std::int64_t quantity) {
    boost::json::object o{{"buySell", side},      {"clOrderRef", "REF"},   {"clientCode", account},
                          {"insvtType", "I"},     {"ordPrice", price},     {"ordQty", quantity},
                          {"orderPeriod", 0},     {"slPrice", 0},          {"stockCode", "TLKM"},
                          {"stopLimit", "0"},     {"timeInForce", "0"}};
    return json::write(o);
  };
  auto answer_of = [](const HttpsReply& reply) {
    EXPECT_EQ(reply.status, 200) << reply.body;
    auto value = json::parse(reply.body);
    EXPECT_TRUE(value && value->is_object()) << reply.body;
    return value && value->is_object() ? value->as_object() : boost::json::object{};
  };
  const char* PLACE = "/kp-order-stock/v3/";

  // demo2 holds no TLKM: a sell is refused with the reason; demo buys 300 at 1000, which rests.
  auto refused = answer_of(send("POST", PLACE, demo2, order_body("S", "0010006T", 1000, 100)));
  EXPECT_EQ(refused["status"].as_int64(), -1);
  EXPECT_EQ(text(refused["data"].as_object()["rejectReason"]), "Insufficient shares");
  auto buy = answer_of(send("POST", PLACE, demo, order_body("B", "0010001T", 1000, 300)));
  ASSERT_EQ(buy["status"].as_int64(), 0) << json::write(buy);
  const std::string buy_id = text(buy["data"].as_object()["orderID"]);
  EXPECT_EQ(text(buy["data"].as_object()["status"]), "O");

  // The amendment lowers it to 200 shares at 1010; demo2 then buys 100 of its own.
  boost::json::object amend{{"clientCode", "0010001T"}, {"newCliOrderRef", "REF2"}, {"newOrdPeriod", 0},
                            {"newPrice", 1010},         {"newQty", 200},            {"newTimeInForce", "0"},
                            {"oldCliOrderRef", "REF"},  {"orderID", buy_id},        {"parent", false}};
  auto amended = answer_of(send("POST", "/kp-order-stock/v3/amend", demo, json::write(amend)));
  ASSERT_EQ(amended["status"].as_int64(), 0) << json::write(amended);
  EXPECT_EQ(amended["data"].as_object()["newPrice"].as_int64(), 1010);

  // Another user's account is not the caller's to trade; without a user token there is no caller;
  // a body that is not an order is refused.
  EXPECT_EQ(send("POST", PLACE, demo2, order_body("B", "0010001T", 1000, 100)).status, 400);
  EXPECT_EQ(send("POST", PLACE, {app}, order_body("B", "0010001T", 1000, 100)).status, 401);
  EXPECT_EQ(send("POST", PLACE, demo, "{\"buySell\":\"B\"}").status, 400);

  auto demo2_buy = answer_of(send("POST", PLACE, demo2, order_body("B", "0010006T", 1020, 100)));
  ASSERT_EQ(demo2_buy["status"].as_int64(), 0);
  // demo2's buy at 1020 does not cross demo's buy; nothing filled yet.
  auto active = answer_of(send("GET", "/kp-order-stock/v4/active/0010001T", demo));
  ASSERT_EQ(active["data"].as_array().size(), 1u);
  EXPECT_EQ(active["data"].as_array()[0].as_object().at("ordQty").as_int64(), 200);

  // The market trades 200 TLKM at 1005, crossing demo2's buy first (the better price): 100 fill
  // there, the other 100 fill demo's order at its own 1010, which leaves it half matched.
  const auto time = brokerage::trading_time(now);
  {
    kovraplus::sandbox::market::Market market(kovraplus::sandbox::market::built_in_listings());
    kovraplus::sandbox::market::Tick tick;
    const auto* tlkm = market.find("TLKM");
    ASSERT_NE(tlkm, nullptr);
    tick.trades.push_back({time.seconds, static_cast<std::size_t>(tlkm - market.stocks().data()), 1005,
                           200 / tlkm->listing.lot_size});
    broker_->state().desk().market_tick(market, tick, time);
  }
  auto trades = answer_of(send("GET", "/kp-order-stock/v3/list/tradebyperiod/0010001T?dateFrom=&dateTo=&limit=10&page=1", demo));
  ASSERT_EQ(trades["data"].as_array().size(), 1u) << json::write(trades);
  const auto& trade = trades["data"].as_array()[0].as_object();
  EXPECT_EQ(trade.at("tradePrice").as_int64(), 1010);
  EXPECT_EQ(trade.at("tradeQty").as_int64(), 100);
  EXPECT_EQ(text(trade.at("buySell")), "B");
  EXPECT_EQ(text(trade.at("settlementDate")), brokerage::date_text(brokerage::settlement_date(time.date)));
  auto today = answer_of(send("GET", "/kp-order-stock/v3/list/0010001T", demo));
  ASSERT_EQ(today["data"].as_array().size(), 1u);
  EXPECT_EQ(text(today["data"].as_array()[0].as_object().at("status")), "P");
  EXPECT_EQ(today["data"].as_array()[0].as_object().at("remainQty").as_int64(), 100);

  // demo2's filled buy cannot be withdrawn; demo's half-matched one can, once.
  auto cancel = [&](const std::string& id, const char* account, const std::vector<std::string>& headers) {
    boost::json::object body{{"orderID", id}, {"clientCode", account}, {"oldCliOrderRef", "REF"}, {"newCliOrderRef", "REF3"}};
    return answer_of(send("POST", "/kp-order-stock/v3/cancel", headers, json::write(body)));
  };
  auto filled = cancel(text(demo2_buy["data"].as_object()["orderID"]), "0010006T", demo2);
  EXPECT_EQ(filled["status"].as_int64(), -1);
  EXPECT_EQ(text(filled["data"].as_object()["status"]), "M");
  auto withdrawn = cancel(buy_id, "0010001T", demo);
  EXPECT_EQ(withdrawn["status"].as_int64(), 0) << json::write(withdrawn);
  EXPECT_EQ(text(withdrawn["data"].as_object()["status"]), "W");
  EXPECT_EQ(withdrawn["data"].as_object()["mqty"].as_int64(), 100);
  EXPECT_EQ(cancel(buy_id, "0010001T", demo)["status"].as_int64(), -1);
  EXPECT_TRUE(answer_of(send("GET", "/kp-order-stock/v4/active/0010001T", demo))["data"].as_array().empty());

  const auto notices = broker_->state().desk().take_notices();
  std::vector<std::string> subjects;
  for (const auto& m : notices) subjects.push_back(m.subject);
  for (const char* subject : {"kovra.trade.0010001T", "kovra.portfolio.0010001T", "kovra.trade.0010006T"}) {
    EXPECT_NE(std::find(subjects.begin(), subjects.end(), subject), subjects.end()) << subject;
  }
}

}  // namespace
