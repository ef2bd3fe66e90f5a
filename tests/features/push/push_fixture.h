// The push feature's tests: a headless application whose deployment points at a local push service
// of the test's own, a migrated database file, the storage key in a file of the test's directory,
// and the events the page would receive.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "api/environment.h"
#include "auth/storage_crypto.h"
#include "context/deployment.h"
#include "features/push/commands.h"
#include "push_service/push_service.h"
#include "store/database.h"
#include "store/migrations.h"
#include "support/feature_test.h"
#include "support/log_capture.h"

namespace kovraplus::push::testing {

using namespace std::chrono_literals;
// The longest that pump_until waits by default; a condition that holds sooner ends the wait at
// once.
inline constexpr auto WAIT = 10s;

// An event as its listener got it, with the payload kept as raw text. Equality compares both
// members, so a different spelling of the same JSON counts as different.
struct PageEvent {
  std::string name;
  std::string payload;
  friend bool operator==(const PageEvent&, const PageEvent&) = default;
};
inline std::ostream& operator<<(std::ostream& out, const PageEvent& e) { return out << e.name << " " << e.payload; }

class PushFeatureTest : public kovraplus::test::FeatureTest<&commands> {
 protected:
  // Before the application: its data directory is this test's own.
  kovraplus::test::AppDirs dirs;

  // The order matters: the base creates the application that the later steps use, the key store is
  // set before anything is sealed, and the migrations create the table that the last step writes
  // to.
  void SetUp() override {
    kovraplus::test::LogCapture::install({"kovraplus::firestore_sync", "kovraplus::push",
                                          "kovraplus::command::authentication"});
    FeatureTest::SetUp();
    // The cache is not a member of the fixture, so a key left by an earlier test in the same
    // process would be used in place of this test's file.
    auth::reset_key_cache_for_testing();
    auth::configure_key_store(auth::KeyStoreSettings{.fallback_file = dir.path() / "storage.key", .try_keyring = false});
    // Works on a copy and changes only the push part before installing it again. Production and
    // development get the same configuration from one service, so its counters add up over both
    // environments.
    context::Deployment d = *context::deployment(*app);
    d.push.endpoints = service.endpoints();
    d.push.production = service.configuration();
    d.push.development = service.configuration();
    context::install_deployment(*app, std::move(d));
    // Only the events named here are recorded; for another name events_named gives 0 even if it
    // was sent.
    for (const char* name : {"NewNotification", "RefreshStockPos", "RefreshOrderList", "RefreshOrderListFast",
                             "RefreshTrustedDevice"}) {
      app->listen(name, [this, name](const std::string& payload) {
        std::lock_guard lock(mutex_);
        events_.push_back({name, payload});
        changed_.notify_all();
      });
    }
    {
      // Only this connection may create the file; later ones open an existing database by default.
      // The block closes it before set_row opens its own.
      auto c = connection(store::Connection::Mode::CreateIfMissing);
      auto migrated = store::apply_migrations(c, store::embedded_migrations());
      ASSERT_TRUE(migrated) << migrated.error().message;
    }
    set_row("username", "U1");
  }
  // Drops the key read from this test's directory so that it does not pass to the next test.
  void TearDown() override { auth::reset_key_cache_for_testing(); }

  store::Connection connection(store::Connection::Mode mode = store::Connection::Mode::Existing) {
    // SQLite creates a missing file but not a missing directory.
    std::filesystem::create_directories(app->dirs().app_data);
    auto c = store::Connection::open(app->dirs().app_data / store::DATABASE_FILE_NAME, mode);
    // Throws because GoogleTest's fatal assertions work only in functions returning void; the
    // exception still fails the test.
    if (!c) throw std::runtime_error(c.error().message);
    return std::move(*c);
  }

  // Without a content the row is written with NULL, not removed. A failed assertion here leaves
  // only this helper, and the calling test runs on.
  void set_row(const std::string& name, std::optional<std::string> content) {
    auto c = connection();
    std::vector<store::Value> row{name, content ? store::Value(*content) : store::Value(nullptr)};
    auto written = c.execute("INSERT OR REPLACE INTO session (name, content) VALUES ($1, $2);", row);
    ASSERT_TRUE(written) << written.error().message;
  }

  // The row's content: absent without a row, "<null>" for a NULL content.
  std::optional<std::string> row(const std::string& name) {
    auto c = connection();
    std::vector<store::Value> key{name};
    auto found = c.fetch_optional("SELECT content FROM session WHERE name = $1;", key);
    if (!found) throw std::runtime_error(found.error().message);
    if (!*found) return std::nullopt;
    auto content = store::read_session_content(**found);
    return content && *content ? **content : std::string("<null>");
  }

  std::vector<std::pair<std::string, std::string>> notices() {
    auto c = connection();
    auto all = c.fetch_all("SELECT title, body FROM notifications ORDER BY rowid");
    if (!all) throw std::runtime_error(all.error().message);
    std::vector<std::pair<std::string, std::string>> out;
    for (const store::Row& r : *all) out.emplace_back(*r.text("title"), *r.text("body"));
    return out;
  }

  // Pumps the main thread until `ready` holds or the wait runs out.
  bool pump_until(const std::function<bool()>& ready, std::chrono::milliseconds timeout = WAIT) {
    // Tests the condition after each pump, about every 5 ms. Past the deadline it pumps and tests
    // once more, so a timeout of zero still handles what is already waiting.
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      headless->backend().pump();
      if (ready()) return true;
      std::this_thread::sleep_for(5ms);
    }
    headless->backend().pump();
    return ready();
  }

  // Returns a copy made under the lock, so callers can walk it while listeners go on adding
  // events.
  std::vector<PageEvent> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::size_t events_named(const std::string& name) {
    std::size_t n = 0;
    for (const auto& e : events()) n += e.name == name;
    return n;
  }

  push_service::PushService service;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<PageEvent> events_;
};

}  // namespace kovraplus::push::testing
