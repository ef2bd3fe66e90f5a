// Our NATS client over WebSocket. One Client owns one connection and its run loop: it connects,
// reads, pings, reconnects and subscribes again by itself; users see that only as events.
//
//   auto client = co_await nats::connect(std::move(options));
//   auto sub = co_await client->subscribe("prices.>");
//   while (auto msg = co_await sub->next()) { ... }
//
// Client is a cheap handle: copies share the connection. The connection ends when the last
// Client copy and the last Subscription are gone (without draining; the event callback has
// returned by then and is not called again), or by drain()/close().
// Threads: every member may be used from any thread; the awaitables resume on the awaiting
// coroutine's executor. The connection runs on a thread of its own; a consumer waiting in next()
// on a spawned task's strand is resumed on that thread when a message comes, so a handler may run
// there (briefly: after about 200 us it goes on on a worker at its next next()). g++ 12: name
// records (Headers, options) before passing them inside a co_await expression.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "stream/nats/options.h"
#include "stream/nats/types.h"

namespace kovraplus::stream::nats {

namespace detail {
class Connection;
class ClientHandle;
class SubscriptionQueue;
}  // namespace detail

// The messages of one subscription, buffered up to the subscription capacity. Move-only;
// destroying it unsubscribes. One consumer at a time.
class Subscription {
 public:
  Subscription(Subscription&&) noexcept;
  Subscription& operator=(Subscription&&) noexcept;
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription();

  std::uint64_t sid() const { return sid_; }
  const std::string& subject() const { return subject_; }

  // The next message. Empty once the subscription has ended (unsubscribed, drained, client
  // closed or given up) and its buffer is empty. The wait is cancellable (it throws
  // operation_aborted then).
  asio::awaitable<std::optional<Message>> next();
  std::optional<Message> try_next();

  // Ends the subscription at the server and here; buffered messages are discarded.
  void unsubscribe();
  // Messages dropped because the buffer was full.
  std::uint64_t dropped() const;

 private:
  friend class Client;
  Subscription(std::shared_ptr<detail::ClientHandle> owner,
               std::shared_ptr<detail::SubscriptionQueue> queue, std::uint64_t sid,
               std::string subject);

  std::shared_ptr<detail::ClientHandle> owner_;  // keeps the connection alive
  std::shared_ptr<detail::SubscriptionQueue> queue_;
  std::uint64_t sid_ = 0;
  std::string subject_;
};

class Client {
 public:
  ConnectionState connection_state() const;

  // Registers the subscription (it is sent again after every reconnection, with the same sid; one
  // the server refuses ends instead). Fails with "failed to send subscribe: channel closed" once
  // the client has ended, and with the subject check's text for a subject that could not be sent.
  asio::awaitable<Result<Subscription>> subscribe(std::string_view subject);

  // Queues one message; waits while the command queue is full. An empty reply means none.
  asio::awaitable<Result<>> publish(std::string_view subject, std::string_view payload,
                                    const Headers& headers = {}, std::string_view reply = {});

  // Completes when the server has processed everything sent before it (a PING answered).
  asio::awaitable<Result<>> flush();

  // Unsubscribes everything at the server, lets the subscriptions deliver what they buffered
  // (they end afterwards), then closes. Bounded by close_timeout.
  asio::awaitable<Result<>> drain();

  // Sends what is queued, closes the connection and ends every subscription; waits up to
  // close_timeout, then cuts the connection. Closing a closed client succeeds.
  asio::awaitable<Result<>> close();

  // close() for a thread that runs no runtime tasks (the GTK main thread): returns within
  // `timeout`, connected or not. Throws std::logic_error on a runtime thread (worker or the
  // connection's own).
  void close_blocking(std::chrono::milliseconds timeout);

  // A fresh unique subject under the inbox prefix.
  std::string new_inbox() const;

 private:
  friend asio::awaitable<Result<Client>> connect(ClientOptions options);
  explicit Client(std::shared_ptr<detail::ClientHandle> handle) : handle_(std::move(handle)) {}
  static asio::awaitable<Result<Subscription>> subscribe_on(
      std::shared_ptr<detail::ClientHandle> handle, std::string subject);
  std::shared_ptr<detail::ClientHandle> handle_;
};

// Checks the options and starts the connection. An empty or unparsable URL, an unusable header
// or CA certificate fails at once. With retry_on_initial_connect the client is returned at once;
// otherwise this waits for the first attempt and returns its error.
asio::awaitable<Result<Client>> connect(ClientOptions options);

}  // namespace kovraplus::stream::nats
