/*
 * Drives one subject from a libnats publisher through the program's market-data connection and
 * turns the delays into percentiles. prepare_forwarding must run before start_forwarding, which
 * looks up the connection state that it puts on the application. The Publisher then writes stamped
 * payloads from its own thread, and stamps_in recovers the send times from the delivered scripts.
 * The caller subtracts those from its own clock reading and passes the differences to
 * summarize_delays in arrival order.
 */
#include "forwarding_harness.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include "api/environment.h"
#include "context/deployment.h"
#include "runtime/runtime.h"
#include "store/session_cache.h"
#include "stream/connection.h"
#include "stream/feeds.h"
#include "stream/nats_state.h"
#include "stream/subscriptions.h"
#include "stream/teardown.h"
#include "libnats_client/libnats_client.h"

namespace kovraplus::bench {

using namespace std::chrono_literals;

std::int64_t realtime_us() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

std::string stamped_payload(std::uint64_t sequence) {
  std::string p = "T" + std::to_string(realtime_us()) + "|" + std::to_string(sequence) + "|";
  // The max keeps a long stamp whole: resize may only pad, never cut off the sequence number.
  p.resize(std::max(PAYLOAD_SIZE, p.size()), 'x');
  return p;
}

// A stamp counts only when a quote and T are followed by digits up to a bar, so "T1700|5|xxx"
// yields 1700, while other text starting with T is skipped. Results are appended; the caller
// clears out.
void stamps_in(const std::string& script, std::vector<std::int64_t>& out) {
  for (std::size_t at = script.find("\"T"); at != std::string::npos; at = script.find("\"T", at + 2)) {
    std::int64_t v = 0;
    std::size_t i = at + 2;
    while (i < script.size() && script[i] >= '0' && script[i] <= '9') v = v * 10 + (script[i++] - '0');
    if (i < script.size() && script[i] == '|') out.push_back(v);
  }
}

void prepare_forwarding(const test::NatsServer& server, framework::App& app) {
  context::Deployment d = context::built_in_deployment();
  d.market_data_production_base = server.ws_url();
  d.market_data_development_base = server.ws_url();
  context::install_deployment(app, d);

  app.manage(std::make_shared<stream::NatsState>());
  store::Session session;
  session.apim_token = "app";
  session.user_access_token = "user";
  session.user_refresh_token = "refresh";
  app.manage(std::make_shared<store::SessionCache>(session));
}

Result<> start_forwarding(framework::App& app) {
  auto& state = app.state<stream::NatsState>();
  if (auto c = runtime::block_on(stream::connect_nats(app)); !c) return fail(std::move(c).error());
  auto key = runtime::block_on(
      stream::subscribe_listener(app, SUBJECT, state, stream::raw_payload_handler(), std::nullopt));
  if (!key) return fail(std::move(key).error());
  // Receivers select events by EVENT, so a different key would look like a run without deliveries.
  if (*key != EVENT) return fail("the forwarding emits `" + *key + "`, not `" + EVENT + "`");
  // The client connects in the background; the subscription reaches the server with its flush.
  std::optional<stream::nats::Client> client;
  // At most 500 rounds of 10 ms, so about 5 s plus the time spent reading the state.
  for (int i = 0;
       i < 500 && !(client && client->connection_state() == stream::nats::ConnectionState::Connected); ++i) {
    std::this_thread::sleep_for(10ms);
    // Copies the client out under the lock, which is released when the coroutine ends, so the
    // sleep never holds it.
    client =
        runtime::block_on([](stream::NatsState& s) -> asio::awaitable<std::optional<stream::nats::Client>> {
          auto g = co_await s.client.lock();
          co_return *g;
        }(state));
  }
  if (!client || client->connection_state() != stream::nats::ConnectionState::Connected)
    return fail("the market-data connection did not come up");
  if (!runtime::block_on(client->flush())) return fail("the subscription did not reach the server");
  return {};
}

void stop_forwarding(framework::App& app) {
  stream::close_nats_blocking(app.state<stream::NatsState>());
}

Publisher::Publisher(std::string url, std::size_t rate, std::size_t count) {
  thread_ = std::thread([this, url = std::move(url), rate, count] {
    try {
      libnats::Client publisher(url, true);
      const auto start = std::chrono::steady_clock::now();
      const auto gap = std::chrono::nanoseconds(1'000'000'000 / std::max<std::size_t>(rate, 1));
      for (std::size_t i = 0; i < count; ++i) {
        // Each deadline counts from start, so one late send does not shift the rest; at 10000 per
        // second, message 50 is due at 5 ms. A publisher that falls behind sends without pause
        // until it catches up.
        std::this_thread::sleep_until(start + gap * static_cast<std::int64_t>(i));
        publisher.publish(SUBJECT, stamped_payload(i));
        sent_.store(i + 1);
      }
      seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      publisher.flush(30s);
    } catch (const std::exception& e) {
      error_ = e.what();
    }
    // Set after a failure too, so a caller polling finished() does not wait on a dead publisher.
    finished_ = true;
  });
}

Publisher::~Publisher() {
  join();
}

void Publisher::join() {
  if (thread_.joinable()) thread_.join();
}

namespace {

// Takes a copy because sorting must not disturb the caller's arrival order. The index rounds down:
// for ten values, 0.99 gives 8.91, hence the ninth smallest.
double percentile(std::vector<std::int64_t> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return static_cast<double>(v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))]);
}

}  // namespace

DelaySummary summarize_delays(const std::vector<std::int64_t>& delays_us) {
  DelaySummary s;
  s.count = delays_us.size();
  s.p50_us = percentile(delays_us, 0.50);
  s.p99_us = percentile(delays_us, 0.99);
  s.max_us = percentile(delays_us, 1.0);
  // Below ten delays the tail is empty and its figures are 0.
  std::vector<std::int64_t> tail(delays_us.end() - static_cast<std::ptrdiff_t>(delays_us.size() / 10),
                                 delays_us.end());
  s.tail_p50_us = percentile(tail, 0.50);
  s.tail_p99_us = percentile(tail, 0.99);
  s.tail_max_us = percentile(tail, 1.0);
  const std::size_t tenth = delays_us.size() / 10;
  for (std::size_t i = 0; tenth > 0 && i < 10; ++i) {
    auto from = delays_us.begin() + static_cast<std::ptrdiff_t>(i * tenth);
    // The last part also takes the remainder: 25 delays give nine parts of 2 and one of 7.
    auto to = i == 9 ? delays_us.end() : from + static_cast<std::ptrdiff_t>(tenth);
    const std::vector<std::int64_t> part(from, to);
    s.p50_by_tenth_us.push_back(percentile(part, 0.50));
    s.p99_by_tenth_us.push_back(percentile(part, 0.99));
  }
  return s;
}

}  // namespace kovraplus::bench
