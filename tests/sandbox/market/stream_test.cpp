// The simulated market on a real nats-server, in the deterministic mode (seed, clock pinned open):
// a subscriber sees a stock's order book and last price change from tick to tick, and the
// composite index move.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#include "json/json.h"
#include "market/runner.h"
#include "stream/decode/market_updates.h"
#include "stream/decode/order_book.h"
#include "libnats_client/libnats_client.h"
#include "support/nats/nats_server.h"

namespace {

using namespace std::chrono_literals;
using namespace kovraplus;
using namespace kovraplus::sandbox::market;
namespace decode = kovraplus::stream::decode;

TEST(MarketStream, SubscriberSeesBookLastPriceAndCompositeMove) {
  test::NatsServer server;
  std::mutex mutex;
  std::condition_variable changed;
  std::set<std::string> books;   // the decoded bid sides, as text
  std::set<double> last_prices;
  std::set<double> composites;
  auto seen_enough = [&] { return books.size() >= 3 && last_prices.size() >= 2 && composites.size() >= 2; };
  // After what its handlers write to: it ends first, and its end waits for the last handler.
  libnats::Client subscriber(server.tcp_url());
  subscriber.subscribe("kovra+.mi.orderbookv2.compress.bbca.rg", [&](std::string_view, std::string_view payload) {
    auto book = decode::read_order_book_data(decode::orderbook_handler(payload));
    std::lock_guard lock(mutex);
    if (book && book->buyOrderBook) books.insert(json::encode(*book->buyOrderBook));
    changed.notify_all();
  });
  subscriber.subscribe("kovra+.mi.lastprice.bbca.rg", [&](std::string_view, std::string_view payload) {
    auto price = json::from_value<decode::LastPriceData>(decode::last_price_handler(payload));
    std::lock_guard lock(mutex);
    if (price) last_prices.insert(price->last);
    changed.notify_all();
  });
  subscriber.subscribe("kovra+.mi.indices.composite", [&](std::string_view, std::string_view payload) {
    auto composite = json::from_value<decode::IndicesCompositeData>(decode::indices_composite_handler(payload));
    std::lock_guard lock(mutex);
    if (composite) composites.insert(composite->last);
    changed.notify_all();
  });
  subscriber.flush();

  auto market = MarketRunner::start({.nats = server.tcp_url(), .seed = 7, .clock = ClockMode::Open, .rate = 2000});
  ASSERT_TRUE(market) << market.error().message;
  bool enough = false;
  {
    std::unique_lock lock(mutex);
    enough = changed.wait_for(lock, 20s, seen_enough);
  }
  auto stats = (*market)->stop();
  ASSERT_TRUE(stats) << stats.error().message;
  EXPECT_GT(stats->ticks, 1u);
  EXPECT_TRUE(enough) << books.size() << " books, " << last_prices.size() << " last prices, " << composites.size()
                      << " composite values";
}

}  // namespace
