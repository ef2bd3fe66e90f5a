// The order lists' routes the sandbox keeps no data for answer 501 naming themselves (the lists it
// serves are shown with the orders in orders_test.cpp); the day's lists carry their rows as the
// trading client's order tables read them.
#include <algorithm>

#include "routes/fixture.h"
#include "market/snapshot.h"

namespace {

using namespace kovraplus::sandbox::route_tests;

TEST_F(SandboxRoutes, OrderListsNameWhatTheSandboxCannotAnswer) {
  const std::string token = bearer(app_token());
  const std::pair<const char*, const char*> unserved[] = {
      {"/kp-order-stock/v3/list/market/0010001T", "GET /kp-order-stock/v3/list/market/{clientCode}"},
      {"/kp-order-stock/v3/split-smart/list/0010001T", "GET /kp-order-stock/v3/split-smart/list/{clientCode}"},
      {"/kp-order-stock/v3/advanced/list-all/0010001T", "GET /kp-order-stock/v3/advanced/list-all/{clientCode}"},
  };
  for (const auto& [target, route] : unserved) {
    const HttpsReply reply = send("GET", target, {token});
    EXPECT_EQ(reply.status, 501) << target;
    auto failure = json::decode<FailureRecord>(reply.body);
    ASSERT_TRUE(failure) << reply.body;
    EXPECT_EQ(failure->message, std::string("The sandbox does not serve ") + route);
    EXPECT_EQ(send("GET", target).status, 401) << target;
  }
}

// A resting buy, a partly filled one and a withdrawn one, as the day's lists give them to the client's
// tables: shares, the average price of the matched part, the client's status codes, the reference.
TEST_F(SandboxRoutes, DayListsCarryTheClientsOrderRows) {
  const auto now = Clock::now();
  const std::vector<std::string> demo = {
      bearer(app_token()), "content-type: application/json",
      "accessToken: " + broker_->state().issue_user_tokens(*broker_->state().find_user("demo"), now).access_token};
  auto place = [&](const char* ref, std::int64_t price) {
    boost::json::object o{{"buySell", "B"},   {"clOrderRef", ref}, {"clientCode", "0010001T"}, {"insvtType", "I"},
                          {"ordPrice", price}, {"ordQty", 300},    {"orderPeriod", 0},         {"slPrice", 0},
                          {"stockCode", "TLKM"}, {"stopLimit", "0"}, {"timeInForce", "0"}};
    const HttpsReply reply = send("POST", "/kp-order-stock/v3/", demo, json::write(o));
    auto value = json::parse(reply.body);
    EXPECT_TRUE(value && value->is_object()) << reply.body;
    return text(value->as_object().at("data").as_object().at("orderID"));
  };
  const std::string resting = place("R1", 1000);
  const std::string partly = place("R2", 1005);
  const std::string withdrawn = place("R3", 995);
  {
    namespace market = kovraplus::sandbox::market;
    const auto time = kovraplus::sandbox::brokerage::trading_time(now);
    market::Market listed(market::built_in_listings());
    market::Tick tick;
    const auto* tlkm = listed.find("TLKM");
    ASSERT_NE(tlkm, nullptr);
    tick.trades.push_back({time.seconds, static_cast<std::size_t>(tlkm - listed.stocks().data()), 1005, 100 / tlkm->listing.lot_size});
    broker_->state().desk().market_tick(listed, tick, time);
  }
  boost::json::object cancel{{"orderID", withdrawn}, {"clientCode", "0010001T"}, {"oldCliOrderRef", "R3"}, {"newCliOrderRef", "R4"}};
  ASSERT_EQ(send("POST", "/kp-order-stock/v3/cancel", demo, json::write(cancel)).status, 200);

  struct Want {
    std::string id, ref, status;
    std::int64_t price, matched, average;
  } const wants[] = {{resting, "R1", "O", 1000, 0, 0}, {partly, "R2", "P", 1005, 100, 1005}, {withdrawn, "R3", "C", 995, 0, 0}};
  for (const char* target : {"/kp-order-stock/v3/list/0010001T", "/kp-order-stock/v3/list/0010001T/1",
                             "/kp-order-stock/v3/fast-order/0010001T/TLKM"}) {
    SCOPED_TRACE(target);
    const HttpsReply reply = send("GET", target, demo);
    ASSERT_EQ(reply.status, 200) << reply.body;
    auto value = json::parse(reply.body);
    ASSERT_TRUE(value && value->is_object()) << reply.body;
    const auto& rows = value->as_object().at("releaseDirectInfo").as_array();
    ASSERT_EQ(rows.size(), std::size(wants)) << reply.body;
    EXPECT_EQ(value->as_object().at("data").as_array().size(), rows.size());
    for (const Want& w : wants) {
      SCOPED_TRACE(w.id);
      auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return text(r.as_object().at("ordId")) == w.id; });
      ASSERT_NE(row, rows.end());
      const auto& o = row->as_object();
      EXPECT_EQ(text(o.at("clOrdreff")), w.ref);
      EXPECT_EQ(text(o.at("ostatus")), w.status);
      EXPECT_EQ(text(o.at("stockcode")), "TLKM");
      EXPECT_EQ(text(o.at("buySell")), "B");
      EXPECT_EQ(o.at("ordPrice").as_int64(), w.price);
      EXPECT_EQ(o.at("ordQty").as_int64(), 300);
      EXPECT_EQ(o.at("matchQty").as_int64(), w.matched);
      EXPECT_EQ(o.at("avgPrice").as_int64(), w.average);
      EXPECT_EQ(o.at("lotsize").as_int64(), 100);
      EXPECT_GT(o.at("relTime").as_int64(), 0);
    }
  }
}

// Page numbers of the paged lists, from the path or the query: a number below 1 is the first page,
// one past the end an empty page, and one whose first row no index can count a refusal.
TEST_F(SandboxRoutes, ListPagesRefuseNumbersBeyondCounting) {
  const std::vector<std::string> demo = {
      bearer(app_token()),
      "accessToken: " + broker_->state().issue_user_tokens(*broker_->state().find_user("demo"), Clock::now()).access_token};
  const std::string list = "/kp-order-stock/v3/list/0010001T/";
  const std::string period = "/kp-order-stock/v3/list/tradebyperiod/0010001T?dateFrom=&dateTo=";
  const std::string history = "/kp-order-stock/v3/list/tradebyhistory/0010001T?dateFrom=&dateTo=&stockCode=BBCA";
  struct Case {
    std::string target;
    long status;
  } cases[] = {
      {list + "1", 200},
      {list + "0", 200},
      {list + "-9223372036854775808", 200},
      {list + "461168601842738791", 200},  // the last page of 20 whose first row can be counted
      {list + "461168601842738792", 400},
      {list + "9223372036854775807", 400},
      {list + "9223372036854775808", 400},
      {list + "two", 400},
      {period + "&limit=20&page=9223372036854775807", 400},
      {period + "&limit=9223372036854775807&page=2", 200},
      {period + "&limit=9223372036854775807&page=3", 400},
      {period + "&limit=-5&page=9223372036854775807", 400},
      {history + "&page=9223372036854775807", 400},
      {history + "&page=1", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const HttpsReply reply = send("GET", c.target, demo);
    ASSERT_TRUE(reply.transferred) << reply.error;
    EXPECT_EQ(reply.status, c.status) << reply.body;
    auto value = json::parse(reply.body);
    ASSERT_TRUE(value && value->is_object()) << reply.body;
    if (c.status == 200) {
      EXPECT_TRUE(value->as_object().at("data").is_array()) << reply.body;
    } else {
      EXPECT_NE(text(value->as_object().at("message")).find("page number"), std::string::npos) << reply.body;
    }
  }
}

}  // namespace
