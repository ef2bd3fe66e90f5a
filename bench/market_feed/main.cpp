// bench_market_feed [rate] [seconds]
// The simulated market (seeded, its clock pinned open) publishing at `rate` messages a second
// (default 10,000) for `seconds` (default 60) on one local nats-server, with a libnats subscriber
// on every subject it publishes. Reports the rate achieved, what the subscriber received, and the
// CPU the process used (the market's thread, libnats's threads and the subscriber's) as a share of
// one core.
#include <sys/resource.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "market/runner.h"
#include "libnats_client/libnats_client.h"
#include "support/nats/nats_server.h"

namespace {

using Clock = std::chrono::steady_clock;

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

template <class T>
T argument(int argc, char** argv, int index, T fallback) {
  if (argc <= index) return fallback;
  const std::string_view text = argv[index];
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !(value > 0)) {
    std::fprintf(stderr, "usage: bench_market_feed [rate] [seconds]\n");
    std::exit(2);
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kovraplus;
  const double rate = argument<double>(argc, argv, 1, 10'000);
  const int seconds = argument<int>(argc, argv, 2, 60);

  test::NatsServer server;
  std::atomic<std::uint64_t> received{0};
  libnats::Client subscriber(server.tcp_url());
  for (const char* subject : {"kovra+.>", "kovra.>"}) {
    subscriber.subscribe(subject, [&](std::string_view, std::string_view) { received.fetch_add(1, std::memory_order_relaxed); });
  }
  subscriber.flush();

  const double cpu_before = cpu_seconds();
  const auto start = Clock::now();
  auto runner = sandbox::market::MarketRunner::start(
      {.nats = server.tcp_url(), .seed = 7, .clock = sandbox::market::ClockMode::Open, .rate = rate});
  if (!runner) {
    std::fprintf(stderr, "bench_market_feed: %s\n", runner.error().message.c_str());
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  auto stats = (*runner)->stop();
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = cpu_seconds() - cpu_before;
  if (!stats) {
    std::fprintf(stderr, "bench_market_feed: %s\n", stats.error().message.c_str());
    return 1;
  }
  subscriber.flush();
  const double elapsed = std::chrono::duration<double>(stats->elapsed).count();
  std::printf("market feed: target %.0f msg/s for %d s\n", rate, seconds);
  std::printf("  published %llu messages in %llu ticks over %.2f s: %.0f msg/s (%.1f%% of the target)\n",
              static_cast<unsigned long long>(stats->messages), static_cast<unsigned long long>(stats->ticks),
              elapsed, static_cast<double>(stats->messages) / elapsed,
              100.0 * static_cast<double>(stats->messages) / elapsed / rate);
  std::printf("  subscriber received %llu\n", static_cast<unsigned long long>(received.load()));
  std::printf("  CPU of this process: %.2f s over %.2f s, %.1f%% of one core\n", cpu, wall, 100.0 * cpu / wall);
  return 0;
}
