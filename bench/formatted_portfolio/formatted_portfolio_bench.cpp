// The priced portfolio of 1,000 positions against a price answer of their 1,000 codes in reverse
// order (so the first-match scan walks half the list on average). Reported per call: the time (µs)
// and the heap allocations per row, for the join and figures alone and for the whole answer from
// the price text.
#include "allocation_counter.h"
#include "benchmark_main.h"
#include "features/portfolio/priced_positions.h"
#include "features/portfolio/records.h"
#include "json/json.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace kovraplus;

// Two inputs are built once, on first use: the positions, and the price answer as JSON text. One
// benchmark times format_positions on prices decoded beforehand, the other priced_positions_answer
// straight from the text. Both fetch their inputs before reading the allocation count, so that
// only the loop's work is counted. ROWS sizes both inputs and also divides the counts in report().
constexpr int ROWS = 1000;

// Adding 1000 gives every row a distinct code of equal length, S1000 to S1999. Positions and
// prices both take their codes from here, so each position has a price.
std::string code(int i) {
  return "S" + std::to_string(1000 + i);
}

const portfolio::AllAccStockPosResponse& positions() {
  static const portfolio::AllAccStockPosResponse answer = [] {
    portfolio::AllAccStockPosResponse a;
    a.status = boost::json::string("00");
    for (int i = 0; i < ROWS; ++i) {
      portfolio::AllAccStockPos r;
      r.accno = boost::json::string("0010001T");
      r.stockcode = boost::json::string(code(i));
      r.reffprice = 1000 + i;
      r.avgprice = 995.5 + i;
      // On hand runs from 100 to 5,000 in a cycle of 50 rows, and the available amount is 100
      // less: row 0 has 100 and 0, row 49 has 5,000 and 4,900.
      r.stockonhand = 100 * (1 + i % 50);
      r.rstockAvail = 100 * (i % 50);
      a.accstockpos.push_back(std::move(r));
    }
    return a;
  }();
  return answer;
}

const std::string& price_text() {
  static const std::string text = [] {
    portfolio::LatestStockPriceResponse p{.status = 0, .remarks = "ok", .sendingTime = 1.5, .curMsgInfo = {}};
    p.curMsgInfo.emplace();
    // Counting down puts S1999 first, so the price of row i is entry 999 - i: row 0 matches the
    // last entry and row 999 the first.
    for (int i = ROWS - 1; i >= 0; --i) {
      p.curMsgInfo->push_back({.tradeSummary = nullptr,
                               .obSummary = std::nullopt,
                               .inSummary = std::nullopt,
                               .dataType = "LP",
                               .latestPrice = portfolio::WatchlistLatestPriceApiResponse{
                                   .boardCode = "RG", .secCode = code(i), .last = 1010.0 + i, .change = 10, .changePct = 1, .prev = 1000.0 + i}});
    }
    return json::encode(p);
  }();
  return text;
}

// Call it after the loop, when the iteration count is final. The difference is divided by ROWS
// here and by the iterations through kAvgIterations: 40,000 allocations over 10 iterations make 4
// per row.
void report(benchmark::State& state, std::size_t before) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * ROWS);
  state.counters["allocs_per_row"] = benchmark::Counter(static_cast<double>(bench::allocations() - before) / ROWS,
                                                        benchmark::Counter::kAvgIterations);
}

void BM_join_and_figures(benchmark::State& state) {
  const auto& rows = positions();
  const auto prices = json::decode<portfolio::LatestStockPriceResponse>(price_text());
  if (!prices) {
    state.SkipWithError("the price answer does not read");
    return;
  }
  const std::size_t before = bench::allocations();
  for (auto _ : state) benchmark::DoNotOptimize(portfolio::format_positions(rows, *prices));
  report(state, before);
}
BENCHMARK(BM_join_and_figures)->Unit(benchmark::kMicrosecond);

void BM_answer_from_price_text(benchmark::State& state) {
  const auto& rows = positions();
  const std::string& text = price_text();
  const std::size_t before = bench::allocations();
  for (auto _ : state) benchmark::DoNotOptimize(portfolio::priced_positions_answer(rows, text));
  report(state, before);
}
BENCHMARK(BM_answer_from_price_text)->Unit(benchmark::kMicrosecond);

}  // namespace

KOVRAPLUS_BENCHMARK_MAIN()
