// bench_stream_forwarding: one local nats-server; a libnats publisher sends 128-byte messages at a
// fixed rate (the argument, messages per second) to a subject that the program's market-data
// connection forwards with the raw-payload handler. The main thread runs the headless
// application's main queue as the window's loop would and reads the scripts delivered to the
// window. Reports events per second received, batches (scripts) per second, and the
// publish-to-script delay (p50, p99, max) overall, over the last tenth of the run, which grows
// when the page falls behind, and p50 and p99 by tenth of the run. bench_stream_forwarding_window measures the same path into a real
// WebKitGTK page.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "benchmark_main.h"
#include "forwarding_harness.h"
#include "framework/app.h"
#include "framework/headless/headless_backend.h"
#include "runtime/main_thread.h"

namespace {

using namespace kovraplus;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

void BM_PublishToPageEvent(benchmark::State& st) {
  const auto rate = static_cast<std::size_t>(st.range(0));
  const std::size_t messages = rate * 5;  // five seconds of traffic
  test::NatsServer server;

  framework::Context context;
  context.package = {"Kovra Plus", "1.12.0", "kovraplus"};
  context.identifier = "id.quendral.kovra";
  framework::Builder builder;
  auto owned = std::make_unique<framework::headless::HeadlessBackend>();
  auto* backend = owned.get();
  auto built = builder.build(std::move(context), std::move(owned));
  if (!built) {
    st.SkipWithError(built.error().message.c_str());
    return;
  }
  framework::App app = *built;
  runtime::set_main_dispatcher([backend](std::function<void()> fn) { backend->post_to_main(std::move(fn)); });
  bench::prepare_forwarding(server, app);
  auto window_made = app.create_window(framework::WindowConfig{.label = "main"});
  if (!window_made) {
    st.SkipWithError("no window");
    return;
  }
  auto window = std::static_pointer_cast<framework::headless::HeadlessWindow>(*window_made);
  if (auto started = bench::start_forwarding(app); !started) {
    st.SkipWithError(started.error().message.c_str());
    return;
  }

  for (auto _ : st) {
    window->evals.clear();
    std::vector<std::int64_t> delays;
    delays.reserve(messages);
    std::vector<std::int64_t> stamps;
    std::size_t scripts = 0;
    bench::Publisher publisher(server.tcp_url(), rate, messages);
    const auto t0 = Clock::now();
    std::int64_t first = 0;
    std::int64_t last = 0;
    const auto bound = t0 + std::chrono::seconds(messages / rate + 15);
    while (delays.size() < messages && Clock::now() < bound) {
      backend->pump();
      if (window->evals.empty()) {
        std::this_thread::sleep_for(50us);
        continue;
      }
      const std::int64_t t = bench::realtime_us();
      for (const auto& script : window->evals) {
        stamps.clear();
        bench::stamps_in(script, stamps);
        for (auto s : stamps) delays.push_back(t - s);
        ++scripts;
      }
      window->evals.clear();
      if (!first) first = t;
      last = t;
    }
    publisher.join();
    if (!publisher.error().empty()) st.SkipWithError(publisher.error().c_str());
    const double seconds = static_cast<double>(last - first) / 1e6;
    const auto s = bench::summarize_delays(delays);
    st.counters["received"] = static_cast<double>(s.count);
    st.counters["events_per_s"] = seconds > 0 ? static_cast<double>(s.count) / seconds : 0;
    st.counters["scripts_per_s"] = seconds > 0 ? static_cast<double>(scripts) / seconds : 0;
    st.counters["p50_us"] = s.p50_us;
    st.counters["p99_us"] = s.p99_us;
    st.counters["max_us"] = s.max_us;
    st.counters["last10pct_p99_us"] = s.tail_p99_us;
    for (std::size_t i = 0; i < s.p99_by_tenth_us.size(); ++i) {
      const std::string tenth = "tenth" + std::to_string(i + 1);
      st.counters[tenth + "_p50_us"] = s.p50_by_tenth_us[i];
      st.counters[tenth + "_p99_us"] = s.p99_by_tenth_us[i];
    }
  }
  bench::stop_forwarding(app);
  backend->pump();
  runtime::set_main_dispatcher(nullptr);
}
BENCHMARK(BM_PublishToPageEvent)
    ->Arg(10000)
    ->Arg(20000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

KOVRAPLUS_BENCHMARK_MAIN()
