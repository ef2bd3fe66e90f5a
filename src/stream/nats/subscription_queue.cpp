#include "stream/nats/subscription_queue.h"

#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>

#include "runtime/wait_node.h"

namespace kovraplus::stream::nats::detail {

namespace {

struct Unpark {
  std::mutex& mutex;
  runtime::detail::WaitQueue& queue;
  runtime::detail::WaitNode& node;
  ~Unpark() {
    std::lock_guard lock(mutex);
    runtime::detail::remove(queue, node);
  }
};

}  // namespace

SubscriptionQueue::SubscriptionQueue(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

SubscriptionQueue::Push SubscriptionQueue::push(Message&& message) {
  std::lock_guard lock(mutex_);
  if (ended_) return Push::Dropped;
  if (messages_.size() >= capacity_) {
    ++dropped_;
    const Push outcome = slow_ ? Push::Dropped : Push::FirstDrop;
    slow_ = true;
    return outcome;
  }
  if (slow_ && messages_.size() <= capacity_ / 2) slow_ = false;
  messages_.push_back(std::move(message));
  runtime::detail::wake_all(waiters_);
  return Push::Queued;
}

void SubscriptionQueue::end() {
  std::lock_guard lock(mutex_);
  ended_ = true;
  runtime::detail::wake_all(waiters_);
}

void SubscriptionQueue::end_and_clear() {
  std::deque<Message> discarded;
  std::lock_guard lock(mutex_);
  discarded.swap(messages_);
  ended_ = true;
  runtime::detail::wake_all(waiters_);
}

std::optional<Message> SubscriptionQueue::take_locked() {
  if (messages_.empty()) return std::nullopt;
  std::optional<Message> m(std::move(messages_.front()));
  messages_.pop_front();
  return m;
}

std::optional<Message> SubscriptionQueue::try_pop() {
  std::lock_guard lock(mutex_);
  return take_locked();
}

asio::awaitable<std::optional<Message>> SubscriptionQueue::pop() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (auto m = take_locked()) co_return m;
      if (ended_) co_return std::nullopt;
    }
    runtime::detail::WaitNode node(co_await asio::this_coro::executor);
    {
      std::lock_guard lock(mutex_);
      if (!messages_.empty() || ended_) continue;
      runtime::detail::push_back(waiters_, node);
    }
    Unpark unpark{mutex_, waiters_, node};
    auto ec = co_await node.park(mutex_);
    std::lock_guard lock(mutex_);
    if (!node.woken() && ec) throw boost::system::system_error(ec);
  }
}

bool SubscriptionQueue::ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

std::uint64_t SubscriptionQueue::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

}  // namespace kovraplus::stream::nats::detail
