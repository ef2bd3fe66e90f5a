// Counts heap allocations in a benchmark binary that links kovraplus_bench_allocations, which
// replaces the global operator new for the whole binary.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>

namespace kovraplus::bench {

std::size_t allocations();

// Sets the "allocs_per_call" counter: allocations since `before`, per iteration.
inline void report_allocations(benchmark::State& state, std::size_t before) {
  state.counters["allocs_per_call"] =
      benchmark::Counter(static_cast<double>(allocations() - before), benchmark::Counter::kAvgIterations);
}

}  // namespace kovraplus::bench
