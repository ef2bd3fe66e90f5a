// The market capitalisation: listed shares times the previous close, for the stocks the market
// lists, as the client's records read it.
#include "api/stock_summary_records.h"
#include "market/snapshot.h"
#include "routes/fixture.h"

namespace {

using namespace kovraplus::sandbox::route_tests;
namespace market = kovraplus::sandbox::market;

TEST_F(SandboxRoutes, MarketCapIsListedSharesTimesThePreviousClose) {
  const std::string token = bearer(app_token());
  market::Market running(market::built_in_listings());
  const market::Stock& a = running.stocks().at(0);
  const market::Stock& b = running.stocks().at(1);
  auto ask = [&](const std::string& codes, const char* query = "?x=1") {
    return send("POST", std::string("/kp-stock-util/v1/marketcap") + query, {token, "content-type: application/json"},
                R"({"ops":"query","listdata":)" + codes + "}");
  };
  for (int round = 0; round < 2; ++round) {
    // Before the market runs, the market as it opens; then its last tick.
    const std::string codes = "[\"" + b.listing.code + "\",\"ZZZZ9\",\"" + a.listing.code + "\"]";
    const HttpsReply reply = ask(codes);
    ASSERT_EQ(reply.status, 200) << reply.body;
    auto answer = json::decode<kovraplus::api::MarketCapResponse>(reply.body);
    ASSERT_TRUE(answer) << reply.body;
    ASSERT_EQ(answer->data.size(), 2u);  // the unknown code is left out, the order kept
    EXPECT_EQ(answer->numofstocks, 2);
    EXPECT_EQ(answer->data[0].stock, b.listing.code);
    EXPECT_EQ(answer->data[1].stock, a.listing.code);
    EXPECT_DOUBLE_EQ(answer->data[1].marketcap, static_cast<double>(a.shares) * static_cast<double>(a.prev));
    EXPECT_DOUBLE_EQ(answer->data[1].prevprice, static_cast<double>(a.prev));
    market::Rng rng(3);
    market::Tick tick;
    for (int i = 0; i < 300; ++i) tick = running.step({0, market::OPEN_PIN + i}, rng);
    broker_->state().market().update(running, tick);
  }
  EXPECT_EQ(json::decode<kovraplus::api::MarketCapResponse>(ask("[]").body)->data.size(), 0u);
  EXPECT_EQ(ask("[]", "").status, 400);
  EXPECT_EQ(ask("null").status, 400);
  EXPECT_EQ(send("POST", "/kp-stock-util/v1/marketcap?x=1", {}, R"({"ops":"query","listdata":[]})").status, 401);
  // The other broker-activity routes are not served.
  EXPECT_EQ(send("GET", "/kp-broker-summary/v1/master-list", {token}).status, 501);
}

}  // namespace
