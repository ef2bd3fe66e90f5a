// Timing of two ways to make the same call, for the benchmarks that set a command's round trip
// against a bare request: batches alternate so that the machine's load falls on both alike.
// Header-only: link kovraplus_bench_round_trips and include "round_trips.h".
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace kovraplus::bench {

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

inline double micros_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// A libcurl write callback that appends to the std::string given as its data.
inline std::size_t keep_body(char* data, std::size_t size, std::size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// The microseconds of each call of each way, `calls` of each in batches of `batch`; false as soon
// as one call fails.
template <class... Way>
bool time_alternating(int calls, int batch, std::vector<std::vector<double>>& out, Way&&... ways) {
  out.assign(sizeof...(Way), {});
  for (int done = 0; done < calls; done += batch) {
    std::size_t index = 0;
    bool ok = true;
    auto run = [&](auto& way) {
      for (int i = 0; ok && i < batch; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        ok = way();
        out[index].push_back(micros_since(t0));
      }
      ++index;
    };
    (run(ways), ...);
    if (!ok) return false;
  }
  return true;
}

}  // namespace kovraplus::bench
