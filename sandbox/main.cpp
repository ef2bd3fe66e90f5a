// kovraplus_sandbox [--port N] [--chart-port N] [--pki-dir DIR] [--access-token-lifetime SECONDS] [--market NATS_URL]
//                   [--seed N] [--fast-day] [--state FILE] [--feature-config NAME=JSON]... [--funds N]
//                   [--fill-times FILE]
//                   [--hold-answer "METHOD /path"]...
// The stand-in gateway for running the program locally: serves the REST routes of routes/ on
// 127.0.0.1 with the deployment's test PKI (DIR/server_chain.pem and DIR/leaf.key, made by the
// build). A short access-token lifetime lets a run watch the program renew its user tokens.
// The port is the sandbox deployment's (8443, or KOVRAPLUS_SANDBOX_GATEWAY_PORT) unless --port
// names one; 0 picks a free one. Prints "listening on https://127.0.0.1:<port>" once it accepts
// connections; ends on SIGINT, SIGTERM or SIGHUP.
// The technical-chart site that the program's chart frames show listens on a port of its own, the
// deployment's chart origin's (8445, or KOVRAPLUS_SANDBOX_CHART_PORT) unless --chart-port names one
// (0: a free one; with --port 0 and no --chart-port it takes a free one too); it prints
// "chart site on https://127.0.0.1:<port>".
// With --market NATS_URL it also runs the simulated market, its clock pinned open, publishing on
// that nats-server's client port (kovraplus_market offers the other clocks and a seed); the
// brokerage's resting orders fill against its trades and the users' notices go out with its ticks.
// --seed N makes the market's ticks the same every run.
// --fast-day runs the market on a fast day instead: it stands at 10:00 until a flow moves it on
// (POST /sandbox/market-clock, routes/market_clock.cpp), then passes a set number of exchange
// seconds each tick, through the break, the second session and the pre-closing to the close.
// With --state FILE the brokerage and the features' stores are kept in that SQLite file, so a
// restart finds them again.
// --feature-config NAME=JSON serves that value as the setting NAME of the feature configuration
// (PIN_LIFE_TIME=30: the page's PIN unlock lasts 30 s); it stays in the state file.
// --funds N makes the fund catalogue N funds long (from 30 up to 5,000), for the catalogue's bench.
// --fill-times FILE appends a line "<order number> <trade number> <nanoseconds>" for each fill as the
// brokerage records it, the time read from the machine's monotonic clock (CLOCK_MONOTONIC), for the
// benches that time what follows a fill in other processes.
// --hold-answer "METHOD /path": that route does its work as ever (an order is taken and stored), but
// its answer is never sent, so that a flow sees what the program does when an answer does not come;
// it prints "answer held: METHOD /path" for each one.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <boost/url/parse.hpp>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gateway.h"
#include "https_server/server.h"
#include "brokerage/desk.h"
#include "context/deployment.h"
#include "market/runner.h"
#include "program_support.h"
#include "routes/settings.h"

namespace {

namespace fs = std::filesystem;
using kovraplus::fail;
using kovraplus::Result;

constexpr unsigned MAX_TOKEN_LIFETIME_SECS = 86400;
constexpr const char* USAGE =
    "usage: kovraplus_sandbox [--port N] [--chart-port N] [--pki-dir DIR] [--access-token-lifetime SECONDS] [--market NATS_URL] "
    "[--seed N] [--fast-day] [--state FILE] [--feature-config NAME=JSON]... [--funds N] [--fill-times FILE] [--hold-answer \"METHOD /path\"]...";

// The sandbox deployment's gateway port, which KOVRAPLUS_SANDBOX_GATEWAY_PORT moves (8443 unset).
std::uint16_t port_of(const std::string& base) {
  auto url = boost::urls::parse_uri(base);
  return url && url->has_port() ? url->port_number() : 0;
}

std::uint16_t deployed_gateway_port() {
  return port_of(kovraplus::context::built_in_deployment().prod_api_base);
}

// The sandbox deployment's chart site port, which KOVRAPLUS_SANDBOX_CHART_PORT moves (8445 unset).
std::uint16_t deployed_chart_port() {
  return port_of(kovraplus::context::built_in_deployment().chart_production_origin);
}

struct Options {
  std::uint16_t port = deployed_gateway_port();
  std::optional<std::uint16_t> chart_port;  // none given: the deployment's, or a free one with --port 0
  fs::path pki_dir = kovraplus::sandbox::built_pki_dir();
  std::string market;  // the nats-server URL of the simulated market; none: no market
  std::optional<std::chrono::seconds> access_token_lifetime;
  std::optional<fs::path> state_file;
  std::optional<fs::path> fill_times;
  std::optional<std::uint64_t> seed;
  std::vector<std::pair<std::string, std::string>> feature_config;  // name, JSON text
  std::optional<unsigned> funds;
  bool fast_day = false;
  std::vector<std::pair<std::string, std::string>> held_answers;  // method, path
};

// A whole decimal number in [low, high], nothing else.
std::optional<unsigned> parse_unsigned(std::string_view text, unsigned low, unsigned high) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  return value;
}

Result<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--fast-day") {
      options.fast_day = true;
      continue;
    }
    if (arg == "--feature-config") {
      if (i + 1 >= argc) return fail("--feature-config needs a value");
      const std::string_view value = argv[++i];
      const auto equals = value.find('=');
      if (equals == std::string_view::npos || equals == 0) return fail("--feature-config: not NAME=JSON: " + std::string(value));
      options.feature_config.emplace_back(value.substr(0, equals), value.substr(equals + 1));
      continue;
    }
    if (arg == "--hold-answer") {
      if (i + 1 >= argc) return fail("--hold-answer needs a value");
      const std::string_view value = argv[++i];
      const auto space = value.find(' ');
      if (space == std::string_view::npos || space == 0 || value.substr(space + 1).empty() || value[space + 1] != '/') {
        return fail("--hold-answer: not \"METHOD /path\": " + std::string(value));
      }
      options.held_answers.emplace_back(value.substr(0, space), value.substr(space + 1));
      continue;
    }
    if (arg == "--market" || arg == "--state" || arg == "--fill-times") {
      if (i + 1 >= argc) return fail(std::string(arg) + " needs a value");
      if (arg == "--market") options.market = argv[++i];
      else if (arg == "--state") options.state_file = fs::path(argv[++i]);
      else options.fill_times = fs::path(argv[++i]);
      continue;
    }
    if ((arg == "--port" || arg == "--chart-port" || arg == "--pki-dir" || arg == "--access-token-lifetime" || arg == "--seed" || arg == "--funds") &&
        i + 1 >= argc)
      return fail(std::string(arg) + " needs a value");
    if (arg == "--port" || arg == "--chart-port") {
      const std::string_view value = argv[++i];
      auto port = parse_unsigned(value, 0, 65535);
      if (!port) return fail(std::string(arg) + ": not a port number: " + std::string(value));
      if (arg == "--port") options.port = static_cast<std::uint16_t>(*port);
      else options.chart_port = static_cast<std::uint16_t>(*port);
    } else if (arg == "--seed") {
      const std::string_view value = argv[++i];
      std::uint64_t seed = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seed);
      if (ec != std::errc() || end != value.data() + value.size()) return fail("--seed: not a number: " + std::string(value));
      options.seed = seed;
    } else if (arg == "--funds") {
      const std::string_view value = argv[++i];
      options.funds = parse_unsigned(value, 30, 5000);
      if (!options.funds) return fail("--funds: not a number of funds from 30 to 5000: " + std::string(value));
    } else if (arg == "--pki-dir") {
      options.pki_dir = argv[++i];
    } else if (arg == "--access-token-lifetime") {
      const std::string_view value = argv[++i];
      auto seconds = parse_unsigned(value, 1, MAX_TOKEN_LIFETIME_SECS);
      if (!seconds) {
        return fail("--access-token-lifetime: not a number of seconds from 1 to " +
                    std::to_string(MAX_TOKEN_LIFETIME_SECS) + ": " + std::string(value));
      }
      options.access_token_lifetime = std::chrono::seconds(*seconds);
    } else {
      return fail("unknown argument: " + std::string(arg));
    }
  }
  return options;
}

// The simulated market when a URL is given, else none; a failing publisher ends the program.
Result<std::unique_ptr<kovraplus::sandbox::market::MarketRunner>> start_market(const std::string& url,
                                                                                std::optional<std::uint64_t> seed,
                                                                                const kovraplus::sandbox::SandboxState& state) {
  if (url.empty()) return std::unique_ptr<kovraplus::sandbox::market::MarketRunner>();
  kovraplus::sandbox::market::RunnerOptions market;
  market.nats = url;
  market.seed = seed ? *seed : std::random_device{}();
  market.clock = kovraplus::sandbox::market::ClockMode::Open;
  if (state.config().market_fast_day) market.fast_day = state.shared_fast_day();
  market.snapshot = state.shared_market();
  market.on_tick = [&desk = state.desk()](kovraplus::sandbox::market::Market& m, const kovraplus::sandbox::market::Tick& tick) {
    auto books = desk.market_tick(m, tick, kovraplus::sandbox::brokerage::trading_time(std::chrono::system_clock::now()));
    auto out = desk.take_notices();
    out.insert(out.end(), std::make_move_iterator(books.begin()), std::make_move_iterator(books.end()));
    return out;
  };
  market.on_failure = [](const std::string& error) {
    std::fprintf(stderr, "kovraplus_sandbox: market: %s\n", error.c_str());
    kill(getpid(), SIGTERM);
  };
  auto runner = kovraplus::sandbox::market::MarketRunner::start(std::move(market));
  if (!runner) return fail(runner.error().message);
  std::printf("market publishing on %s\n", url.c_str());
  std::fflush(stdout);
  return std::move(*runner);
}

using FillTimesFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Each fill's line, written as the desk records the change (under its lock, so in the fills' order).
void write_fill_times(kovraplus::sandbox::brokerage::Desk& desk, std::FILE* out) {
  desk.watch_changes([out](const kovraplus::sandbox::brokerage::Change& change) {
    if (change.fills.empty()) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long nanoseconds = static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
    for (const auto& fill : change.fills) {
      std::fprintf(out, "%s %s %lld\n", fill.order_id.c_str(), fill.trade_no.c_str(), nanoseconds);
    }
    std::fflush(out);
  });
}

int run(int argc, char** argv) {
  auto options = parse_options(argc, argv);
  if (!options) {
    std::fprintf(stderr, "kovraplus_sandbox: %s\n%s\n", options.error().message.c_str(), USAGE);
    return 2;
  }
  if (options->fast_day && options->market.empty()) {
    std::fprintf(stderr, "kovraplus_sandbox: --fast-day needs --market\n%s\n", USAGE);
    return 2;
  }
  auto identity = kovraplus::sandbox::read_server_identity(options->pki_dir);
  if (!identity) {
    std::fprintf(stderr, "kovraplus_sandbox: %s\n", identity.error().message.c_str());
    return 1;
  }

  // Opened before the gateway, so that it outlives the desk that writes to it.
  FillTimesFile fill_times(nullptr, &std::fclose);
  if (options->fill_times) {
    fill_times.reset(std::fopen(options->fill_times->c_str(), "a"));
    if (!fill_times) {
      std::fprintf(stderr, "kovraplus_sandbox: --fill-times: %s: %s\n", options->fill_times->c_str(), std::strerror(errno));
      return 1;
    }
  }

  // Blocked before the gateway's thread starts, so that it inherits the mask and sigwait sees them.
  const sigset_t signals = kovraplus::sandbox::block_signals({SIGINT, SIGTERM, SIGHUP});

  kovraplus::sandbox::GatewaySettings settings;
  settings.certificate_chain_pem = std::move(identity->certificate_chain_pem);
  settings.private_key_pem = std::move(identity->private_key_pem);
  settings.port = options->port;
  settings.chart_port = options->chart_port ? *options->chart_port : options->port == 0 ? 0 : deployed_chart_port();
  settings.config =
      kovraplus::sandbox::built_in_config(kovraplus::context::built_in_deployment());
  if (options->access_token_lifetime) settings.config.access_token_lifetime = *options->access_token_lifetime;
  settings.config.state_file = options->state_file;
  if (options->funds) settings.config.fund_catalogue_size = *options->funds;
  settings.config.market_fast_day = !options->market.empty() && options->fast_day;
  settings.config.market_pinned_open = !options->market.empty() && !options->fast_day;
  auto gateway = kovraplus::sandbox::Gateway::start(std::move(settings));
  if (!gateway) {
    std::fprintf(stderr, "kovraplus_sandbox: %s\n", gateway.error().message.c_str());
    return 1;
  }
  for (const auto& [name, config] : options->feature_config) {
    auto set = kovraplus::sandbox::set_feature_config((*gateway)->state(), name, config);
    if (!set) {
      std::fprintf(stderr, "kovraplus_sandbox: --feature-config: %s\n", set.error().message.c_str());
      (*gateway)->stop();
      return 2;
    }
  }
  if (fill_times) write_fill_times((*gateway)->state().desk(), fill_times.get());
  for (const auto& [method, path] : options->held_answers) {
    (*gateway)->server().hold_answers(method, path, [route = method + " " + path] {
      std::printf("answer held: %s\n", route.c_str());
      std::fflush(stdout);
    });
  }
  std::printf("chart site on %s\n", (*gateway)->chart_base().c_str());
  std::printf("listening on %s\n", (*gateway)->base().c_str());
  std::fflush(stdout);
  auto market = start_market(options->market, options->seed, (*gateway)->state());
  if (!market) {
    std::fprintf(stderr, "kovraplus_sandbox: --market: %s\n", market.error().message.c_str());
    (*gateway)->stop();
    return 1;
  }

  int received = 0;
  sigwait(&signals, &received);
  if (*market) (void)(*market)->stop();
  (*gateway)->stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return kovraplus::sandbox::run_guarded("kovraplus_sandbox", run, argc, argv);
}
