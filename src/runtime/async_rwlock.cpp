/*
 * Tracks active readers and a writer flag, with a single queue for both kinds of waiter. acquire()
 * takes the lock if nothing stands in the way, else parks. Releases and departing waiters call
 * admit_waiters(), which records the new holder before waking it. This state changes only under
 * mutex_.
 */
#include "runtime/async_rwlock.h"

#include <boost/asio/error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>

#include "runtime/wait_node.h"

namespace kovraplus::runtime {
namespace {
constexpr int READER = 0;
constexpr int WRITER = 1;
}  // namespace

// With R R W R queued on a free lock, two readers enter (readers_ = 2) and the writer stops the
// loop. Once both release, the writer enters alone; its release admits the last reader.
void AsyncRwLock::admit_waiters() {
  while (detail::WaitNode* next = detail::front(queue_)) {
    if (next->kind() == WRITER) {
      if (writer_ || readers_ > 0) return;
      writer_ = true;
      detail::pop_front(queue_)->wake();
      return;
    }
    if (writer_) return;
    ++readers_;
    detail::pop_front(queue_)->wake();
  }
}

void AsyncRwLock::release(bool write) {
  std::lock_guard lock(mutex_);
  if (write) {
    writer_ = false;
  } else {
    --readers_;
  }
  admit_waiters();
}

// Runs when acquire() ends without claiming the lock: cancelled, threw, or its frame destroyed
// while parked.
struct AsyncRwLock::Abandon {
  AsyncRwLock& owner;
  detail::WaitNode& node;
  bool claimed = false;
  ~Abandon() {
    if (claimed) return;
    std::lock_guard lock(owner.mutex_);
    if (node.queued()) {
      // A writer leaving the queue may be what held back the readers behind it.
      detail::remove(owner.queue_, node);
    } else if (node.woken()) {
      // Already admitted, so the hold recorded for it must be given back.
      if (node.kind() == WRITER) {
        owner.writer_ = false;
      } else {
        --owner.readers_;
      }
    } else {
      return;
    }
    owner.admit_waiters();
  }
};

template <bool Write>
asio::awaitable<AsyncRwLock::BasicGuard<Write>> AsyncRwLock::acquire() {
  // Tests and takes in one step, with mutex_ held. A non-empty queue also refuses, so newcomers
  // cannot overtake.
  auto free_now = [this] {
    if (Write) {
      if (writer_ || readers_ > 0 || queue_.head) return false;
      writer_ = true;
    } else {
      if (writer_ || queue_.head) return false;
      ++readers_;
    }
    return true;
  };
  {
    std::lock_guard lock(mutex_);
    if (free_now()) co_return BasicGuard<Write>(this);
  }
  detail::WaitNode node(co_await asio::this_coro::executor,
                        std::chrono::steady_clock::time_point::max(), Write ? WRITER : READER);
  Abandon abandon{*this, node};
  {
    std::lock_guard lock(mutex_);
    // Second try: the lock may have been freed while mutex_ was not held.
    if (free_now()) {
      abandon.claimed = true;
      co_return BasicGuard<Write>(this);
    }
    detail::push_back(queue_, node);
  }
  co_await node.park(mutex_);
  {
    std::lock_guard lock(mutex_);
    // admit_waiters() has already counted this waiter, so only the guard is made.
    if (node.woken()) {
      abandon.claimed = true;
      co_return BasicGuard<Write>(this);
    }
  }
  throw boost::system::system_error(asio::error::operation_aborted);
}

asio::awaitable<AsyncRwLock::ReadGuard> AsyncRwLock::read() { return acquire<false>(); }

asio::awaitable<AsyncRwLock::WriteGuard> AsyncRwLock::write() { return acquire<true>(); }

}  // namespace kovraplus::runtime
