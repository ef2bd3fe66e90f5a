// NatsState: the framework-managed home of the market-data connection. It holds the client, the
// task that created it, the live subscriptions with their forwarding tasks and what is needed to
// subscribe again after the client gave up reconnecting. Each field has its own async mutex; only
// the teardown holds two at once (see stream/teardown.h for the order).
//
// Threads: any coroutine of the shared runtime; the guards must not be held across unrelated waits.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "framework/app.h"
#include "runtime/async_mutex.h"
#include "runtime/cancellation.h"
#include "stream/nats/client.h"

namespace boost::json {
class value;
}

namespace kovraplus::stream {

// One value behind its own async mutex.
template <class T>
class Locked {
 public:
  class [[nodiscard]] Guard {
   public:
    Guard(runtime::AsyncMutex::Guard guard, T& value) : guard_(std::move(guard)), value_(&value) {}
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }
    void unlock() { guard_.unlock(); }

   private:
    runtime::AsyncMutex::Guard guard_;
    T* value_;
  };

  asio::awaitable<Guard> lock() {
    auto guard = co_await mutex_.lock();
    co_return Guard(std::move(guard), value_);
  }

 private:
  runtime::AsyncMutex mutex_;
  T value_{};
};

// A spawned task that can be stopped from outside: abort() cancels it at its next suspension
// point. Dropping the handle leaves the task running.
class TaskHandle {
 public:
  TaskHandle() = default;
  explicit TaskHandle(runtime::CancellationToken token) : token_(std::move(token)) {}
  void abort() const {
    if (token_) token_->cancel();
  }

 private:
  std::optional<runtime::CancellationToken> token_;
};

// Starts `task` on the shared runtime; the handle aborts it.
TaskHandle spawn_abortable(asio::awaitable<void> task);

// The sending half of a one-shot signal without payload: send() or destruction fires it, so the
// receiver (a copy of the token) also wakes when the sender is simply dropped.
class StopSender {
 public:
  StopSender() = default;
  explicit StopSender(runtime::CancellationToken token) : token_(std::move(token)) {}
  StopSender(StopSender&& other) noexcept : token_(std::exchange(other.token_, std::nullopt)) {}
  StopSender& operator=(StopSender&& other) noexcept {
    if (this != &other) {
      send();
      token_ = std::exchange(other.token_, std::nullopt);
    }
    return *this;
  }
  StopSender(const StopSender&) = delete;
  StopSender& operator=(const StopSender&) = delete;
  ~StopSender() { send(); }

  void send() const {
    if (token_) token_->cancel();
  }

 private:
  std::optional<runtime::CancellationToken> token_;
};

// Turns the payload of one message (UTF-8 text) into the JSON value sent to the page. Shared by
// the forwarding task and the stored subscription, so a resubscription reuses it and its state.
// Must be thread-safe.
using MessageHandlerFn = std::function<boost::json::value(const std::string& payload)>;
using MessageHandler = std::shared_ptr<const MessageHandlerFn>;

struct ListenerEntry {
  TaskHandle task;          // the forwarding task of the key
  StopSender stop;          // sending or dropping it ends the forwarding task
  std::uint64_t count = 1;  // page listeners sharing the entry
};

struct StoredSubscription {
  std::string subject;
  std::optional<std::string> listener_name;
  MessageHandler handler;
  std::uint64_t count = 1;  // mirrors ListenerEntry::count of the same key
};

enum class NatsStatus : std::uint8_t { Active = 0, Closed = 1, MaxReconnectsReached = 2 };

enum class LiveTradeForm { Json, Compressed };

// A listener name's relay of the shared live-trade subscription: the native listener that re-emits
// it, and the form whose subscription holds its share.
struct LiveTradeRelay {
  std::uint64_t listener_id = 0;
  LiveTradeForm form = LiveTradeForm::Json;
};

struct NatsState {
  Locked<std::optional<TaskHandle>> connection_task;
  Locked<NatsStatus> status;  // Active at start
  Locked<std::optional<nats::Client>> client;
  Locked<std::unordered_map<std::string, ListenerEntry>> listeners;
  Locked<std::optional<StopSender>> shutdown_tx;
  Locked<std::unordered_map<std::string, StoredSubscription>> subscriptions;
  Locked<std::unordered_map<std::string, LiveTradeRelay>> live_trade_relays;  // by listener name
};

// The managed NatsState; the application registers it at start.
NatsState& get_nats_state(const framework::App& app);

// Timings of the application's connection that tests shorten. Defaults are the program's.
struct NatsTimings {
  // Wait before every reconnection attempt.
  std::chrono::milliseconds reconnect_delay{2500};
  // Bound of the client's drain and close (and so of the teardown).
  std::chrono::milliseconds close_timeout{5000};
};
NatsTimings nats_timings(const framework::App& app);
void set_nats_timings(const framework::App& app, NatsTimings timings);

}  // namespace kovraplus::stream
