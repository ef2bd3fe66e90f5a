// kovraplus_market [--nats URL] [--seed N] [--clock fast|open|real] [--rate MSGS_PER_S]
// The simulated market for running the program locally: steps the market of the sandbox stock list
// and publishes its books, trades, last prices, sessions and indices on nats-server (its TCP client
// port). Prints where it publishes, and on SIGINT, SIGTERM or SIGHUP what it published, and ends.
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <chrono>
#include <exception>
#include <random>
#include <string>
#include <string_view>

#include "market/runner.h"
#include "program_support.h"

namespace {

using kovraplus::fail;
using kovraplus::Result;
using namespace kovraplus::sandbox::market;

constexpr const char* USAGE = "usage: kovraplus_market [--nats URL] [--seed N] [--clock fast|open|real] [--rate MSGS_PER_S]";
constexpr double MAX_RATE = 1'000'000;

Result<RunnerOptions> parse_options(int argc, char** argv) {
  RunnerOptions options;
  options.seed = std::random_device{}();
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg != "--nats" && arg != "--seed" && arg != "--clock" && arg != "--rate") {
      return fail("unknown argument: " + std::string(arg));
    }
    if (i + 1 >= argc) return fail(std::string(arg) + " needs a value");
    const std::string_view value = argv[++i];
    const char* end = value.data() + value.size();
    if (arg == "--nats") {
      options.nats = value;
    } else if (arg == "--seed") {
      auto [at, ec] = std::from_chars(value.data(), end, options.seed);
      if (ec != std::errc() || at != end) return fail("--seed: not a whole number: " + std::string(value));
    } else if (arg == "--clock") {
      auto mode = parse_clock_mode(value);
      if (!mode) return fail(mode.error().message);
      options.clock = *mode;
    } else {
      auto [at, ec] = std::from_chars(value.data(), end, options.rate);
      if (ec != std::errc() || at != end || !(options.rate > 0) || options.rate > MAX_RATE) {
        return fail("--rate: not a rate above 0 and up to 1000000 messages a second: " + std::string(value));
      }
    }
  }
  return options;
}

const char* clock_name(ClockMode mode) {
  switch (mode) {
    case ClockMode::Fast: return "fast";
    case ClockMode::Open: return "open";
    case ClockMode::Real: break;
  }
  return "real";
}

int run(int argc, char** argv) {
  auto options = parse_options(argc, argv);
  if (!options) {
    std::fprintf(stderr, "kovraplus_market: %s\n%s\n", options.error().message.c_str(), USAGE);
    return 2;
  }
  // Blocked before any thread starts, so that every thread inherits the mask and sigwait sees them.
  const sigset_t signals = kovraplus::sandbox::block_signals({SIGINT, SIGTERM, SIGHUP});

  int received = 0;
  RunnerOptions runner = *options;
  // A failed publisher ends the program as a signal would.
  runner.on_failure = [](const std::string&) { kill(getpid(), SIGTERM); };
  auto market = MarketRunner::start(std::move(runner));
  if (!market) {
    std::fprintf(stderr, "kovraplus_market: %s\n", market.error().message.c_str());
    return 1;
  }
  std::printf("publishing on %s (clock %s, seed %llu, rate %g msg/s)\n", options->nats.c_str(),
              clock_name(options->clock), static_cast<unsigned long long>(options->seed), options->rate);
  std::fflush(stdout);

  sigwait(&signals, &received);
  auto stats = (*market)->stop();
  if (!stats) {
    std::fprintf(stderr, "kovraplus_market: %s\n", stats.error().message.c_str());
    return 1;
  }
  const double seconds = std::chrono::duration<double>(stats->elapsed).count();
  std::printf("published %llu messages in %llu ticks over %.1f s (%.0f msg/s)\n",
              static_cast<unsigned long long>(stats->messages), static_cast<unsigned long long>(stats->ticks), seconds,
              seconds > 0 ? static_cast<double>(stats->messages) / seconds : 0.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return kovraplus::sandbox::run_guarded("kovraplus_market", run, argc, argv);
}
