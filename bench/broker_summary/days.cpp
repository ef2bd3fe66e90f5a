// Writes the broker summary answer of the sandbox market's busiest stock over 20 trading days
// (seeded): each trade's buying and selling broker summed per broker, as the sandbox's summary
// sums one day, gross ("summary"), all investors and boards, biggest value first.
//
//   bench_broker_summary_days > answer.json
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "features/brokers/records.h"
#include "json/json.h"
#include "market/session_clock.h"
#include "market/simulator.h"

namespace {

using namespace kovraplus;
namespace market = sandbox::market;

// One seeded market is stepped through all the days, and each trade is added to its stock's broker
// map and to that stock's running totals. The totals and the maps share the stock index, so the
// index with the largest value also selects the brokers to write. Only that stock is turned into
// an answer and encoded. The JSON goes to stdout and the one-line count to stderr, so a redirected
// file holds nothing but the answer.
constexpr int DAYS = 20;
constexpr std::int64_t STEP_SECONDS = 5;

struct Side {
  std::int64_t lots = 0, value = 0, freq = 0;
};
struct Broker {
  Side buy, sell;
};

}  // namespace

int main() {
  market::Market m(market::built_in_listings());
  market::Rng rng(20260105);
  const std::size_t count = m.stocks().size();
  std::vector<std::map<std::string, Broker>> by_stock(count);
  std::vector<std::int64_t> value(count, 0), lots(count, 0);
  for (int day = 0; day < DAYS; ++day) {
    // From 8 * 3600 up to but not including 17 * 3600: 32,400 seconds in steps of 5 make 6,480
    // steps a day.
    for (std::int64_t s = 8 * 3600; s < 17 * 3600; s += STEP_SECONDS) {
      const market::Tick tick = m.step({.day = day, .seconds = s}, rng);
      for (const market::Trade& t : tick.trades) {
        const std::int64_t v = t.price * t.lot * m.stocks()[t.stock].listing.lot_size;
        auto& brokers = by_stock[t.stock];
        // Indexing the map creates a zeroed entry at a broker's first trade. A broker on both ends
        // of a trade gets it on both sides of one entry.
        Broker& b = brokers[t.buyer];
        b.buy = {b.buy.lots + t.lot, b.buy.value + v, b.buy.freq + 1};
        Broker& sl = brokers[t.seller];
        sl.sell = {sl.sell.lots + t.lot, sl.sell.value + v, sl.sell.freq + 1};
        value[t.stock] += v;
        lots[t.stock] += t.lot;
      }
    }
  }
  // max_element returns the first of equal values, so on a tie the lower index wins.
  const auto busiest = static_cast<std::size_t>(std::max_element(value.begin(), value.end()) - value.begin());
  const std::int64_t lot_size = m.stocks()[busiest].listing.lot_size;
  // Average price per share: 3 lots of 100 shares worth 30,000 give 100. A side without lots gives
  // 0 rather than a division by zero.
  auto avg = [&](const Side& s) { return s.lots ? static_cast<double>(s.value) / static_cast<double>(s.lots * lot_size) : 0.0; };
  brokers::BrokerSummaryData data{.totalValue = static_cast<double>(value[busiest]),
                                  .foreignValue = 0,
                                  .totalLot = lots[busiest],
                                  .average = lots[busiest] ? static_cast<double>(value[busiest]) / static_cast<double>(lots[busiest] * lot_size) : 0.0,
                                  .buyer = {},
                                  .seller = {}};
  for (const auto& [code, b] : by_stock[busiest]) {
    if (b.buy.lots) data.buyer.push_back({code, b.buy.lots, b.buy.value, avg(b.buy), b.buy.freq});
    if (b.sell.lots) data.seller.push_back({code, b.sell.lots, b.sell.value, avg(b.sell), b.sell.freq});
  }
  auto by_value = [](const auto& a, const auto& b) { return a.value > b.value; };
  std::sort(data.buyer.begin(), data.buyer.end(), by_value);
  std::sort(data.seller.begin(), data.seller.end(), by_value);
  brokers::BrokerSummaryResponse answer;
  answer.status = 200;
  answer.message = "Success";
  answer.buyerLength = static_cast<std::int64_t>(data.buyer.size());
  answer.sellerLength = static_cast<std::int64_t>(data.seller.size());
  std::fprintf(stderr, "%s over %d days: %zu buyers, %zu sellers\n", m.stocks()[busiest].listing.code.c_str(), DAYS,
               data.buyer.size(), data.seller.size());
  // Moved only now, because the lengths and the stderr line above still read data.
  answer.data = std::move(data);
  const std::string text = json::encode(answer);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
