/*
 * Runs the periodic and one-time background work of a started application. Each task is a
 * coroutine on the shared runtime that works in its own loop or just once, and hops to the main
 * thread to look for the main window before it emits an event. The emitters end through their
 * cancellation token, while the online monitor takes none. The periods sit behind a mutex, because
 * they can be set from one thread while tasks read them on others.
 */
#include "app/startup_tasks.h"

#include <boost/describe/class.hpp>
#include <boost/url/parse.hpp>
#include <mutex>

#include "app/pin_lock_timer.h"
#include "command/general/commands.h"
#include "context/deployment.h"
#include "features/trading_rules/stock_master.h"
#include "json/json.h"
#include "log/log.h"
#include "platform/system_health.h"
#include "platform/tcp_probe.h"
#include "runtime/main_thread.h"
#include "runtime/runtime.h"
#include "store/app_version.h"
#include "store/stock_master.h"

namespace kovraplus::app {

struct SystemHealth {
  float cpu_usage = 0;
  std::uint64_t used_memory = 0;
  std::uint64_t total_memory = 0;
  double memory_percentage = 0;
};
BOOST_DESCRIBE_STRUCT(SystemHealth, (), (cpu_usage, used_memory, total_memory, memory_percentage))

namespace {

std::mutex periods_mutex;
TaskPeriods periods;

TaskPeriods current_periods() {
  std::lock_guard lock(periods_mutex);
  return periods;
}

// Events of these tasks go out only while the main window exists.
asio::awaitable<bool> main_window_exists(framework::App app) {
  // The lambda owns a copy of app because it runs later, on the main thread.
  auto look = [app] { return app.get_window("main") != nullptr; };
  co_return co_await runtime::run_on_main(std::move(look));
}

}  // namespace

void set_task_periods(TaskPeriods p) {
  std::lock_guard lock(periods_mutex);
  periods = p;
}

std::string system_health_payload(const std::vector<float>& cpu, std::uint64_t total, std::uint64_t available) {
  float sum = 0;
  for (float u : cpu) sum += u;
  SystemHealth h;
  h.cpu_usage = sum / static_cast<float>(cpu.size());  // NaN without processors: written as null
  h.total_memory = total;
  // Guards the unsigned subtraction: an available figure above the total would otherwise wrap to a
  // huge number.
  h.used_memory = total >= available ? total - available : 0;
  // A fraction, not a value out of 100: a total of 16 and 4 available give 12 used and 0.75. A
  // total of zero gives 0/0, which is NaN.
  h.memory_percentage = static_cast<double>(h.used_memory) / static_cast<double>(h.total_memory);
  return json::encode(h);
}

asio::awaitable<void> order_book_refresh_emitter(framework::App app, runtime::CancellationToken stop) {
  auto period = current_periods().emitter;
  // Starting at the present moment makes the first tick due immediately.
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    if (stop.is_cancelled()) co_return;
    auto now = std::chrono::steady_clock::now();
    if (next > now) {
      if (co_await runtime::sleep(next - now, stop) == runtime::SleepOutcome::Cancelled) co_return;
    }
    // With a 10 s period, a tick due at 0 whose work lasts until 25 is followed at once by those
    // due at 10 and 20; the one due at 30 then waits 5 s.
    next += period;  // fixed rate: missed ticks follow at once
    if (co_await main_window_exists(app)) app.emit("CheckLastUpdateOrderbook");
  }
}

asio::awaitable<void> system_health_emitter(framework::App app, runtime::CancellationToken stop) {
  platform::SystemInfoReader reader;
  for (;;) {
    if (stop.is_cancelled()) co_return;
    std::vector<float> cpu = reader.refresh_cpu();
    auto memory = reader.memory();
    std::string payload = system_health_payload(cpu, memory ? memory->total_bytes : 0,
                                                memory ? memory->available_bytes : 0);
    if (co_await main_window_exists(app)) app.emit("SystemHealth", std::move(payload));
    // The wait starts after the work, so a slow reading shifts later ones instead of making them
    // bunch up. The period is read anew each cycle, whereas the order book emitter reads it once.
    if (co_await runtime::sleep(current_periods().emitter, stop) == runtime::SleepOutcome::Cancelled) co_return;
  }
}

asio::awaitable<void> check_all_stock_on_start(framework::App app) {
  auto checked = co_await store::refresh_stock_master_if_stale(app, trading_rules::request_stock_init);
  if (!checked) log::get("kovraplus").info("Failed to check all stock: {}", checked.error().message);
}

asio::awaitable<void> check_app_version_on_start(framework::App app) {
  auto checked = co_await store::check_app_version(app);
  if (!checked) log::get("kovraplus").info("Failed to check new version: {}", checked.error().message);
}

// Only spawns and returns, so the tasks run side by side and a failure in one does not hold back
// the others.
asio::awaitable<void> spawn_startup_tasks(framework::App app, runtime::CancellationToken stop, bool online) {
  runtime::spawn(online_status_monitor(app, online, command::general::websocket_url(*context::deployment(app))));
  runtime::spawn(check_all_stock_on_start(app));
  runtime::spawn(check_app_version_on_start(app));
  runtime::spawn(pin_lock_timer(app, stop));
  co_return;
}

// The url is taken by value because the parsed result is a view into it and must outlive the
// suspensions below.
asio::awaitable<void> online_status_monitor(framework::App app, bool online, std::string url) {
  auto& log = log::get("kovraplus::states");
  for (;;) {
    auto parsed = boost::urls::parse_uri(url);
    if (!parsed) {
      log.error("Failed to parse WEBSOCKET_URL");
      co_return;
    }
    if (parsed->host().empty()) {
      log.error("Failed to extract host from WEBSOCKET_URL");
      co_return;
    }
    if (!parsed->has_port() || parsed->port().empty()) {
      log.error("Failed to extract port from WEBSOCKET_URL");
      co_return;
    }
    std::string host = parsed->host();
    std::string port = std::to_string(parsed->port_number());
    auto probe = [host, port] { return platform::tcp_connect_with_timeout(host, port, std::chrono::seconds(1)); };
    bool reachable = co_await runtime::spawn_blocking(std::move(probe));
    // Only the change from unreachable to reachable is announced. Further successful probes stay
    // silent, and a failed one just resets the flag so that the next success counts again.
    if (reachable && !online) {
      online = true;
      if (co_await main_window_exists(app)) app.emit("online-status");
    } else if (!reachable) {
      online = false;
    }
    TaskPeriods p = current_periods();
    // Probes more often while the server is unreachable, so that a recovery is noticed sooner.
    co_await runtime::sleep(reachable ? p.probe_reachable : p.probe_unreachable);
  }
}

}  // namespace kovraplus::app
