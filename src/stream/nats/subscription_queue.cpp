#include "stream/nats/subscription_queue.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/defer.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>
#include <chrono>
#include <exception>
#include <string>
#include <unordered_map>

#include "runtime/runtime.h"

namespace kovraplus::stream::nats::detail {

namespace {

// How long a consumer resumed on the reader's thread may keep it.
constexpr std::chrono::microseconds INLINE_BUDGET{200};

}  // namespace

// The queues of one execution context that hold a parked consumer. A parked consumer is a
// handler the queue owns, not an operation of the io_context, so the context's shutdown
// destroys these here, as it destroys its own pending operations.
class ParkedConsumers final : public asio::execution_context::service {
 public:
  using key_type = ParkedConsumers;
  static inline asio::execution_context::id id;

  explicit ParkedConsumers(asio::execution_context& context) : service(context) {}

  // Both with the queue's mutex held (the queue's lock comes before the registry's).
  void add(SubscriptionQueue* queue) {
    std::lock_guard lock(mutex_);
    queues_.emplace(queue, queue->weak_from_this());
  }
  void remove(SubscriptionQueue* queue) {
    std::lock_guard lock(mutex_);
    queues_.erase(queue);
  }

 private:
  void shutdown() override {
    std::unordered_map<SubscriptionQueue*, std::weak_ptr<SubscriptionQueue>> queues;
    {
      std::lock_guard lock(mutex_);
      queues.swap(queues_);
    }
    for (auto& [raw, weak] : queues) {
      auto queue = weak.lock();
      if (!queue) continue;  // going away: its destructor takes its waiters
      std::vector<SubscriptionQueue::Waiter> dropped;
      {
        std::lock_guard queue_lock(queue->mutex_);
        dropped.swap(queue->waiters_);
        queue->registry_ = nullptr;
      }
      // Destroying a coroutine may end a subscription and so reach its queue: no lock held here.
      dropped.clear();
    }
  }

  std::mutex mutex_;
  std::unordered_map<SubscriptionQueue*, std::weak_ptr<SubscriptionQueue>> queues_;
};

SubscriptionQueue::SubscriptionQueue(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

SubscriptionQueue::~SubscriptionQueue() {
  std::vector<Waiter> waiters;
  {
    std::lock_guard lock(mutex_);
    waiters.swap(waiters_);
    if (registry_) registry_->remove(this);
  }
}

SubscriptionQueue::Push SubscriptionQueue::push(Message&& message) {
  // The consumer it wakes is resumed on its own executor as `woken` goes, after the lock.
  Woken woken;
  return push(std::move(message), woken);
}

SubscriptionQueue::Push SubscriptionQueue::push(Message&& message, Woken& woken) {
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
  if (!waiters_.empty()) take_waiters_locked(woken.waiters_);
  return Push::Queued;
}

namespace {

// When the consumer running on this thread, inline in Woken::run(), was started; zero elsewhere.
thread_local std::chrono::steady_clock::time_point t_inline_since{};

}  // namespace

SubscriptionQueue::Woken::~Woken() {
  if (!waiters_.empty()) SubscriptionQueue::resume(std::move(waiters_), {});
}

void SubscriptionQueue::Woken::run() {
  // From a list of its own, which a consumer run here cannot reach; both keep their storage.
  running_.swap(waiters_);
  for (auto& w : running_) {
    t_inline_since = std::chrono::steady_clock::now();
    try {
      runtime::run_here(w.executor, [h = std::move(w.handler)]() mutable {
        asio::get_associated_cancellation_slot(h).clear();
        std::move(h)(boost::system::error_code{});
      });
    } catch (const std::exception& e) {
      // The consumer's fault, not the reader's: the connection goes on.
      runtime::report_task_error(std::string("consumer failed on the reader's thread: ") + e.what());
    } catch (...) {
      runtime::report_task_error("consumer failed on the reader's thread");
    }
    t_inline_since = {};
  }
  running_.clear();
}

void SubscriptionQueue::end() {
  std::vector<Waiter> waiters;
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
    take_waiters_locked(waiters);
  }
  resume(std::move(waiters), {});
}

void SubscriptionQueue::end_and_clear() {
  std::deque<Message> discarded;
  std::vector<Waiter> waiters;
  {
    std::lock_guard lock(mutex_);
    discarded.swap(messages_);
    ended_ = true;
    take_waiters_locked(waiters);
  }
  resume(std::move(waiters), {});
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
  constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
  for (;;) {
    if (t_inline_since != std::chrono::steady_clock::time_point{} &&
        std::chrono::steady_clock::now() - t_inline_since > INLINE_BUDGET) {
      // Running on the reader's thread for too long: go on on a worker and let it read.
      t_inline_since = {};
      co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    }
    {
      std::lock_guard lock(mutex_);
      if (auto m = take_locked()) co_return m;
      if (ended_) co_return std::nullopt;
    }
    auto [ec] = co_await asio::async_initiate<decltype(use_tuple), void(boost::system::error_code)>(
        [this](auto handler) {
          asio::any_io_executor executor = asio::get_associated_executor(handler);
          park(Handler(std::move(handler)), std::move(executor));
        },
        use_tuple);
    if (ec) throw boost::system::system_error(ec);
  }
}

void SubscriptionQueue::park(Handler handler, asio::any_io_executor executor) {
  auto slot = asio::get_associated_cancellation_slot(handler);
  auto& context = asio::query(executor, asio::execution::context);
  std::unique_lock lock(mutex_);
  if (!messages_.empty() || ended_) {
    // Came in between the look and the park: look again, without resuming inside the initiation.
    lock.unlock();
    asio::post(executor, [h = std::move(handler)]() mutable { std::move(h)(boost::system::error_code{}); });
    return;
  }
  const std::uint64_t id = next_waiter_++;
  // Cancellation comes from the consumer's own executor, as does this initiation.
  if (slot.is_connected()) slot.assign([this, id](asio::cancellation_type) { cancel_wait(id); });
  waiters_.push_back(Waiter{.id = id, .handler = std::move(handler), .executor = std::move(executor)});
  // Registered once per context rather than per wait: every message parks its consumer again.
  if (!registry_ || &registry_->context() != &context) {
    if (registry_) registry_->remove(this);
    registry_ = &asio::use_service<ParkedConsumers>(context);
    registry_->add(this);
  }
}

void SubscriptionQueue::cancel_wait(std::uint64_t id) {
  std::vector<Waiter> cancelled;
  {
    std::lock_guard lock(mutex_);
    for (auto it = waiters_.begin(); it != waiters_.end(); ++it) {
      if (it->id != id) continue;
      cancelled.push_back(std::move(*it));
      waiters_.erase(it);
      break;
    }
  }
  resume(std::move(cancelled), asio::error::operation_aborted);
}

void SubscriptionQueue::take_waiters_locked(std::vector<Waiter>& into) {
  // Moved one by one so that both lists keep their storage for the next message.
  for (auto& w : waiters_) into.push_back(std::move(w));
  waiters_.clear();
}

void SubscriptionQueue::resume(std::vector<Waiter> waiters, boost::system::error_code ec) {
  for (auto& w : waiters) {
    // A continuation: on a worker it runs there after the current handler, waking no other thread.
    asio::defer(w.executor, [h = std::move(w.handler), ec]() mutable {
      asio::get_associated_cancellation_slot(h).clear();
      std::move(h)(ec);
    });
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
