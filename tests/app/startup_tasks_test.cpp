/*
 * Tests the background work begun at start-up: periodic events for the page, the watch on the
 * server's reachability and the version check. The pure calculations on system figures are tested
 * directly with made-up readings. The tasks run on the real runtime with periods cut to
 * milliseconds, while the test thread pumps the headless backend and listeners collect the events.
 * The timing checks therefore wait for several periods and ask for fewer events than could fit.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "app/startup_tasks.h"
#include "framework/headless/headless_backend.h"
#include "platform/system_health.h"
#include "runtime/main_thread.h"
#include "runtime/runtime.h"
#include "store/database.h"
#include "support/headless_app.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace kovraplus::app {
namespace {

TEST(SystemHealth, PayloadFromTheFigures) {
  constexpr std::uint64_t GIB = std::uint64_t{1} << 30;
  // The CPU figure is the mean of the cores, (10 + 20 + 30 + 40) / 4 = 25. Used memory is 8 - 6 =
  // 2 GiB, and the percentage is really a fraction, 2 / 8 = 0.25.
  EXPECT_EQ(system_health_payload({10, 20, 30, 40}, 8 * GIB, 6 * GIB),
            R"({"cpu_usage":25.0,"used_memory":2147483648,"total_memory":8589934592,"memory_percentage":0.25})");
  // With a total of 0 there is nothing to divide by, so the fraction is null. The next case does
  // the same for an empty list of cores.
  EXPECT_EQ(system_health_payload({12.5f}, 0, 0),
            R"({"cpu_usage":12.5,"used_memory":0,"total_memory":0,"memory_percentage":null})");
  EXPECT_EQ(system_health_payload({}, 4, 4), R"({"cpu_usage":null,"used_memory":0,"total_memory":4,"memory_percentage":0.0})");
}

TEST(SystemHealth, ProcReadings) {
  auto before = platform::parse_proc_stat("cpu  9 9 9 9 9 9 9 9\ncpu0 10 0 10 80 0 0 0 0\ncpu1 0 0 0 100 0 0 0 0\nintr 5\n");
  auto after = platform::parse_proc_stat("cpu  9 9 9 9 9 9 9 9\ncpu0 20 0 20 160 0 0 0 0\ncpu1 50 0 0 130 20 0 0 0\n");
  // The summary line "cpu" is skipped and only the numbered cores count, hence two entries.
  ASSERT_EQ(after.size(), 2u);
  auto usage = platform::cpu_usages(before, after);
  // Between the readings cpu0 gains 20 busy and 80 idle ticks, so 20 of 100. cpu1 gains 50 busy,
  // 30 idle and 20 iowait; counting iowait as busy would give 70.
  EXPECT_FLOAT_EQ(usage[0], 20.0f);
  EXPECT_FLOAT_EQ(usage[1], 50.0f);  // iowait counts as idle
  // Without an earlier reading there is no difference to measure, so each core reports 0.
  EXPECT_EQ(platform::cpu_usages({}, after), (std::vector<float>{0, 0}));
  auto mem = platform::parse_meminfo("MemTotal:       16 kB\nMemFree: 1 kB\nMemAvailable:   4 kB\n");
  ASSERT_TRUE(mem);
  EXPECT_EQ(mem->total_bytes, 16u * 1024);
  EXPECT_EQ(mem->available_bytes, 4u * 1024);
  // MemAvailable is required; without it the result is empty rather than a guess from the other
  // lines.
  EXPECT_FALSE(platform::parse_meminfo("MemTotal: 16 kB\n"));
}

class TasksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The periods are shared by the whole process, so TearDown has to put the defaults back for
    // later tests.
    set_task_periods({.emitter = std::chrono::milliseconds(40),
                      .probe_reachable = std::chrono::milliseconds(40),
                      .probe_unreachable = std::chrono::milliseconds(20)});
    headless.emplace(test::HeadlessAppOptions{.serve_main_thread = true});
    backend = &headless->backend();
    app.emplace(headless->app());
    for (const char* name : {"CheckLastUpdateOrderbook", "SystemHealth", "online-status"}) {
      // The events may arrive on another thread than the one that counts them, so `heard` is
      // touched only under the mutex.
      app->listen(name, [this, name](const std::string& payload) {
        std::lock_guard lock(mutex);
        heard.emplace_back(name, payload);
      });
    }
  }
  // The order matters: cancel first, then pump so that the tasks can finish while the application
  // and the members used by the listeners still exist, and only then restore the periods.
  void TearDown() override {
    stop.cancel();
    pump_for(std::chrono::milliseconds(100));
    set_task_periods({});
  }
  void open_main() {
    framework::WindowConfig config;
    config.label = "main";
    // The window is created on the backend's main thread, so the request is posted and the pump
    // after it carries it out.
    backend->post_to_main([this, config] { (void)app->create_window(config); });
    backend->pump();
  }
  // Use this instead of a plain sleep: work posted to the main thread moves on only while the
  // backend is pumped.
  void pump_for(std::chrono::milliseconds d) {
    auto end = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < end) {
      backend->pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  std::size_t count(const std::string& name) {
    std::lock_guard lock(mutex);
    std::size_t n = 0;
    for (const auto& [e, p] : heard) n += e == name;
    return n;
  }

  // Declared first so that the folders are in place before the application is built and are
  // removed after it is gone.
  kovraplus::test::AppDirs dirs;
  std::optional<test::HeadlessApp> headless;
  std::optional<framework::App> app;
  framework::headless::HeadlessBackend* backend = nullptr;
  runtime::CancellationToken stop;
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> heard;
};

TEST_F(TasksTest, EmittersSpeakOnlyWhileTheMainWindowExistsAndStopWithTheToken) {
  runtime::spawn(order_book_refresh_emitter(*app, stop));
  runtime::spawn(system_health_emitter(*app, stop));
  // 150 ms covers more than three 40 ms periods, so the silence comes from the missing window and
  // not from too short a wait.
  pump_for(std::chrono::milliseconds(150));
  EXPECT_EQ(count("CheckLastUpdateOrderbook"), 0u);
  EXPECT_EQ(count("SystemHealth"), 0u);
  open_main();
  pump_for(std::chrono::milliseconds(200));
  // About five periods fit into 200 ms. Asking for two leaves room for a slow machine.
  EXPECT_GE(count("CheckLastUpdateOrderbook"), 2u);
  EXPECT_GE(count("SystemHealth"), 2u);
  {
    std::lock_guard lock(mutex);
    for (const auto& [e, p] : heard) {
      if (e == "SystemHealth") {
        EXPECT_TRUE(p.starts_with(R"({"cpu_usage":)")) << p;
      }
      if (e == "CheckLastUpdateOrderbook") {
        EXPECT_EQ(p, "null");
      }
    }
  }
  stop.cancel();
  // One more period passes before the counts are taken, so an event already under way at the
  // cancel isn't mistaken for a later one.
  pump_for(std::chrono::milliseconds(60));
  std::size_t a = count("CheckLastUpdateOrderbook"), b = count("SystemHealth");
  pump_for(std::chrono::milliseconds(200));
  EXPECT_EQ(count("CheckLastUpdateOrderbook"), a);
  EXPECT_EQ(count("SystemHealth"), b);
}

TEST_F(TasksTest, OnlineStatusOnceWhenTheServerBecomesReachable) {
  open_main();
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  // The port was left at 0, so the system picked a free one, which has to be read back to build
  // the address.
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  std::string url = "wss://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  // Bound but not listening: refused, so unreachable.
  runtime::spawn(online_status_monitor(*app, false, url));
  pump_for(std::chrono::milliseconds(150));
  EXPECT_EQ(count("online-status"), 0u);
  // From here the kernel completes connections by itself, so nothing has to call accept. Probes 40
  // ms apart make about ten connections in 400 ms, within the backlog of 16.
  ASSERT_EQ(::listen(listener, 16), 0);
  pump_for(std::chrono::milliseconds(400));
  // Later probes succeed as well, but only the change to reachable is announced.
  EXPECT_EQ(count("online-status"), 1u);
  ::close(listener);
}

TEST_F(TasksTest, OnlineMonitorEndsOnAUrlWithoutPort) {
  // The handle shows that the task itself has ended; silence alone could also mean that it was
  // still probing.
  auto monitor = runtime::spawn_with_handle(online_status_monitor(*app, false, "wss://127.0.0.1"));
  pump_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(monitor.is_finished());
}

TEST_F(TasksTest, AFailedVersionCheckIsLogged) {
  kovraplus::test::LogCapture::install({"kovraplus"});
  kovraplus::test::LogCapture lines("kovraplus");
  // A folder where the database file should be: the database cannot be opened.
  std::filesystem::create_directories(app->dirs().app_data / store::DATABASE_FILE_NAME);
  auto check = runtime::spawn_with_handle(check_app_version_on_start(*app));
  // The wait ends as soon as the check is done and gives up after 400 rounds of 5 ms, so a check
  // that hangs fails the test instead of blocking it.
  for (int i = 0; i < 400 && !check.is_finished(); ++i) pump_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(check.is_finished());
  auto all = lines.lines();
  auto logged = std::find_if(all.begin(), all.end(), [](const std::string& l) {
    // The prefix is 29 characters long, so a longer line must also carry the reason for the
    // failure.
    return l.starts_with("Failed to check new version: ") && l.size() > 29;
  });
  EXPECT_NE(logged, all.end());
}

}  // namespace
}  // namespace kovraplus::app
