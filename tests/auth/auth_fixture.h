// The session tests' bench: the FakeGateway as the broker's gateway and authentication service, a
// real database file with the program's schema, the key store in a temporary file, the events the
// page would hear, and the log file to read back.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "api/api_fixture.h"
#include "auth/app_token.h"
#include "auth/login.h"
#include "auth/logout.h"
#include "auth/refresh_loops.h"
#include "auth/renewal.h"
#include "auth/services.h"
#include "auth/storage_crypto.h"
#include "api/stall_gate.h"
#include "runtime/main_thread.h"
#include "log/log.h"
#include "store/database.h"
#include "store/sqlite.h"
#include "store/startup.h"

namespace kovraplus::auth::testing {

using kovraplus::test::deployment_for_gateway;
using api::testing::run;
using kovraplus::test::FakeGateway;
using kovraplus::test::FakeResponse;
using kovraplus::test::RecordedRequest;

// SetUp builds the pieces in the order they depend on each other: log, key store, headless app,
// database, listeners. Opening the database needs the app, and opening a stored session value
// needs the key store.
class AuthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_file = dirs.root() / "test.log";
    log::Settings settings;
    settings.base = log::Level::Debug;
    settings.to_stdout = false;
    settings.file = log_file;
    settings.file_limit = std::size_t{64} << 20;
    log::init(settings);

    // The key cache belongs to the process, not to the fixture, so it is emptied before the store
    // is pointed at this test's own key file. With the keyring off, the key stays inside the test
    // directory.
    reset_key_cache_for_testing();
    configure_key_store(KeyStoreSettings{.fallback_file = dirs.root() / "storage.key", .try_keyring = false});
    headless.emplace(kovraplus::test::HeadlessAppOptions{
        .deployment = deployment_for_gateway(gateway.base(), dirs.root()), .serve_main_thread = true});
    // Filled before the first ASSERT below, because TearDown runs even after a failed SetUp and
    // dereferences app.
    app.emplace(headless->app());
    backend_ = &headless->backend();
    auto url = store::database_url(*app, true);
    ASSERT_TRUE(url);
    store::StartupServices services;
    services.open_session_value = [](std::string_view stored) { return decrypt_from_storage(stored); };
    ASSERT_EQ(run(store::init_database(*app, *url, services)), store::DatabaseStartup::SessionReady);
    for (const char* name : {"ExpiredLogout", "update_user_tokens_in_db", "show_pin_form_immediately"}) {
      // The listener keeps this and a pointer to a string literal, which outlives the loop. It
      // appends under the same lock that heard() takes to copy the list.
      app->listen(name, [this, name](const std::string& payload) {
        std::lock_guard lock(events_mutex);
        events.emplace_back(name, payload);
      });
    }
  }

  void TearDown() override {
    cancel_refresh_loops(*app);
    headless.reset();
  }

  std::vector<std::pair<std::string, std::string>> heard() {
    std::lock_guard lock(events_mutex);
    return events;
  }

  // Runs a task that needs the main thread (sign-out closes windows there), acting as that thread.
  template <class T>
  T run_pumping(asio::awaitable<T> task) {
    // The task runs elsewhere while this thread pumps, for up to 3000 rounds of at least 5 ms,
    // about 15 s. The pump after the loop runs whatever was posted between the last round and the
    // task's end.
    auto handle = runtime::spawn_with_handle(std::move(task));
    for (int i = 0; i < 3000 && !handle.is_finished(); ++i) {
      backend_->pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    backend_->pump();
    return handle.get();
  }

  store::Session session() { return *run(store::read_session(*app)); }

  void set_session(const std::function<void(store::Session&)>& change) {
    // The app and the function are parameters, not captures, so the coroutine frame holds its own
    // copies.
    run([](framework::App a, std::function<void(store::Session&)> f) -> asio::awaitable<void> {
      co_await a.state<store::SessionCache>().update(f);
    }(*app, change));
  }

  // The content of a session row, or nullopt.
  std::optional<std::string> row(const std::string& name) {
    // A separate connection reads the file itself, not the cached session. Text comes back as
    // stored, so encrypted values still need decrypt_from_storage. A failed query looks like an
    // absent row, and a value that is not text gives an empty string.
    auto c = store::Connection::open(app->dirs().app_data / store::DATABASE_FILE_NAME);
    if (!c) throw std::runtime_error(c.error().message);
    std::vector<store::Value> params{name};
    auto rows = c->fetch_all("SELECT content FROM session WHERE name = ?", params);
    if (!rows || rows->empty()) return std::nullopt;
    auto& v = (*rows)[0].values()[0];
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    return std::string();
  }

  std::string log_text() const {
    std::ifstream in(log_file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  kovraplus::test::AppDirs dirs;
  FakeGateway gateway;
  std::filesystem::path log_file;
  std::optional<kovraplus::test::HeadlessApp> headless;
  std::optional<framework::App> app;
  // Not owned: it points into headless and is valid until TearDown resets that.
  framework::headless::HeadlessBackend* backend_ = nullptr;
  std::mutex events_mutex;
  std::vector<std::pair<std::string, std::string>> events;
};

}  // namespace kovraplus::auth::testing
