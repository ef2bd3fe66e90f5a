// Name lookup over the 231 command names and the reading of arguments from a parsed payload.
// Allocations are counted (bench/support); the lookup must make none.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "benchmark_main.h"
#include "command/row.h"
#include "framework/invocation.h"
#include "json/json.h"

namespace kovraplus::command {
namespace {

// Measures COMMANDS.find on known and unknown names, and read_arg on payloads that are parsed
// before the timed loop. Each benchmark reads the allocation count after its own set-up and passes
// it on after the loop, so building the names and payloads is not counted. The bodies defined here
// do no work, and no benchmark in this program dispatches a command.
bool sync_body() {
  return false;
}
asio::awaitable<bool> async_body() {
  co_return false;
}

constexpr auto TABLE = table({
#include "all_rows.inc"
});
// Built from TABLE at compile time, so no benchmark pays for constructing it.
constexpr CommandSet COMMANDS = TABLE.set();

std::vector<std::string> all_names() {
  std::vector<std::string> out;
  for (const Command& c : COMMANDS.commands()) out.emplace_back(c.name);
  return out;
}

// Every name of the list in turn, each a separate string (not the table's own storage).
void BM_find_every_name(benchmark::State& state) {
  auto names = all_names();
  std::size_t i = 0;
  auto before = bench::allocations();
  for (auto _ : state) {
    const Command* c = COMMANDS.find(names[i]);
    benchmark::DoNotOptimize(c);
    // Wrapping with a compare and reset keeps a division out of the timed loop.
    if (++i == names.size()) i = 0;
  }
  bench::report_allocations(state, before);
  state.counters["names"] = static_cast<double>(names.size());
}
BENCHMARK(BM_find_every_name);

// The loop cycles through five names of different lengths, so the reported time is a mean over
// them, not the cost of the worst one.
void BM_find_unknown_name(benchmark::State& state) {
  // The same length as many real names and a shared prefix: the worst refusal.
  std::vector<std::string> names{"get_account_cash_positiox", "get_order_list_stock_pagin_", "Login",
                                 "get_accoun", "unsubscribe_live_trade_all_compressex"};
  std::size_t i = 0;
  auto before = bench::allocations();
  for (auto _ : state) {
    const Command* c = COMMANDS.find(names[i]);
    benchmark::DoNotOptimize(c);
    if (++i == names.size()) i = 0;
  }
  bench::report_allocations(state, before);
}
BENCHMARK(BM_find_unknown_name);

// The parse result is dereferenced without a check, so text must be valid JSON.
framework::InvokePayload payload(std::string_view text) {
  return framework::InvokePayload(*json::parse(text));
}

void BM_read_text_argument(benchmark::State& state) {
  auto p = payload(
      R"({"stockCode":"BBCA","dateFrom":"2025-01-01","dateTo":"2025-02-01","page":3,"clientCode":"A1"})");
  std::string error, out;
  auto before = bench::allocations();
  for (auto _ : state) {
    bool ok = read_arg(ArgRead{p, "get_trade_list_history", "clientCode", error}, out);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(out);
  }
  bench::report_allocations(state, before);
}
BENCHMARK(BM_read_text_argument);

void BM_read_int64_argument(benchmark::State& state) {
  auto p = payload(
      R"({"stockCode":"BBCA","dateFrom":"2025-01-01","dateTo":"2025-02-01","page":3,"clientCode":"A1"})");
  std::string error;
  std::int64_t out = 0;
  auto before = bench::allocations();
  for (auto _ : state) {
    bool ok = read_arg(ArgRead{p, "get_trade_list_history", "page", error}, out);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(out);
  }
  bench::report_allocations(state, before);
}
BENCHMARK(BM_read_int64_argument);

// The widest row: fifteen optional filters, four given.
void BM_read_fifteen_optional_arguments(benchmark::State& state) {
  auto p = payload(R"({"board":"RG","changePctMin":-1.5,"limit":50,"stock":"BBCA"})");
  const char* keys[] = {"action",      "board",     "dir",        "changePctMin", "changePctMax",
                        "lastTradeNo", "limit",     "priceMin",   "priceMax",     "minLot",
                        "stock",       "buyerCode", "sellerCode", "startTime",    "endTime"};
  std::string error;
  std::optional<std::string> text;
  std::optional<double> number;
  std::optional<std::int64_t> integer;
  auto before = bench::allocations();
  for (auto _ : state) {
    // One iteration reads all fifteen keys, so the reported time is for the whole row, not for one
    // argument. Eleven of the reads look for a key that the payload lacks.
    for (int k = 0; k < 15; ++k) {
      ArgRead r{p, "get_live_trade", keys[k], error};
      // The position in keys picks the type: 3 and 4 (changePctMin, changePctMax) are doubles, 6
      // to 9 (limit, priceMin, priceMax, minLot) are integers, and the rest, lastTradeNo at 5
      // included, are read as text. With k = 3 the value -1.5 goes to number. Reordering keys
      // means changing these ranges too.
      bool ok = (k == 3 || k == 4)   ? read_arg(r, number)
                : (k >= 6 && k <= 9) ? read_arg(r, integer)
                                     : read_arg(r, text);
      benchmark::DoNotOptimize(ok);
    }
  }
  bench::report_allocations(state, before);
}
BENCHMARK(BM_read_fifteen_optional_arguments);

}  // namespace
}  // namespace kovraplus::command

KOVRAPLUS_BENCHMARK_MAIN()
