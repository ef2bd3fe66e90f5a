/*
 * Passes one ownership flag between coroutines. lock() takes it at once if free, else queues a
 * node and parks; release() hands ownership to the first node or clears the flag. Abandon cleans
 * up after a waiter that leaves without a guard. The flag and the queue change only under mutex_.
 */
#include "runtime/async_mutex.h"

#include <boost/asio/error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>

#include "runtime/wait_node.h"

namespace kovraplus::runtime {

AsyncMutex::Guard& AsyncMutex::Guard::operator=(Guard&& other) noexcept {
  if (this != &other) {
    unlock();
    mutex_ = other.mutex_;
    other.mutex_ = nullptr;
  }
  return *this;
}

void AsyncMutex::Guard::unlock() {
  if (mutex_) {
    AsyncMutex* m = mutex_;
    // Cleared first, so a later unlock() or the destructor releases nothing.
    mutex_ = nullptr;
    m->release();
  }
}

void AsyncMutex::release() {
  std::lock_guard lock(mutex_);
  if (detail::WaitNode* next = detail::pop_front(queue_)) {
    next->wake();  // ownership passes directly, so nobody can barge in between
  } else {
    locked_ = false;
  }
}

// Runs when lock() ends without returning a guard: cancelled, threw, or its frame destroyed
// while parked.
struct AsyncMutex::Abandon {
  AsyncMutex& owner;
  detail::WaitNode& node;
  bool claimed = false;
  ~Abandon() {
    if (claimed) return;
    bool handed_over = false;
    {
      std::lock_guard lock(owner.mutex_);
      if (node.queued()) {
        detail::remove(owner.queue_, node);
      } else {
        handed_over = node.woken();
      }
    }
    // Outside the block above, because release() locks the same non-recursive mutex.
    if (handed_over) owner.release();
  }
};

AsyncMutex::Guard AsyncMutex::try_lock() {
  std::lock_guard lock(mutex_);
  if (locked_) return Guard();
  locked_ = true;
  return Guard(this);
}

asio::awaitable<AsyncMutex::Guard> AsyncMutex::lock() {
  if (Guard g = try_lock()) co_return std::move(g);
  detail::WaitNode node(co_await asio::this_coro::executor);
  Abandon abandon{*this, node};
  {
    std::lock_guard lock(mutex_);
    // The holder may have released since try_lock(); a node queued now would have nobody to wake
    // it.
    if (!locked_) {
      locked_ = true;
      abandon.claimed = true;
      co_return Guard(this);
    }
    detail::push_back(queue_, node);
  }
  co_await node.park(mutex_);
  {
    std::lock_guard lock(mutex_);
    // A handover that raced with a cancellation still counts. Without claimed, Abandon would
    // release the lock the guard now owns.
    if (node.woken()) {
      abandon.claimed = true;
      co_return Guard(this);
    }
  }
  throw boost::system::system_error(asio::error::operation_aborted);
}

}  // namespace kovraplus::runtime
