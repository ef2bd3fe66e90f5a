// The bounded buffer between the connection's reader and one subscription's consumer. The reader
// never waits: a message that finds the buffer full is dropped, and the first drop of an episode
// is reported so that the connection can raise one slow-consumer event. The episode ends when the
// consumer has caught up to half the capacity.
// Threads: push/end from the connection, pop from the one consumer; any threads.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "runtime/detail/wait_queue.h"
#include "stream/nats/types.h"

namespace kovraplus::stream::nats::detail {

namespace asio = boost::asio;

class SubscriptionQueue {
 public:
  enum class Push { Queued, Dropped, FirstDrop };

  explicit SubscriptionQueue(std::size_t capacity);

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
  std::optional<Message> take_locked();

  mutable std::mutex mutex_;
  std::deque<Message> messages_;
  const std::size_t capacity_;
  bool ended_ = false;
  bool slow_ = false;
  std::uint64_t dropped_ = 0;
  runtime::detail::WaitQueue waiters_;
};

}  // namespace kovraplus::stream::nats::detail
