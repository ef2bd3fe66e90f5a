// What both forwarding benchmarks share: a local nats-server feeding the program's market-data
// connection, one subject forwarded with the raw-payload handler, a libnats publisher at a fixed
// rate whose payloads carry their send time and sequence number, and the delay summary.
// Main thread unless a function says otherwise.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "common/result.h"
#include "framework/app.h"
#include "support/nats/nats_server.h"

namespace kovraplus::bench {

inline constexpr std::size_t PAYLOAD_SIZE = 128;
inline constexpr const char* SUBJECT = "bench.feed";
// The event the forwarding emits for SUBJECT (its listener key).
inline constexpr const char* EVENT = "bench-feed";

// CLOCK_REALTIME in microseconds: the clock a page reads as performance.timeOrigin + performance.now().
std::int64_t realtime_us();

// "T<send time, µs>|<sequence>|" padded to PAYLOAD_SIZE: valid text, so it reaches the page as the
// JSON string of the raw-payload handler.
std::string stamped_payload(std::uint64_t sequence);

// Every send time stamped into a delivered script, in order.
void stamps_in(const std::string& script, std::vector<std::int64_t>& out);

// Points the deployment's market-data bases at the server and manages what the forwarding needs
// (the connection state and a signed-in session) on the application.
void prepare_forwarding(const test::NatsServer& server, framework::App& app);

// Connects, subscribes SUBJECT with the raw-payload handler and waits (bounded) until the
// subscription has reached the server. Blocks the calling thread; it needs no main-loop turn.
Result<> start_forwarding(framework::App& app);
// Closes the market-data connection for good.
void stop_forwarding(framework::App& app);

// Publishes `count` stamped messages to SUBJECT at `rate` per second from a thread of its own,
// each written at once (no client-side batching), then flushes.
class Publisher {
 public:
  Publisher(std::string url, std::size_t rate, std::size_t count);
  ~Publisher();
  Publisher(const Publisher&) = delete;
  Publisher& operator=(const Publisher&) = delete;

  // Any thread.
  bool finished() const { return finished_.load(); }
  void join();
  // After join(): messages handed to the server, the time from the first to the last, and the
  // error that stopped the thread if any.
  std::size_t sent() const { return sent_.load(); }
  double seconds() const { return seconds_; }
  const std::string& error() const { return error_; }

 private:
  std::atomic<std::size_t> sent_{0};
  double seconds_ = 0;
  std::atomic<bool> finished_{false};
  std::string error_;
  std::thread thread_;
};

// Delays in arrival order, microseconds. The tail is the last tenth of the arrivals: a delay that
// grows there means the receiver fell behind.
struct DelaySummary {
  std::size_t count = 0;
  double p50_us = 0, p99_us = 0, max_us = 0;
  double tail_p50_us = 0, tail_p99_us = 0, tail_max_us = 0;
  // The trend across the run, tenth by tenth of the arrivals.
  std::vector<double> p50_by_tenth_us;
  std::vector<double> p99_by_tenth_us;
};
DelaySummary summarize_delays(const std::vector<std::int64_t>& delays_us);

}  // namespace kovraplus::bench
