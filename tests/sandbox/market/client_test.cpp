// The client's own market-data path against the simulated market: its subscribe commands, its NATS
// client over WebSocket, its decoders and its events. A signed-in session subscribes to a stock's
// order book and last price and to the composite index, and sees each of them change.
#include <set>

#include "market/runner.h"
#include "stream/connection_fixture.h"
#include "stream/decode/market_updates.h"
#include "stream/decode/order_book.h"
#include "stream/decode/stock_summary.h"

namespace kovraplus::stream::testing {
namespace {

using namespace kovraplus::sandbox::market;

class MarketClientTest : public NatsConnectionTest {
 protected:
  void SetUp() override {
    NatsConnectionTest::SetUp();
    point_at(server.ws_url());
  }

  // The event name a subscribe command answered, listened to from now on.
  std::string subscribed(const std::string& command, boost::json::object args) {
    auto answer = backend->invoke_and_wait("", command, framework::InvokePayload(std::move(args)), 30s);
    auto value = answer && answer->ok ? json::parse(answer->json) : fail("refused");
    EXPECT_TRUE(value && value->is_string()) << command << ": " << (answer ? answer->json : "no answer");
    if (!value || !value->is_string()) return {};
    events.listen(*app, std::string(value->as_string()));
    return std::string(value->as_string());
  }

  // The distinct values `field` took in the events of `name`.
  std::set<std::string> distinct(const std::string& name, const char* field) {
    std::set<std::string> out;
    for (const auto& payload : events.payloads(name)) {
      auto value = json::parse(payload);
      if (!value || !value->is_object() || !value->as_object().contains(field)) continue;
      out.insert(json::write(value->as_object().at(field)));
    }
    return out;
  }
};

TEST_F(MarketClientTest, OrderBookLastPriceAndCompositeMove) {
  ASSERT_TRUE(connect());
  const std::string book = subscribed("subscribe_orderbook", {{"stockCode", "BBCA"}});
  const std::string price = subscribed("subscribe_lastprice", {{"stockCode", "BBCA"}});
  const std::string composite = subscribed("subscribe_indices", {{"indexName", "composite"}});
  settle();

  auto market = MarketRunner::start({.nats = server.tcp_url(), .seed = 7, .clock = ClockMode::Open, .rate = 2000});
  ASSERT_TRUE(market) << market.error().message;
  EXPECT_TRUE(eventually([&] {
    return distinct(book, "buyOrderBook").size() >= 3 && distinct(price, "last").size() >= 2 &&
           distinct(composite, "last").size() >= 2;
  }, 20s)) << events.payloads(book).size() << " books, " << events.payloads(price).size() << " last prices, "
           << events.payloads(composite).size() << " composite values";
  ASSERT_TRUE((*market)->stop());

  // What the page received is the client's summary of the simulated stock.
  auto summary = decode::read_order_book_event(events.payloads(book).back());
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->secCode, "BBCA");
  EXPECT_EQ(summary->boardCode, "RG");
  EXPECT_GT(summary->last, 0);
  EXPECT_GT(summary->ara, summary->arb);
}

}  // namespace
}  // namespace kovraplus::stream::testing
