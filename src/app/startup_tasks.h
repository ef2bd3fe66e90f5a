// The background tasks that start once the database and the session are ready: the two periodic
// emitters, the start-up tasks and the online-status monitor.
// Threads: the tasks run on the shared runtime; they reach windows through the main thread.
#pragma once

#include <chrono>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "framework/app.h"
#include "runtime/cancellation.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::app {

inline constexpr std::chrono::seconds EMITTER_PERIOD{10};

// "CheckLastUpdateOrderbook" at once and then every period (fixed rate), while window "main" exists.
asio::awaitable<void> order_book_refresh_emitter(framework::App app, runtime::CancellationToken stop);
// "SystemHealth" with the processor and memory figures at once, then a period after each cycle.
asio::awaitable<void> system_health_emitter(framework::App app, runtime::CancellationToken stop);
// Starts the online-status monitor, the stock-master check, the version check and the PIN lock
// timer, each on its own.
asio::awaitable<void> spawn_startup_tasks(framework::App app, runtime::CancellationToken stop, bool online);
asio::awaitable<void> check_all_stock_on_start(framework::App app);
// Records the package version; a failure is logged and the task ends.
asio::awaitable<void> check_app_version_on_start(framework::App app);

// Probes the market-data server's TCP port for the life of the process and sends "online-status"
// when it becomes reachable. The probe runs on the blocking pool and the waits are timers, so it
// holds no runtime worker.
asio::awaitable<void> online_status_monitor(framework::App app, bool online, std::string url);

// Tests shorten the periods.
struct TaskPeriods {
  std::chrono::milliseconds emitter{EMITTER_PERIOD};
  std::chrono::milliseconds probe_reachable{std::chrono::seconds(10)};
  std::chrono::milliseconds probe_unreachable{std::chrono::seconds(1)};
};
void set_task_periods(TaskPeriods periods);

// The system-health payload of one reading.
std::string system_health_payload(const std::vector<float>& cpu, std::uint64_t total, std::uint64_t available);

}  // namespace kovraplus::app
