// The time from a broker's notice leaving for the push service to the desktop showing it: the
// local push service encrypts it for the installation's registration and sends it down the
// persistent connection; the core's listener decrypts it, stores it, announces it to the page and
// hands it to the desktop's notification service (a recording one on a private session bus, the one
// the push tests use). One notice at a time, each sent once the previous one is shown; p50 and p99.
//
//   bench_push_notice [notices=200]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/commands/table.h"
#include "auth/storage_crypto.h"
#include "context/deployment.h"
#include "fake_gateway/fake_gateway.h"
#include "fake_gateway/gateway_deployment.h"
#include "features/push/listener.h"
#include "features/push/registration.h"
#include "push_service/push_service.h"
#include "round_trips.h"
#include "runtime/runtime.h"
#include "store/database.h"
#include "store/migrations.h"
#include "support/headless_app.h"
#include "support/notification_bus/notification_bus.h"
#include "support/temp_dir.h"

namespace kovraplus {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// The broker's order-filled notice, as the sandbox sends it for a fill.
std::string filled_notice(int n) {
  const std::string order = "SB" + std::to_string(100000 + n);
  return R"({"data":{"type":"ORDER","orderId":")" + order +
         R"(","stock":"TLKM","account":"0010001T"},"from":"kovraplus-sandbox","priority":"high",)"
         R"("notification":{"title":"Order Filled","body":"Buy TLKM 100 shares at 9000 is fully matched (order )" +
         order + R"x()"},"fcmMessageId":"sandbox-)x" + std::to_string(n) + R"("})";
}

int run(int notices) {
  test::AppDirs dirs;
  test::TempDir dir;
  test::NotificationBus desktop({"body"});
  if (!desktop.ready()) return std::fprintf(stderr, "no D-Bus daemon or notification service\n"), 1;
  test::SessionBusAddress bus(desktop.address());
  test::FakeGateway gateway;
  push_service::PushService service;
  test::HeadlessApp headless({.invoke_handler = command::invoke_handler,
                              .deployment = test::deployment_for_gateway(gateway.base(), dir.path()),
                              .session = test::known_session(),
                              .window = "main"});
  framework::App app = headless.app();
  auth::configure_key_store(auth::KeyStoreSettings{.fallback_file = dir.path() / "storage.key", .try_keyring = false});
  context::Deployment d = *context::deployment(app);
  d.push.endpoints = service.endpoints();
  d.push.production = service.configuration();
  d.push.development = service.configuration();
  context::install_deployment(app, std::move(d));
  {
    std::filesystem::create_directories(app.dirs().app_data);
    auto c = store::Connection::open(app.dirs().app_data / store::DATABASE_FILE_NAME,
                                     store::Connection::Mode::CreateIfMissing);
    if (!c) return std::fprintf(stderr, "%s\n", c.error().message.c_str()), 1;
    auto migrated = store::apply_migrations(*c, store::embedded_migrations());
    if (!migrated) return std::fprintf(stderr, "%s\n", migrated.error().message.c_str()), 1;
    std::vector<store::Value> row{std::string("username"), store::Value(std::string("demo"))};
    if (!c->execute("INSERT OR REPLACE INTO session (name, content) VALUES ($1, $2);", row)) return 1;
  }
  auto registration = runtime::block_on(push::register_push(app));
  if (!registration) return std::fprintf(stderr, "registration: %s\n", registration.error().message.c_str()), 1;
  push::spawn_push_listener(app);
  if (!service.wait_for_logins(1, 10s) || !service.wait_connected(1, 10s)) {
    return std::fprintf(stderr, "the listener did not connect\n"), 1;
  }
  // Waits, pumping the main thread as the window's loop would, until the desktop shows `n` notices.
  auto shown_by = [&](std::size_t n, Clock::time_point deadline) {
    while (Clock::now() < deadline) {
      headless.backend().pump();
      if (desktop.shown().size() >= n) return true;
      std::this_thread::sleep_for(100us);
    }
    return false;
  };
  std::vector<double> ms;
  const int warm = 10;
  for (int i = 0; i < warm + notices; ++i) {
    const auto t0 = Clock::now();
    if (!service.send_message(registration->fcm_token, filled_notice(i), push_service::PushEncoding::aes128gcm,
                              "0:bench%" + std::to_string(i))) {
      std::fprintf(stderr, "notice %d: the push service could not send it\n", i);
      break;
    }
    if (!shown_by(static_cast<std::size_t>(i + 1), t0 + 10s)) {
      std::fprintf(stderr, "notice %d never reached the desktop\n", i);
      break;
    }
    if (i >= warm) ms.push_back(bench::micros_since(t0) / 1000);
  }
  (void)runtime::block_on(push::stop_push_service(app));
  if (ms.empty()) return std::fprintf(stderr, "no notice measured\n"), 1;
  std::printf("order-filled notice, push service -> listener -> decrypt -> store -> desktop, %zu notices\n",
              ms.size());
  std::printf("  p50 %8.2f ms   p99 %8.2f ms   slowest %8.2f ms\n", percentile(ms, 0.5), percentile(ms, 0.99),
              *std::max_element(ms.begin(), ms.end()));
  return static_cast<int>(ms.size()) == notices ? 0 : 1;
}

}  // namespace
}  // namespace kovraplus

int main(int argc, char** argv) {
  const int notices = argc > 1 ? std::atoi(argv[1]) : 200;
  if (notices <= 0) return std::fprintf(stderr, "usage: bench_push_notice [notices]\n"), 1;
  return kovraplus::run(notices);
}
