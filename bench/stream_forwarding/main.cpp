// bench_stream_forwarding: one local nats-server; a libnats publisher sends 128-byte messages at a
// fixed rate (the argument, messages per second) to a subject that the program's market-data
// connection forwards with the raw-payload handler. The main thread runs the headless
// application's main queue as the window's loop would and reads the scripts delivered to the
// window. Reports events per second received, batches (scripts) per second, and the
// publish-to-script delay (p50, p99, max) overall and over the last tenth of the run, which grows
// when the page falls behind.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/environment.h"
#include "context/deployment.h"
#include "framework/app.h"
#include "framework/headless/headless_backend.h"
#include "runtime/main_thread.h"
#include "runtime/runtime.h"
#include "store/session_cache.h"
#include "stream/connection.h"
#include "stream/feeds.h"
#include "stream/nats_state.h"
#include "stream/subscriptions.h"
#include "stream/teardown.h"
#include "support/nats/libnats_client.h"
#include "support/nats/nats_server.h"

namespace {

using namespace kovraplus;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t PAYLOAD_SIZE = 128;
constexpr const char* SUBJECT = "bench.feed";

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// "T<ns>|" then padding: valid text, so it travels as the JSON string the page gets.
std::string stamped_payload() {
  std::string p = "T" + std::to_string(now_ns()) + "|";
  p.resize(PAYLOAD_SIZE, 'x');
  return p;
}

// Every stamp in a delivered script.
void stamps_in(const std::string& script, std::vector<std::int64_t>& out) {
  for (std::size_t at = script.find("\"T"); at != std::string::npos; at = script.find("\"T", at + 2)) {
    std::int64_t v = 0;
    std::size_t i = at + 2;
    while (i < script.size() && script[i] >= '0' && script[i] <= '9') v = v * 10 + (script[i++] - '0');
    if (i < script.size() && script[i] == '|') out.push_back(v);
  }
}

double percentile_us(std::vector<std::int64_t> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return static_cast<double>(v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))]) / 1000.0;
}

void BM_PublishToPageEvent(benchmark::State& st) {
  const auto rate = static_cast<std::size_t>(st.range(0));
  const std::size_t messages = rate * 5;  // five seconds of traffic
  test::NatsServer server;
  context::Deployment d = context::built_in_deployment();
  d.market_data_production_base = server.ws_url();
  d.market_data_development_base = server.ws_url();
  context::install_deployment(d);
  api::set_api_environment(0);

  framework::Context context;
  context.package = {"Kovra Plus", "1.12.0", "kovraplus"};
  context.identifier = "id.quendral.kovra";
  framework::Builder builder;
  builder.manage(std::make_shared<stream::NatsState>());
  auto owned = std::make_unique<framework::headless::HeadlessBackend>();
  auto* backend = owned.get();
  auto built = builder.build(std::move(context), std::move(owned));
  if (!built) {
    st.SkipWithError(built.error().message.c_str());
    return;
  }
  framework::App app = *built;
  runtime::set_main_dispatcher([backend](std::function<void()> fn) { backend->post_to_main(std::move(fn)); });
  store::Session session;
  session.apim_token = "app";
  session.user_access_token = "user";
  session.user_refresh_token = "refresh";
  app.manage(std::make_shared<store::SessionCache>(session));
  auto window_made = app.create_window(framework::WindowConfig{.label = "main"});
  if (!window_made) {
    st.SkipWithError("no window");
    return;
  }
  auto window = std::static_pointer_cast<framework::headless::HeadlessWindow>(*window_made);

  auto& state = app.state<stream::NatsState>();
  if (auto c = runtime::block_on(stream::connect_nats(app)); !c) {
    st.SkipWithError(c.error().message.c_str());
    return;
  }
  auto key = runtime::block_on(stream::subscribe_listener(app, SUBJECT, state, stream::raw_payload_handler(), std::nullopt));
  std::optional<stream::nats::Client> client;
  for (int i = 0; i < 500 && !(client && client->connection_state() == stream::nats::ConnectionState::Connected); ++i) {
    std::this_thread::sleep_for(10ms);
    client = runtime::block_on([](stream::NatsState& s) -> asio::awaitable<std::optional<stream::nats::Client>> {
      auto g = co_await s.client.lock();
      co_return *g;
    }(state));
  }
  if (!key || !client || !runtime::block_on(client->flush())) {
    st.SkipWithError("subscription not ready");
    return;
  }

  for (auto _ : st) {
    window->evals.clear();
    std::vector<std::int64_t> delays;
    delays.reserve(messages);
    std::vector<std::int64_t> stamps;
    std::size_t scripts = 0;
    std::atomic<bool> sent{false};
    std::thread publisher_thread([&] {
      test::LibnatsClient publisher(server.tcp_url(), true);
      const auto start = Clock::now();
      const auto gap = std::chrono::nanoseconds(1'000'000'000 / rate);
      for (std::size_t i = 0; i < messages; ++i) {
        std::this_thread::sleep_until(start + gap * static_cast<std::int64_t>(i));
        publisher.publish(SUBJECT, stamped_payload());
      }
      publisher.flush(30s);
      sent = true;
    });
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
      const std::int64_t t = now_ns();
      for (const auto& script : window->evals) {
        stamps.clear();
        stamps_in(script, stamps);
        for (auto s : stamps) delays.push_back(t - s);
        ++scripts;
      }
      window->evals.clear();
      if (!first) first = t;
      last = t;
    }
    publisher_thread.join();
    const double seconds = static_cast<double>(last - first) / 1e9;
    const std::size_t tail_from = delays.size() - delays.size() / 10;
    std::vector<std::int64_t> tail(delays.begin() + static_cast<std::ptrdiff_t>(tail_from), delays.end());
    st.counters["received"] = static_cast<double>(delays.size());
    st.counters["events_per_s"] = seconds > 0 ? static_cast<double>(delays.size()) / seconds : 0;
    st.counters["scripts_per_s"] = seconds > 0 ? static_cast<double>(scripts) / seconds : 0;
    st.counters["p50_us"] = percentile_us(delays, 0.50);
    st.counters["p99_us"] = percentile_us(delays, 0.99);
    st.counters["max_us"] = percentile_us(delays, 1.0);
    st.counters["last10pct_p99_us"] = percentile_us(tail, 0.99);
  }
  runtime::block_on(stream::close_nats(state));
  backend->pump();
  runtime::set_main_dispatcher(nullptr);
}
BENCHMARK(BM_PublishToPageEvent)->Arg(10000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
