/*
 * Runs the feed loop on a background thread and hands its outcome back through stop. The
 * connection is made before the thread starts, so a refused one is returned to the caller
 * directly.
 */
#include "market/runner.h"

#include <atomic>
#include <exception>
#include <thread>

#include "market/simulator.h"
#include "libnats_client/libnats_client.h"

namespace kovraplus::sandbox::market {

struct MarketRunner::State {
  RunnerOptions options;
  std::unique_ptr<libnats::Client> nats;
  Market market{built_in_listings()};
  SessionClock clock;
  Rng rng;
  std::atomic<bool> stop{false};
  std::string failure;
  FeedStats stats;
  std::thread thread;

  // options must stay the first member: clock and rng are initialised from it.
  explicit State(RunnerOptions o)
      : options(std::move(o)),
        clock(options.fast_day ? SessionClock(options.fast_day) : SessionClock(options.clock)),
        rng(options.seed) {}
};

Result<std::unique_ptr<MarketRunner>> MarketRunner::start(RunnerOptions options) {
  auto state = std::make_unique<State>(std::move(options));
  try {
    state->nats = std::make_unique<libnats::Client>(state->options.nats);
  } catch (const std::exception& e) {
    return fail(state->options.nats + ": " + e.what());
  }
  // The thread keeps this raw pointer; it stays valid because moving the unique_ptr leaves the
  // State where it is.
  State* s = state.get();
  TickHook on_tick = [s](Market& market, const Tick& tick) {
    std::vector<Message> out;
    if (s->options.on_tick) out = s->options.on_tick(market, tick);
    if (s->options.snapshot) s->options.snapshot->update(market, tick);
    return out;
  };
  s->thread = std::thread([s, on_tick = std::move(on_tick)] {
    try {
      s->stats = run_feed(s->market, s->clock, s->rng,
                          [s](const Message& m) { s->nats->publish(m.subject, m.payload); }, s->options.rate, s->stop,
                          std::chrono::milliseconds(200), on_tick);
    } catch (const std::exception& e) {
      s->failure = e.what();
      // This runs on the feed thread, so the callback must not call stop, which would join the
      // thread from within itself.
      if (s->options.on_failure) s->options.on_failure(s->failure);
    }
  });
  return std::unique_ptr<MarketRunner>(new MarketRunner(std::move(state)));
}

MarketRunner::MarketRunner(std::unique_ptr<State> state) : state_(std::move(state)) {}

MarketRunner::~MarketRunner() { (void)stop(); }

Result<FeedStats> MarketRunner::stop() {
  state_->stop = true;
  // failure and stats are plain fields the thread writes, so they are read only after the join. A
  // second call, such as the destructor's, finds nothing to join.
  if (state_->thread.joinable()) state_->thread.join();
  if (!state_->failure.empty()) return fail(state_->failure);
  return state_->stats;
}

}  // namespace kovraplus::sandbox::market
