// The core's answer to the broker summary of the busiest stock over 20 trading days (the answer
// text that bench_broker_summary_days wrote from the sandbox's market): decoded as the record and
// written again for the page. Reported per answer row (one broker of one side): time and
// allocations.
//
//   bench_broker_summary ANSWER_FILE
#include "allocation_counter.h"
#include "benchmark_main.h"
#include "features/brokers/endpoints.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace kovraplus;

std::string answer_text;
double rows = 0;

void BM_broker_summary_answer(benchmark::State& state) {
  if (rows == 0) {
    state.SkipWithError("no answer rows: give the file bench_broker_summary_days wrote");
    return;
  }
  const std::size_t before = bench::allocations();
  for (auto _ : state) {
    std::string given = answer_text;
    command::Answer answer = brokers::GET_BROKER_SUMMARY.answer(std::move(given));
    benchmark::DoNotOptimize(answer);
    if (!answer.ok) state.SkipWithError("the summary did not decode");
  }
  const double calls = static_cast<double>(state.iterations());
  state.counters["rows"] = rows;
  state.counters["ns_per_row"] = benchmark::Counter(calls * rows, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_row"] = static_cast<double>(bench::allocations() - before) / (calls * rows);
}
BENCHMARK(BM_broker_summary_answer)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && argv[1][0] != '-') {
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    answer_text = text.str();
    // Rows: the entries of both sides ("broker" once per entry).
    for (std::size_t at = answer_text.find("\"broker\""); at != std::string::npos; at = answer_text.find("\"broker\"", at + 1)) rows += 1;
    argv[1] = argv[0];
    ++argv;
    --argc;
  }
  return kovraplus::bench::run_benchmarks(argc, argv);
}
