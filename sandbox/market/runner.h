// The simulated market publishing on a nats-server from a thread of its own, for the programs that
// run it (kovraplus_market, and kovraplus_sandbox with --market). Start and stop from one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/result.h"
#include "market/feed.h"
#include "market/snapshot.h"
#include "market/session_clock.h"

namespace kovraplus::sandbox::market {

struct RunnerOptions {
  std::string nats = "nats://127.0.0.1:4222";  // the server's client (TCP) port
  std::uint64_t seed = 0;
  ClockMode clock = ClockMode::Real;
  // When set, the market's clock instead: a fast day that the sandbox's flows move on.
  std::shared_ptr<FastDay> fast_day;
  double rate = 500;  // messages a second
  // Called on the runner's thread after each tick (the broker's fills, its orders in the books); its
  // messages are published too.
  TickHook on_tick;
  // Updated after each tick, after on_tick, for the REST routes; none: not kept.
  std::shared_ptr<MarketSnapshot> snapshot;
  // Called on the runner's thread when publishing fails, with the error text; it ends then.
  std::function<void(const std::string&)> on_failure;
};

class MarketRunner {
 public:
  // Connects to the server and starts publishing; the connection's error.
  static Result<std::unique_ptr<MarketRunner>> start(RunnerOptions options);
  ~MarketRunner();
  MarketRunner(const MarketRunner&) = delete;
  MarketRunner& operator=(const MarketRunner&) = delete;

  // Ends publishing and waits for the thread; what was published, or the publishing error.
  Result<FeedStats> stop();

 private:
  struct State;
  explicit MarketRunner(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace kovraplus::sandbox::market
