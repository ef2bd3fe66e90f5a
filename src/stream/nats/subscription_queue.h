// The bounded buffer between the connection's reader and one subscription's consumer. The reader
// never waits: a message that finds the buffer full is dropped, and the first drop of an episode
// is reported so that the connection can raise one slow-consumer event. The episode ends when the
// consumer has caught up to half the capacity.
//
// A consumer parked in pop() is resumed by the thread that queued for it. The connection's reader,
// on a thread of its own, takes the consumer a message wakes (push with Woken) and runs it right
// there once its locks are released: no other thread is woken on the way from the socket to the
// handler.
// A consumer run that way gives the reader back when it waits again, or, at its next pop() after
// INLINE_BUDGET, by moving on to a shared worker; so a slow handler holds the reader for one
// message at most, the reader goes on filling the buffer, and the slow consumer is reported.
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

  class Woken;
  Push push(Message&& message);
  // As push(), but a consumer it wakes is added to `woken` instead of being resumed.
  Push push(Message&& message, Woken& woken);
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
  // Mutex held: moves the parked consumers to `into`, to resume once it is released.
  void take_waiters_locked(std::vector<Waiter>& into);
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

// Consumers woken by the reader, run by it once it holds no lock.
class SubscriptionQueue::Woken {
 public:
  Woken() = default;
  // Any not run yet are queued on their executors, never dropped. The connection keeps one for
  // its reads, so that waking a consumer allocates nothing.
  ~Woken();
  Woken(const Woken&) = delete;
  Woken& operator=(const Woken&) = delete;
  // Runs each on this thread when its executor allows it (runtime::run_here), else queues it there.
  void run();

 private:
  friend class SubscriptionQueue;
  std::vector<Waiter> waiters_;
  std::vector<Waiter> running_;
};

}  // namespace kovraplus::stream::nats::detail
