// AsyncMutex: a mutual-exclusion lock for coroutines, handed to waiters in strict FIFO order.
//
// Threads: lock(), try_lock() and the guards may be used from any thread and any executor.
// A waiter that is cancelled (its wait's cancellation slot, e.g. `||` with a timer) or whose
// coroutine is destroyed while queued leaves the queue and never holds the lock; if the lock was
// already handed to it, it passes straight on to the next waiter. The mutex must outlive its
// waiters and guards.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <mutex>

#include "runtime/detail/wait_queue.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::runtime {

class AsyncMutex {
 public:
  // Owns the lock until destroyed or unlock(). Default-constructed and moved-from guards own
  // nothing.
  class [[nodiscard]] Guard {
   public:
    Guard() = default;
    Guard(Guard&& other) noexcept : mutex_(other.mutex_) { other.mutex_ = nullptr; }
    Guard& operator=(Guard&& other) noexcept;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { unlock(); }

    bool owns_lock() const { return mutex_ != nullptr; }
    explicit operator bool() const { return owns_lock(); }
    void unlock();

   private:
    friend class AsyncMutex;
    explicit Guard(AsyncMutex* mutex) : mutex_(mutex) {}
    AsyncMutex* mutex_ = nullptr;
  };

  AsyncMutex() = default;
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  // Waits for the lock. Throws boost::system::system_error (operation_aborted) when the wait is
  // cancelled.
  asio::awaitable<Guard> lock();
  // Takes the lock only if it is free and nobody is queued; else an empty guard.
  Guard try_lock();

 private:
  struct Abandon;
  void release();

  std::mutex mutex_;
  bool locked_ = false;  // stays true while ownership passes from one holder to the next
  detail::WaitQueue queue_;
};

}  // namespace kovraplus::runtime
