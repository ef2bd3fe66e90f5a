// The stock-summary list: made-up rows while no market runs, the running market's last tick once
// one does.
#include <map>

#include "market/snapshot.h"
#include "routes/fixture.h"

namespace {

using namespace kovraplus::sandbox::route_tests;
namespace market = kovraplus::sandbox::market;

std::map<std::string, boost::json::object> rows_by_code(const HttpsReply& reply) {
  std::map<std::string, boost::json::object> out;
  auto body = json::parse(reply.body);
  EXPECT_TRUE(body && body->is_object()) << reply.body;
  if (!body || !body->is_object()) return out;
  for (const auto& row : body->as_object().at("data").as_array()) {
    const std::string code(row.as_object().at("Stock").as_string());
    out[code.substr(0, code.find('.'))] = row.as_object();
  }
  return out;
}

TEST_F(SandboxRoutes, StockSummaryAnswersFromTheRunningMarketOnceItTicks) {
  const std::string token = bearer(app_token());
  auto ask = [&](const char* version) {
    return send("POST", std::string("/kp-equity-mi/") + version + "/marketinfo/stockSummary/list?pageSize=1000",
                {token, "content-type: application/json"}, R"({"allData":true})");
  };
  const auto made_up = rows_by_code(ask("v3"));
  EXPECT_GE(made_up.size(), 30u);

  market::Market running(market::built_in_listings());
  market::Rng rng(11);
  market::Tick tick;
  for (int i = 0; i < 400; ++i) tick = running.step({0, market::OPEN_PIN + i}, rng);
  broker_->state().market().update(running, tick);

  const auto all = rows_by_code(ask("v3"));
  const auto traded = rows_by_code(ask("v4"));
  ASSERT_EQ(all.size(), running.stocks().size());
  std::size_t untraded = 0;
  for (const market::Stock& s : running.stocks()) {
    SCOPED_TRACE(s.listing.code);
    ASSERT_TRUE(all.count(s.listing.code));
    const auto& row = all.at(s.listing.code);
    EXPECT_EQ(row.at("last").as_int64(), s.last);
    EXPECT_EQ(row.at("prev").as_int64(), s.prev);
    EXPECT_EQ(row.at("freq").as_int64(), s.freq);
    if (!s.bids.empty()) {
      EXPECT_EQ(row.at("bid").as_array().at(0).as_object().at("price").as_int64(), s.bids[0].price);
    }
    EXPECT_EQ(traded.count(s.listing.code), s.freq > 0 ? 1u : 0u);
    if (s.freq == 0) ++untraded;
  }
  EXPECT_EQ(traded.size(), all.size() - untraded);
}

}  // namespace
