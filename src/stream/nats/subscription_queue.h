// The bounded buffer between the connection's reader and one subscription's consumer. The reader
// never waits: a message that finds the buffer full is dropped, and the first drop of an episode
// is reported so that the connection can raise one slow-consumer event. The episode ends when the
// consumer has caught up to half the capacity.
//
// A consumer parked in pop() is resumed as a continuation of the thread that queued for it: it
// runs on that worker once the reader has gone back to its socket, instead of waking another
// thread per message. While it runs, the next read completes on another worker, so a slow
// consumer still fills the buffer and is told about it.
// Threads: push/end from the connection, pop from the one consumer; any threads.
#pragma once

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/system/error_code.hpp>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "stream/nats/types.h"

namespace kovraplus::stream::nats::detail {

namespace asio = boost::asio;

class ParkedConsumers;

// Owned through shared_ptr: the registry of parked consumers keeps weak references.
class SubscriptionQueue : public std::enable_shared_from_this<SubscriptionQueue> {
 public:
  enum class Push { Queued, Dropped, FirstDrop };

  explicit SubscriptionQueue(std::size_t capacity);
  ~SubscriptionQueue();
  SubscriptionQueue(const SubscriptionQueue&) = delete;
  SubscriptionQueue& operator=(const SubscriptionQueue&) = delete;

  Push push(Message&& message);
  // No more messages will come; the consumer still gets what is buffered.
  void end();
  // Ends and discards what is buffered.
  void end_and_clear();

  std::optional<Message> try_pop();
  asio::awaitable<std::optional<Message>> pop();

  bool ended() const;
  std::uint64_t dropped() const;

 private:
  friend class ParkedConsumers;
  using Handler = asio::any_completion_handler<void(boost::system::error_code)>;
  struct Waiter {
    std::uint64_t id = 0;
    Handler handler;
    asio::any_io_executor executor;  // the consumer's
  };

  std::optional<Message> take_locked();
  void park(Handler handler, asio::any_io_executor executor);
  void cancel_wait(std::uint64_t id);
  // Mutex held: the parked consumers, to resume once it is released.
  std::vector<Waiter> take_waiters_locked();
  static void resume(std::vector<Waiter> waiters, boost::system::error_code ec);

  mutable std::mutex mutex_;
  std::deque<Message> messages_;
  const std::size_t capacity_;
  bool ended_ = false;
  bool slow_ = false;
  std::uint64_t dropped_ = 0;
  std::vector<Waiter> waiters_;
  std::uint64_t next_waiter_ = 1;
  // Where parked consumers are registered, so that stopping the runtime destroys them like any
  // other suspended task.
  ParkedConsumers* registry_ = nullptr;
};

}  // namespace kovraplus::stream::nats::detail
