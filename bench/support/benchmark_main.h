// The main of a Google Benchmark program (KOVRAPLUS_BENCHMARK_MAIN() in place of BENCHMARK_MAIN()):
// the library's own main ends with 0 even when a benchmark stopped on SkipWithError or none ran, so
// scripts/bench would pass a program that measured nothing. This one ends with 1 then.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace kovraplus::bench {

// The display reporter the flags ask for, noting each run that ended on an error.
class ErrorNotingReporter : public benchmark::BenchmarkReporter {
 public:
  ErrorNotingReporter() : shown_(benchmark::CreateDefaultDisplayReporter()) {}
  bool ReportContext(const Context& context) override { return shown_->ReportContext(context); }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) errors_ += run.error_occurred ? 1 : 0;
    shown_->ReportRuns(runs);
  }
  void Finalize() override { shown_->Finalize(); }
  int errors() const { return errors_; }

 private:
  std::unique_ptr<benchmark::BenchmarkReporter> shown_;
  int errors_ = 0;
};

inline int run_benchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ErrorNotingReporter reporter;
  const std::size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (ran == 0) return std::fprintf(stderr, "no benchmark ran\n"), 1;
  if (reporter.errors() > 0) return std::fprintf(stderr, "%d benchmark runs measured nothing\n", reporter.errors()), 1;
  return 0;
}

}  // namespace kovraplus::bench

#define KOVRAPLUS_BENCHMARK_MAIN() \
  int main(int argc, char** argv) { return ::kovraplus::bench::run_benchmarks(argc, argv); }
