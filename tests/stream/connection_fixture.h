// A market-data bench: a real nats-server (optionally behind a recording relay), the deployment
// pointed at it, a headless application with a session and NatsState, the events it sends and
// log lines of the connection's targets.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json/value.hpp>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "api/environment.h"
#include "app/commands/table.h"
#include "command/dispatcher.h"
#include "context/deployment.h"
#include "framework/app.h"
#include "framework/headless/headless_backend.h"
#include "json/json.h"
#include "log/log.h"
#include "nats/test_client.h"
#include "runtime/main_thread.h"
#include "runtime/runtime.h"
#include "store/session_cache.h"
#include "stream/connection.h"
#include "stream/nats_state.h"
#include "stream/subscriptions.h"
#include "stream/teardown.h"
#include "support/headless_app.h"
#include "support/nats/libnats_client.h"
#include "support/nats/nats_server.h"
#include "support/nats/ws_relay.h"
#include "support/timing.h"

#include "support/log_capture.h"

namespace kovraplus::stream::testing {

using namespace std::chrono_literals;
using kovraplus::stream::nats::test::eventually;
using kovraplus::test::LibnatsClient;
using kovraplus::test::NatsServer;
using kovraplus::test::WsRelay;
using kovraplus::test::LogCapture;

// Blocks the calling thread until the coroutine has finished and hands back its result, so the
// tests can be written as plain sequences.
template <class T>
T run(asio::awaitable<T> task) {
  return runtime::block_on(std::move(task));
}

struct Heard {
  std::string name;
  std::string payload;
};

// Every emit of the names it listens to, in emit order. The listeners share the record, so an
// event that a leftover task emits after the test has ended still finds it.
class EventRecorder {
 public:
  // The callback holds the shared record, not this. It stores under the lock and notifies after
  // releasing it, so a woken waiter need not wait for the mutex. Listening to the same name twice
  // would record its emits twice.
  void listen(framework::App& app, const std::string& name) {
    app.listen(name, [shared = shared_, name](const std::string& payload) {
      {
        std::lock_guard lock(shared->mutex);
        shared->heard.push_back({name, payload});
      }
      shared->changed.notify_all();
    });
  }
  // Returns a copy, so the caller can walk through it while further events arrive.
  std::vector<Heard> all() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->heard;
  }
  std::vector<std::string> payloads(const std::string& name) const {
    std::lock_guard lock(shared_->mutex);
    std::vector<std::string> out;
    for (const auto& h : shared_->heard) {
      if (h.name == name) out.push_back(h.payload);
    }
    return out;
  }
  std::size_t count(const std::string& name) const { return payloads(name).size(); }
  // Counts the matching events since the last clear(), including those that came before the call:
  // with times = 2 and one already recorded, it waits for one more. Returns false when the scaled
  // bound runs out.
  bool wait_for(const std::string& name, const std::string& payload, std::size_t times = 1,
                std::chrono::milliseconds bound = 15s) const {
    std::unique_lock lock(shared_->mutex);
    return shared_->changed.wait_for(lock, ::kovraplus::test::scaled(bound), [&] {
      std::size_t n = 0;
      // The comparison binds tighter than the addition, so each match adds one.
      for (const auto& h : shared_->heard) n += h.name == name && h.payload == payload;
      return n >= times;
    });
  }
  // Empties the record and leaves the listeners in place. A wait_for after it needs a new event.
  void clear() {
    std::lock_guard lock(shared_->mutex);
    shared_->heard.clear();
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Heard> heard;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// The payload of a message as the page receives it from the test handler: a JSON string.
inline MessageHandler echo_handler() {
  return std::make_shared<const MessageHandlerFn>(
      [](const std::string& payload) { return boost::json::value(payload); });
}

// Adds the quotes and escapes nothing, so it suits texts without quotes, backslashes or control
// characters.
inline std::string json_text(const std::string& s) {
  return "\"" + s + "\"";
}

class NatsConnectionTest : public ::testing::Test {
 protected:
  // Short, so that the waits of five attempts add up to about 250 ms. Tests that must act during a
  // wait set a longer one.
  static constexpr std::chrono::milliseconds RECONNECT_DELAY{50};
  static constexpr std::chrono::milliseconds CLOSE_TIMEOUT{1000};

  void SetUp() override {
    LogCapture::install({"kovraplus::nats", "kovraplus::nats_states"});

    store::Session session;
    session.apim_token = "app-token-1";
    session.user_access_token = "user-token-1";
    session.user_refresh_token = "refresh-token";
    // NatsState must be managed before the application is built, because state() looks it up
    // there.
    headless.emplace(kovraplus::test::HeadlessAppOptions{
        .invoke_handler = command::invoke_handler,
        .configure = [](framework::Builder& builder) { builder.manage(std::make_shared<NatsState>()); },
        .session = std::move(session),
        .serve_main_thread = true});
    app.emplace(headless->app());
    backend = &headless->backend();
    // Through the relay by default, which records handshakes and can cut or silence connections.
    // Tests that stop the server mostly go to it directly.
    point_at("ws://127.0.0.1:" + std::to_string(relay.port()));
    set_nats_timings(*app, {.reconnect_delay = RECONNECT_DELAY, .close_timeout = CLOSE_TIMEOUT});
    // Registered before a test can connect, so the first events of a connection are recorded too.
    for (const char* name :
         {"connection_status", "reconnect_nats_callback", "max_reconnects_reached", "failed_reconnect"}) {
      events.listen(*app, name);
    }
  }

  // Closes the stream while the application, relay and server still exist. The check covers a
  // SetUp that ended before the application was made.
  void TearDown() override {
    if (app) run(close_nats(state()));
  }

  void api_environment(std::int32_t value) { api::set_api_environment(*app, value); }

  // Both market-data bases of the deployment.
  void point_at(const std::string& base) {
    // Starts from the built-in deployment, so its other values stay. With both bases alike, the
    // environment changes the path but not the host.
    context::Deployment d = context::built_in_deployment();
    d.market_data_production_base = base;
    d.market_data_development_base = base;
    context::install_deployment(*app, d);
  }

  NatsState& state() { return app->state<NatsState>(); }

  NatsStatus status() {
    // The state is passed as a parameter instead of a capture, because captures live in the lambda
    // object and not in the coroutine's frame.
    auto read = [](NatsState& s) -> asio::awaitable<NatsStatus> {
      auto g = co_await s.status.lock();
      co_return *g;
    };
    return run(read(state()));
  }
  std::optional<nats::Client> client() {
    // Returns a copy of what the state holds, empty when there is no client.
    auto read = [](NatsState& s) -> asio::awaitable<std::optional<nats::Client>> {
      auto g = co_await s.client.lock();
      co_return *g;
    };
    return run(read(state()));
  }
  // key -> (listener count, stored count); 0 where absent.
  std::pair<std::uint64_t, std::uint64_t> counts(const std::string& key) {
    // The inner block releases the listener table before the subscription table is locked, so the
    // two locks are not held together. The pair is therefore no single snapshot. The key is taken
    // by value and lives in the coroutine's frame.
    auto read = [](NatsState& s, std::string k) -> asio::awaitable<std::pair<std::uint64_t, std::uint64_t>> {
      std::pair<std::uint64_t, std::uint64_t> out{0, 0};
      {
        auto l = co_await s.listeners.lock();
        if (auto it = l->find(k); it != l->end()) out.first = it->second.count;
      }
      auto st = co_await s.subscriptions.lock();
      if (auto it = st->find(k); it != st->end()) out.second = it->second.count;
      co_return out;
    };
    return run(read(state(), key));
  }
  // Adds the sizes of both tables, so a key that is listened to and stored counts twice. Zero
  // means that both are empty.
  std::size_t live_keys() {
    auto read = [](NatsState& s) -> asio::awaitable<std::size_t> {
      auto l = co_await s.listeners.lock();
      std::size_t n = l->size();
      l.unlock();
      auto st = co_await s.subscriptions.lock();
      co_return n + st->size();
    };
    return run(read(state()));
  }

  Result<> connect() { return run(connect_nats(*app)); }

  // Returns the key, which is also the name of the event that carries the messages, or an empty
  // text after a recorded failure. The recorder starts listening after the subscribe, so publish
  // once this has returned.
  std::string subscribe(const std::string& subject, std::optional<std::string> name = std::nullopt) {
    auto key = run(subscribe_listener(*app, subject, state(), echo_handler(), std::move(name)));
    EXPECT_TRUE(key) << (key ? "" : key.error().message);
    if (!key) return {};
    // Repeated subscribes give the same key. A second listener would record each message twice and
    // spoil the counts.
    if (std::find(heard_keys.begin(), heard_keys.end(), *key) == heard_keys.end()) {
      heard_keys.push_back(*key);
      events.listen(*app, *key);
    }
    return *key;
  }

  // Waits until the held client is connected and the server has every subscription so far.
  void settle() {
    // Core NATS drops messages without a subscriber, so a publisher on another connection must not
    // get ahead of the subscriptions. A failed ASSERT leaves this helper, not the calling test.
    ASSERT_TRUE(eventually([&] {
      auto c = client();
      return c && c->connection_state() == nats::ConnectionState::Connected;
    }));
    auto c = client();
    ASSERT_TRUE(run(c->flush()));
  }

  void set_user_token(std::string token) {
    ASSERT_TRUE(run(store::set_user_access_token(*app, std::move(token))));
  }

  // Sends an empty argument object. Without an answer within 30 seconds the test is marked failed
  // and a default answer is returned.
  framework::headless::InvokeAnswer invoke(const std::string& command) {
    auto answer = backend->invoke_and_wait("", command, framework::InvokePayload(boost::json::object{}),
                                           std::chrono::seconds(30));
    EXPECT_TRUE(answer) << command;
    return answer.value_or(framework::headless::InvokeAnswer{});
  }

  // The label check_nats_state gives the page.
  std::string status_of_page() {
    auto answer = invoke("check_nats_state");
    auto value = json::parse(answer.json);
    if (!value || !value->is_object()) return "unreadable: " + answer.json;
    return std::string(value->at("label").as_string());
  }

  // The relay's initialiser reads the server's port, so the server must be declared first.
  // Destruction runs the other way: application, backend holder, relay, server.
  NatsServer server;
  WsRelay relay{server.ws_port()};
  std::optional<kovraplus::test::HeadlessApp> headless;
  framework::headless::HeadlessBackend* backend = nullptr;
  std::optional<framework::App> app;
  EventRecorder events;
  std::vector<std::string> heard_keys;
};

}  // namespace kovraplus::stream::testing
