// The order lists as the trading client's tables read them (the lists are also shown with the
// orders in orders_test.cpp): the day's lists, the market, split and advanced lists, the pages.
#include <algorithm>

#include "routes/fixture.h"
#include "routes/order_calls.h"
#include "market/snapshot.h"

namespace {

using namespace kovraplus::sandbox::route_tests;

// The market, split and advanced lists show what the order routes took: a market order with its
// mode in its id, a split order in lots with its children's progress, an advanced order with its
// condition and validity; each list for its owner only.
TEST_F(SandboxRoutes, MarketSplitAndAdvancedListsShowTheAccountsOrders) {
  // A gateway of its own: the other tests' orders of the same user stay out of its lists.
  const auto gateway = start_broker();
  const Caller vip(*gateway, "vip");
  const std::string account = "0010003T";
  mk::Tick tick;
  const mk::Market market = running_market(tick);
  gateway->state().market().update(market, tick);
  const std::int64_t lot = market.find("GOTO")->listing.lot_size;
  auto market_body = [&](const char* ref, std::int64_t type) {
    return boost::json::object{{"clOrderRef", ref}, {"buySell", "B"}, {"stockCode", "GOTO"},
                               {"ordType", type},   {"ordQty", lot},  {"clientCode", account}};
  };
  const std::string fak = text_of(at(at(vip.post("/kp-order-stock/v3/market", market_body("MK1", 3)), "data"), "orderID"));
  const std::string fok = text_of(at(at(vip.post("/kp-order-stock/v3/market", market_body("MK2", 4)), "data"), "orderID"));
  EXPECT_TRUE(fak.starts_with("MA-")) << fak;
  EXPECT_FALSE(fok.starts_with("MA-")) << fok;
  auto split_body = order_body("B", account, "BBRI", 1000, 1000, "SP1");
  split_body["split"] = "2,0,0";
  const std::string split = text_of(at(at(vip.post("/kp-order-stock/v3/split", split_body), "data"), "orderID"));
  auto dated = advanced_body("B", account, "BBCA", 4, 9000, 9100, "AD1");
  dated["timeInForce"] = "2";
  dated["validUntil"] = 1'900'000'000'000;
  const std::string advanced = text_of(at(at(vip.post("/kp-order-stock/v3/advanced", advanced_body("B", account, "ASII", 2, 99'000, 100, "AD0")), "data"), "orderID"));
  const std::string stop_loss = text_of(at(at(vip.post("/kp-order-stock/v3/advanced", dated), "data"), "orderID"));
  ASSERT_FALSE(split.empty());
  ASSERT_FALSE(stop_loss.empty());

  const auto markets = at(vip.call("GET", "/kp-order-stock/v3/list/market/" + account), "releaseDirectInfo").as_array();
  ASSERT_EQ(markets.size(), 2u) << json::write(markets);
  EXPECT_EQ(text_of(at(markets[0], "ordId")), fak);  // in the order they came in, as the day's list
  EXPECT_EQ(text_of(at(markets[1], "ordId")), fok);
  for (const auto& row : markets) {
    EXPECT_EQ(text_of(at(row, "ostatus")), "M");
    EXPECT_EQ(at(row, "ordQty").as_int64(), lot);
    EXPECT_EQ(text_of(at(row, "stockcode")), "GOTO");
  }

  const auto splits = at(vip.call("GET", "/kp-order-stock/v3/split-smart/list/" + account), "data").as_array();
  ASSERT_EQ(splits.size(), 1u) << json::write(splits);
  EXPECT_EQ(json::write(at(splits[0], "orderno")), "\"" + split + "\"");
  EXPECT_EQ(text_of(at(splits[0], "side")), "buy");
  EXPECT_EQ(text_of(at(splits[0], "status")), "1");
  EXPECT_EQ(at(splits[0], "volume").as_int64(), 10);  // lots
  EXPECT_EQ(at(splits[0], "split").as_int64(), 2);
  EXPECT_EQ(at(splits[0], "price").as_int64(), 1000);
  vip.post("/kp-order-stock/v3/split-smart/cancel", boost::json::object{{"clientCode", account}, {"orderNo", split}});
  const auto withdrawn = at(vip.call("GET", "/kp-order-stock/v3/split-smart/list/" + account), "data").as_array();
  ASSERT_EQ(withdrawn.size(), 1u);
  EXPECT_EQ(text_of(at(withdrawn[0], "status")), "4");

  const auto rows = at(vip.call("GET", "/kp-order-stock/v3/advanced/list-all/" + account), "advancedOrderInfo").as_array();
  ASSERT_EQ(rows.size(), 2u) << json::write(rows);
  struct Want {
    std::string id, side, tif, desc;
    std::int64_t valid;
  } const wants[] = {
      {advanced, "B", "1", "Buy when the last price is >= 99,000", 0},
      {stop_loss, "B", "2", "Buy when the last price is <= 9,000", 1'900'000'000'000},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(w.id);
    auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return text_of(at(r, "orderID")) == w.id; });
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(text_of(at(*row, "status")), "O");
    EXPECT_EQ(text_of(at(*row, "buySell")), w.side);
    EXPECT_EQ(text_of(at(*row, "timeInForce")), w.tif);
    EXPECT_EQ(text_of(at(*row, "advDesc")), w.desc);
    EXPECT_EQ(at(*row, "validUntil").as_int64(), w.valid);
    EXPECT_EQ(at(*row, "ordQty").as_int64(), 100);
  }

  // Another user's account is refused, and so is a caller without a user.
  const Caller demo(*gateway, "demo");
  for (const std::string list : {"/kp-order-stock/v3/list/market/", "/kp-order-stock/v3/split-smart/list/",
                                 "/kp-order-stock/v3/advanced/list-all/"}) {
    SCOPED_TRACE(list);
    EXPECT_EQ(demo.raw("GET", list + account).status, 400);
    EXPECT_EQ(send("GET", list + account, {bearer(app_token())}).status, 401);
    const auto none = json::parse(demo.raw("GET", list + "0010001T").body);
    ASSERT_TRUE(none);
    for (const char* key : {"data", "releaseDirectInfo", "advancedOrderInfo"}) {
      if (const auto* found = none->as_object().if_contains(key)) {
        EXPECT_TRUE(found->as_array().empty()) << key;
      }
    }
  }
}

// A resting buy, a partly filled one and a withdrawn one, as the day's lists give them to the client's
// tables: shares, the average price of the matched part, the client's status codes, the reference;
// and as the active list gives the two open ones: lots, the date and time as texts, the holder's name.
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
    return text_of(value->as_object().at("data").as_object().at("orderID"));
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
      auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return text_of(r.as_object().at("ordId")) == w.id; });
      ASSERT_NE(row, rows.end());
      const auto& o = row->as_object();
      EXPECT_EQ(text_of(o.at("clOrdreff")), w.ref);
      EXPECT_EQ(text_of(o.at("ostatus")), w.status);
      EXPECT_EQ(text_of(o.at("stockcode")), "TLKM");
      EXPECT_EQ(text_of(o.at("buySell")), "B");
      EXPECT_EQ(o.at("ordPrice").as_int64(), w.price);
      EXPECT_EQ(o.at("ordQty").as_int64(), 300);
      EXPECT_EQ(o.at("matchQty").as_int64(), w.matched);
      EXPECT_EQ(o.at("avgPrice").as_int64(), w.average);
      EXPECT_EQ(o.at("lotsize").as_int64(), 100);
      EXPECT_GT(o.at("relTime").as_int64(), 0);
    }
  }

  const HttpsReply reply = send("GET", "/kp-order-stock/v4/active/0010001T", demo);
  ASSERT_EQ(reply.status, 200) << reply.body;
  auto value = json::parse(reply.body);
  ASSERT_TRUE(value && value->is_object()) << reply.body;
  const auto& rows = value->as_object().at("data").as_array();
  ASSERT_EQ(rows.size(), 2u) << reply.body;  // the withdrawn one is not active
  const std::string today = kovraplus::sandbox::brokerage::date_text(kovraplus::sandbox::brokerage::trading_time(now).date);
  for (std::size_t i = 0; i < 2; ++i) {
    const Want& w = wants[i];
    SCOPED_TRACE(w.id);
    const auto& o = rows[i].as_object();
    EXPECT_EQ(text_of(o.at("id")), w.id);  // in the order they came in
    EXPECT_EQ(text_of(o.at("idx")), w.id);
    EXPECT_EQ(text_of(o.at("orderReff")), w.ref);
    EXPECT_EQ(text_of(o.at("orderStatus")), w.status);
    EXPECT_EQ(text_of(o.at("stockCode")), "TLKM");
    EXPECT_EQ(text_of(o.at("bs")), "B");
    EXPECT_EQ(text_of(o.at("board")), "RG");
    EXPECT_EQ(text_of(o.at("accname")), "Demo Investor");
    EXPECT_EQ(text_of(o.at("orderDate")), today);
    EXPECT_EQ(text_of(o.at("orderTime")).size(), 8u);
    EXPECT_EQ(text_of(o.at("orderTime"))[2], ':');
    EXPECT_EQ(o.at("price").as_int64(), w.price);
    EXPECT_EQ(o.at("volume").as_int64(), 3);
    EXPECT_EQ(o.at("volumeDone").as_int64(), w.matched / 100);
    EXPECT_EQ(o.at("orderPeriod").as_int64(), 0);
    EXPECT_TRUE(o.at("message").is_string());
    EXPECT_FALSE(o.contains("ordQty"));  // not the day list's form, whose quantities are shares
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
      EXPECT_NE(text_of(value->as_object().at("message")).find("page number"), std::string::npos) << reply.body;
    }
  }
}

}  // namespace
