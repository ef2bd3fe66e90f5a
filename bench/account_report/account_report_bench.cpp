// The download command's answer to a report of one 5 MB document, as the request path hands it the
// answer text: decoded as the record and written again for the page. Reported per call: the time,
// and the heap held at the peak beyond the answer text itself, in MB and as a multiple of the
// document (1.0 would be one copy of it).
#include "allocation_counter.h"
#include "benchmark_main.h"
#include "features/account/endpoints.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

using namespace kovraplus;

constexpr std::size_t DOCUMENT = 5 * 1024 * 1024;

const std::string& answer_text() {
  static const std::string text = [] {
    std::string doc(DOCUMENT, 'A');
    // base64's own alphabet, so the reader sees what a real document gives it
    for (std::size_t i = 0; i < doc.size(); ++i) doc[i] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[(i * 7919) % 64];
    return std::string(R"({"status":1,"message":"OK","length":1,"data":{"userId":"demo","status":1,"remarks":"available",)"
                       R"("docData":[{"fileName":"statement-0010001T.pdf","fileSize":3932160,"docType":1,"docData":")") +
           doc + R"("}],"linkUrl":null}})";
  }();
  return text;
}

void BM_download_report_answer(benchmark::State& state) {
  const std::string& text = answer_text();
  std::size_t worst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string given = text;
    const std::size_t before = bench::restart_peak();
    state.ResumeTiming();
    command::Answer answer = account::GET_REPORT_DOWNLOAD.answer(std::move(given));
    benchmark::DoNotOptimize(answer);
    state.PauseTiming();
    if (!answer.ok) state.SkipWithError("the report did not decode");
    worst = std::max(worst, bench::peak_bytes() - before);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["peak_MB"] = static_cast<double>(worst) / (1024.0 * 1024.0);
  state.counters["peak_per_document"] = static_cast<double>(worst) / static_cast<double>(DOCUMENT);
}
BENCHMARK(BM_download_report_answer)->Unit(benchmark::kMillisecond);

}  // namespace

KOVRAPLUS_BENCHMARK_MAIN()
