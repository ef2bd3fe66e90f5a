// Counts heap allocations, and the heap bytes they hold, in a benchmark binary that links
// kovraplus_bench_allocations, which replaces the global operator new for the whole binary.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>

namespace kovraplus::bench {

std::size_t allocations();
// The heap held through operator new now; the highest it stood since restart_peak(), which
// starts the mark at what is held now and returns that.
std::size_t live_bytes();
std::size_t restart_peak();
std::size_t peak_bytes();

// Sets the "allocs_per_call" counter: allocations since `before`, per iteration.
inline void report_allocations(benchmark::State& state, std::size_t before) {
  state.counters["allocs_per_call"] =
      benchmark::Counter(static_cast<double>(allocations() - before), benchmark::Counter::kAvgIterations);
}

}  // namespace kovraplus::bench
