// The trade book by price on a 10,000-item answer: 4,000 buy and 4,000 sell items over 4,000 prices,
// 1,000 pre-opening and 1,000 post-trading ones, with the blanks and line ends the server may leave.
// Reported per answer: the time (ms) and the heap allocations, reading alone and with the page's JSON.
#include "allocation_counter.h"
#include "benchmark_main.h"
#include "features/quotes/records.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace kovraplus;

std::string segment(const char* tag, int items, int first_price, int step) {
  std::string out = tag;
  for (int i = 0; i < items; ++i) {
    if (i) out += i % 50 ? "|" : " |\r\n";
    out += std::to_string(first_price + step * i) + "#" + std::to_string(100 * (1 + i % 97) + i % 3) + "#" +
           std::to_string(1 + i % 13);
  }
  return out;
}

const std::string& answer() {
  static const std::string text = segment("B:", 4000, 5000, 5) + "-" + segment("S:", 4000, 5005, 5) + "-" +
                                  segment("PRE:", 1000, 5000, 20) + "-" + segment("POST:", 1000, 24000, 5);
  return text;
}

void report(benchmark::State& state, std::size_t before) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 10000);
  bench::report_allocations(state, before);
}

void BM_trade_book_by_price(benchmark::State& state) {
  const std::string& text = answer();
  const std::size_t before = bench::allocations();
  for (auto _ : state) benchmark::DoNotOptimize(quotes::trade_book_by_price(text));
  report(state, before);
}
BENCHMARK(BM_trade_book_by_price)->Unit(benchmark::kMillisecond);

void BM_trade_book_answer(benchmark::State& state) {
  const std::string& text = answer();
  const std::size_t before = bench::allocations();
  for (auto _ : state) benchmark::DoNotOptimize(quotes::trade_book_price_answer(text));
  report(state, before);
}
BENCHMARK(BM_trade_book_answer)->Unit(benchmark::kMillisecond);

}  // namespace

KOVRAPLUS_BENCHMARK_MAIN()
