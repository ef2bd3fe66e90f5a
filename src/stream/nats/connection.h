// The connection behind a Client: the command queue, the subscription table and the run loop
// (connect, read, write, ping, reconnect). The run loop has a thread of its own
// (runtime::spawn_on_own_thread), so a read is taken up by a thread that is already waiting on the
// socket, never by a shared worker that must be woken first. Internal to the client; see client.h
// for the contract.
#pragma once

#include <atomic>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/result.h"
#include "runtime/cancellation.h"
#include "runtime/channel.h"
#include "stream/nats/command_queue.h"
#include "stream/nats/options.h"
#include "stream/nats/parser.h"
#include "stream/nats/subscription_queue.h"
#include "stream/nats/types.h"
#include "stream/nats/url.h"

namespace boost::asio::ssl {
class context;
}

namespace kovraplus::stream::nats::detail {

struct SubEntry {
  std::string subject;
  std::shared_ptr<SubscriptionQueue> queue;
  bool draining = false;  // unsubscribed at the server, still taking what is in flight
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  static Result<std::shared_ptr<Connection>> create(ClientOptions options);
  ~Connection();

  // Starts the run loop; without retry on initial connect, waits for the first attempt.
  asio::awaitable<Result<>> start();

  ConnectionState state() const { return state_.load(); }
  const ClientOptions& options() const { return options_; }
  std::size_t max_payload() const { return max_payload_.load(); }

  asio::awaitable<Result<std::pair<std::uint64_t, std::shared_ptr<SubscriptionQueue>>>> subscribe(
      std::string subject);
  void unsubscribe(std::uint64_t sid);
  asio::awaitable<Result<>> publish(std::string bytes);
  asio::awaitable<Result<>> flush();
  asio::awaitable<Result<>> flush_within(std::chrono::milliseconds bound);
  asio::awaitable<Result<>> drain();
  asio::awaitable<Result<>> close();
  void close_blocking(std::chrono::milliseconds timeout);
  // The last handle is gone: stop without draining, emit nothing more.
  void drop();

  // Session plumbing (connection.cpp).
  struct Session;
  template <class Ws>
  struct Link;

 private:
  Connection(ClientOptions options, ServerUrl url);

  asio::awaitable<void> run();
  asio::awaitable<Result<>> attempt(const Headers& headers, bool& connected);
  template <class Ws>
  asio::awaitable<Result<>> attempt_with(const Headers& headers, bool& connected);
  template <class Ws>
  asio::awaitable<Result<>> establish(Link<Ws>& link, Session& s, const Headers& headers,
                                      std::chrono::steady_clock::time_point deadline);
  template <class Ws>
  asio::awaitable<Result<>> read_once(Link<Ws>& link, Session& s);
  template <class Ws>
  asio::awaitable<Result<>> reader(Link<Ws>& link, Session& s);
  template <class Ws>
  asio::awaitable<Result<>> writer(Link<Ws>& link, Session& s);
  template <class Ws>
  asio::awaitable<Result<>> pinger(Link<Ws>& link, Session& s,
                                   std::chrono::steady_clock::time_point deadline);
  template <class Ws>
  asio::awaitable<Result<>> stopper(Link<Ws>& link, runtime::CancellationToken token);
  template <class Ws>
  asio::awaitable<Result<>> closer_at(Link<Ws>& link, std::chrono::steady_clock::time_point t);

  Result<> on_op(Session& s, const OpView& op);
  void on_connected(Session& s);
  void handle_command(Session& s, Command& command);
  void take_unsubscribes(Session& s);
  void send_subscribe(Session& s, std::uint64_t sid, const std::string& subject);
  // Ends the oldest subscription the server has not yet taken, which its last -ERR refused.
  void drop_refused_subscription(Session& s);
  std::string connect_line() const;
  void deliver(Session& s, std::uint64_t sid, Message&& message);
  void wake_writer();
  void emit(Event event);
  asio::awaitable<Result<Headers>> call_header_callback();
  static asio::awaitable<void> run_loop(std::shared_ptr<Connection> self);
  static asio::awaitable<void> send_close(std::shared_ptr<Connection> self);
  void finish();
  void report_first(Result<> result);
  void request_close();
  asio::awaitable<bool> wait_finished(std::chrono::steady_clock::duration bound);

  const ClientOptions options_;
  const ServerUrl url_;
  std::unique_ptr<asio::ssl::context> tls_;
  asio::any_io_executor executor_;
  CommandQueue commands_;

  std::atomic<ConnectionState> state_{ConnectionState::Pending};
  std::atomic<std::size_t> max_payload_;
  std::atomic<bool> closing_{false};  // close or drop asked: no more reconnecting
  std::atomic<bool> dropped_{false};  // no handle left: stop at once, silently
  std::atomic<bool> ended_{false};    // run loop over

  runtime::CancellationToken soft_stop_;  // ends waits between sessions and the handshakes
  runtime::CancellationToken hard_stop_;  // cuts a live session
  runtime::CancellationToken finished_;   // cancelled when the run loop has ended

  std::recursive_mutex emit_mutex_;  // a callback may drop the last handle from inside
  std::mutex finished_mutex_;
  std::condition_variable finished_cv_;

  std::mutex first_mutex_;
  std::shared_ptr<runtime::Channel<Result<>>> first_report_;

  std::mutex subs_mutex_;
  std::unordered_map<std::uint64_t, SubEntry> subs_;
  std::vector<std::uint64_t> pending_unsubscribes_;
  std::uint64_t next_sid_ = 1;
};

// What a Client copy holds; the last one going away drops the connection.
class ClientHandle {
 public:
  explicit ClientHandle(std::shared_ptr<Connection> connection)
      : connection(std::move(connection)) {}
  ClientHandle(const ClientHandle&) = delete;
  ClientHandle& operator=(const ClientHandle&) = delete;
  ~ClientHandle() { connection->drop(); }
  const std::shared_ptr<Connection> connection;
};

}  // namespace kovraplus::stream::nats::detail
