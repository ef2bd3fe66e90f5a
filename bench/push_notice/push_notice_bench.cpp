// The time from a fill in the sandbox broker to the desktop notice of it, beside the stream's own
// order update of the same fill. nats-server, the sandbox's push service and the sandbox broker with
// its market run as child processes on 127.0.0.1; the core runs in this process, signed in as demo
// through its own commands, following the account's trade stream, its push listener connected to
// the push service. Each of the market orders (one lot of TLKM, buys and sells by turns) fills at
// once; the broker writes the fill's moment on the machine's monotonic clock (--fill-times), sends
// its "Trade Done" and "Order Filled" notices through the push service (listener -> decrypt ->
// display on a recording notification service on a private session bus) and publishes the order's
// update on the account's subject, which reaches the core's event sink to the page. One order at a
// time, the next once both notices and the update of the last are in; p50 and p99 of each.
//
//   bench_push_notice [orders=200]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/commands/table.h"
#include "app/session_wiring.h"
#include "auth/refresh_loops.h"
#include "auth/storage_crypto.h"
#include "context/deployment.h"
#include "json/json.h"
#include "log/log.h"
#include "runtime/runtime.h"
#include "store/database.h"
#include "store/startup.h"
#include "stream/nats_state.h"
#include "support/headless_app.h"
#include "support/nats/nats_server.h"
#include "support/notification_bus/notification_bus.h"
#include "support/temp_dir.h"

extern char** environ;

namespace kovraplus {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* ACCOUNT = "0010001T";
constexpr const char* STOCK = "TLKM";
constexpr int WARM_ORDERS = 10;
// Each order's notices and update; far above what one takes, so only a lost one runs into it.
constexpr auto ORDER_BOUND = 15s;
// The listener connects soon after the sign-in; until then the push service refuses the notices.
constexpr auto CONNECT_BOUND = 30s;

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// One of the sandbox's programs, its output in a log file (a pipe nobody drains would stall it);
// ended with SIGTERM, and SIGKILL when it does not end within a bound.
class Service {
 public:
  Service(const std::string& program, const std::vector<std::string>& args, fs::path log) : log_(std::move(log)) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Service() { stop(); }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // The rest of the first line that starts with `head`, once written; none when the program ended
  // or the time ran out.
  std::optional<std::string> line_after(const std::string& head, std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    while (pid_ > 0 && Clock::now() < deadline) {
      std::ifstream in(log_);
      for (std::string line; std::getline(in, line);) {
        // The last line is whole only once its newline is written.
        if (line.starts_with(head) && !in.eof()) return line.substr(head.size());
      }
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }

  std::string log() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // True when it ended on SIGTERM with status 0.
  bool stop() {
    if (pid_ <= 0) return false;
    kill(pid_, SIGTERM);
    int status = 0;
    for (auto deadline = Clock::now() + 10s; Clock::now() < deadline;) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
      }
      std::this_thread::sleep_for(20ms);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return false;
  }

 private:
  fs::path log_;
  pid_t pid_ = -1;
};

std::string port_of(const std::string& url) { return url.substr(url.rfind(':') + 1); }

// The stream's updates as the event sink hands them to the page: the order each names, when.
class StreamUpdates {
 public:
  void heard(const std::string& payload) {
    const auto at = Clock::now();
    // The trade feed hands the subject's payload on as a JSON string.
    auto outer = json::parse(payload);
    if (!outer || !outer->is_string()) return;
    auto inner = json::parse(std::string(outer->as_string()));
    if (!inner || !inner->is_object()) return;
    const auto* order = inner->as_object().if_contains("order_id");
    if (!order || !order->is_string()) return;
    std::lock_guard lock(mutex_);
    first_.try_emplace(std::string(order->as_string()), at);
  }
  std::optional<Clock::time_point> first(const std::string& order) {
    std::lock_guard lock(mutex_);
    auto found = first_.find(order);
    return found == first_.end() ? std::nullopt : std::optional(found->second);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, Clock::time_point> first_;
};

// The first desktop notice of `title` that names the order, and when it reached the service.
std::optional<Clock::time_point> notice_of(test::NotificationBus& desktop, const std::string& title,
                                           const std::string& order) {
  const auto times = desktop.shown_times();
  const auto shown = desktop.shown();
  const std::string names = "(order " + order + ")";
  for (std::size_t i = 0; i < std::min(times.size(), shown.size()); ++i) {
    if (shown[i].first == title && shown[i].second.find(names) != std::string::npos) return times[i];
  }
  return std::nullopt;
}

// The first fill of each order as the broker wrote it: "<order> <trade> <monotonic nanoseconds>".
std::map<std::string, Clock::time_point> fill_times(const fs::path& file) {
  std::map<std::string, Clock::time_point> out;
  std::ifstream in(file);
  std::string order, trade;
  long long nanoseconds = 0;
  while (in >> order >> trade >> nanoseconds) {
    // steady_clock is CLOCK_MONOTONIC here, the clock the broker reads.
    out.try_emplace(order, Clock::time_point(std::chrono::nanoseconds(nanoseconds)));
  }
  return out;
}

struct Placed {
  std::string id;      // empty when refused
  std::string reason;  // the refusal
};

Placed place_market_order(test::HeadlessApp& core, int n, char side) {
  const boost::json::object args{{"clOrderRef", "BENCH" + std::to_string(n)},
                                 {"buySell", std::string(1, side)},
                                 {"stockCode", STOCK},
                                 {"ordType", 3},
                                 {"ordQty", 100},
                                 {"clientCode", ACCOUNT}};
  auto answer = core.call("post_order_market", json::write(args));
  if (!answer) return {"", "no answer"};
  if (!answer->ok) return {"", answer->json};
  auto value = json::parse(answer->json);
  const auto* object = value && value->is_object() ? &value->as_object() : nullptr;
  const auto* data = object && object->contains("data") && object->at("data").is_object() ? &object->at("data").as_object() : nullptr;
  if (!data) return {"", answer->json};
  const auto* id = data->if_contains("orderID");
  const auto* status = data->if_contains("status");
  if (id && id->is_string() && !id->as_string().empty() && status && *status == boost::json::value("M")) {
    return {std::string(id->as_string()), ""};
  }
  return {"", answer->json};
}

int run(int orders) {
  test::NotificationBus desktop({"body"});
  if (!desktop.ready()) return std::fprintf(stderr, "no D-Bus daemon or notification service\n"), 1;
  test::SessionBusAddress bus(desktop.address());
  test::TempDir dir;
  // As the program logs: to its file, not to this output.
  auto logging = log::program_settings(dir.path());
  logging.to_stdout = false;
  log::init(logging);
  std::optional<test::NatsServer> nats;
  try {
    nats.emplace();
  } catch (const std::exception& e) {
    return std::fprintf(stderr, "nats-server: %s\n", e.what()), 1;
  }

  Service push(SANDBOX_PUSH_PROGRAM_PATH, {"--https-port", "0", "--connection-port", "0"}, dir.path() / "push.log");
  const auto push_base = push.line_after("listening on ", 30s);
  const auto push_connection = push.line_after("push connection on ", 1s);
  if (!push_base || !push_connection) return std::fprintf(stderr, "the push service did not start:\n%s", push.log().c_str()), 1;
  // The broker and the core find the push service and the market data through the sandbox's ports.
  ::setenv(context::SANDBOX_PUSH_PORT_VARIABLE, port_of(*push_base).c_str(), 1);
  ::setenv(context::SANDBOX_PUSH_CONNECTION_PORT_VARIABLE, port_of(*push_connection).c_str(), 1);
  ::setenv(context::SANDBOX_MARKET_DATA_PORT_VARIABLE, std::to_string(nats->ws_port()).c_str(), 1);

  const fs::path fills = dir.path() / "fills";
  Service broker(SANDBOX_PROGRAM_PATH,
                 {"--port", "0", "--chart-port", "0", "--market", nats->tcp_url(), "--seed", "7", "--fill-times", fills.string()},
                 dir.path() / "sandbox.log");
  const auto broker_base = broker.line_after("listening on ", 60s);
  if (!broker_base || !broker.line_after("market publishing on ", 30s)) {
    return std::fprintf(stderr, "the sandbox broker did not start:\n%s", broker.log().c_str()), 1;
  }
  ::setenv(context::SANDBOX_GATEWAY_PORT_VARIABLE, port_of(*broker_base).c_str(), 1);

  test::AppDirs dirs;
  StreamUpdates updates;  // outlives the core, whose event sink hands it the updates
  test::HeadlessApp core({.invoke_handler = command::invoke_handler,
                          .configure = [](framework::Builder& b) { b.manage(std::make_shared<stream::NatsState>()); },
                          .deployment = context::built_in_deployment(),
                          .serve_main_thread = true,
                          .window = "main"});
  framework::App app = core.app();
  app::install_session_wiring(app);
  auth::configure_key_store(auth::KeyStoreSettings{.fallback_file = dirs.root() / "storage.key", .try_keyring = false});
  auto url = store::database_url(app, true);
  if (!url) return std::fprintf(stderr, "database: %s\n", url.error().message.c_str()), 1;
  if (runtime::block_on(store::init_database(app, *url, app::startup_services())) != store::DatabaseStartup::SessionReady) {
    return std::fprintf(stderr, "the database did not open\n"), 1;
  }

  auto ended = [&](int status) {
    auth::cancel_refresh_loops(app);
    (void)core.call("logout", "{}");
    const bool broker_ended = broker.stop(), push_ended = push.stop();
    if (broker_ended && push_ended) return status;
    std::fprintf(stderr, "%s did not end cleanly on SIGTERM\n", broker_ended ? "the push service" : "the sandbox broker");
    return 1;
  };
  auto login = core.call("login", R"({"username":"demo","password":"demo123"})");
  if (!login || !login->ok || login->json.find(R"("status":200)") == std::string::npos) {
    return std::fprintf(stderr, "sign-in: %s\n", login ? login->json.c_str() : "no answer"), ended(1);
  }
  auto connected = core.call("nats_connect", "{}");
  auto subscribed = core.call("subscribe_trade", std::string(R"({"currentUserId":")") + ACCOUNT + R"("})");
  auto event = subscribed && subscribed->ok ? json::parse(subscribed->json) : fail("refused");
  if (!connected || !connected->ok || !event || !event->is_string()) {
    return std::fprintf(stderr, "the trade stream: %s\n", subscribed ? subscribed->json.c_str() : "no answer"), ended(1);
  }
  app.listen(std::string(event->as_string()), [&updates](const std::string& payload) { updates.heard(payload); });

  // Pumps the main thread, as the window's loop would, until `done` or the deadline.
  auto wait_for = [&](auto done, Clock::time_point deadline) {
    while (Clock::now() < deadline) {
      core.backend().pump();
      if (done()) return true;
      std::this_thread::sleep_for(200us);
    }
    return false;
  };
  auto all_in = [&](const std::string& id) {
    return notice_of(desktop, "Trade Done", id) && notice_of(desktop, "Order Filled", id) && updates.first(id);
  };

  // Until the market's first ticks there is no book to take, and until the listener is connected
  // the notices are lost: orders go in until one's notices are shown.
  int placed = 0;
  char side = 'B';
  bool listening = false;
  for (const auto deadline = Clock::now() + CONNECT_BOUND; !listening && Clock::now() < deadline;) {
    const Placed order = place_market_order(core, placed, side);
    if (order.id.empty()) {
      std::this_thread::sleep_for(50ms);
      continue;
    }
    ++placed;
    side = side == 'B' ? 'S' : 'B';
    listening = wait_for([&] { return all_in(order.id); }, std::min(deadline, Clock::now() + 2s));
  }
  if (!listening) {
    std::fprintf(stderr, "no order's notices reached the desktop\n%s", broker.log().c_str());
    return ended(1);
  }

  std::vector<std::string> measured;
  for (int i = 0; i < WARM_ORDERS + orders; ++i) {
    const Placed order = place_market_order(core, placed++, side);
    side = side == 'B' ? 'S' : 'B';
    if (order.id.empty()) {
      std::fprintf(stderr, "order %d refused: %s\n", i, order.reason.c_str());
      return ended(1);
    }
    if (!wait_for([&] { return all_in(order.id); }, Clock::now() + ORDER_BOUND)) {
      std::fprintf(stderr, "order %s: its notices or its stream update never came\n", order.id.c_str());
      return ended(1);
    }
    if (i >= WARM_ORDERS) measured.push_back(order.id);
  }

  const auto filled = fill_times(fills);
  std::vector<double> trade_done, order_filled, stream;
  auto ms = [](Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
  };
  for (const std::string& id : measured) {
    auto fill = filled.find(id);
    if (fill == filled.end()) {
      std::fprintf(stderr, "order %s: the broker wrote no fill\n", id.c_str());
      return ended(1);
    }
    trade_done.push_back(ms(fill->second, *notice_of(desktop, "Trade Done", id)));
    order_filled.push_back(ms(fill->second, *notice_of(desktop, "Order Filled", id)));
    stream.push_back(ms(fill->second, *updates.first(id)));
  }
  double load[3] = {0, 0, 0};
  const int loads = getloadavg(load, 3);
  std::printf("from the sandbox's fill, %zu market orders of %s (load average %.2f)\n", measured.size(), STOCK,
              loads > 0 ? load[0] : -1.0);
  auto line = [](const char* what, const std::vector<double>& v) {
    std::printf("  %-50s p50 %8.2f ms   p99 %8.2f ms   slowest %8.2f ms\n", what, percentile(v, 0.5),
                percentile(v, 0.99), *std::max_element(v.begin(), v.end()));
  };
  line("desktop notice \"Trade Done\" (push -> display)", trade_done);
  line("desktop notice \"Order Filled\" (push -> display)", order_filled);
  line("stream's order update at the page's event sink", stream);
  return ended(0);
}

}  // namespace
}  // namespace kovraplus

int main(int argc, char** argv) {
  const int orders = argc > 1 ? std::atoi(argv[1]) : 200;
  if (orders <= 0) return std::fprintf(stderr, "usage: bench_push_notice [orders]\n"), 1;
  return kovraplus::run(orders);
}
