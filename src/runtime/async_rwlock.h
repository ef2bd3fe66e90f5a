// AsyncRwLock: a fair read-write lock for coroutines.
//
// Waiters are served in arrival order: once a writer waits, readers arriving after it queue
// behind it; when the writer is done, the run of readers queued right behind it gets in together.
// Nobody starves.
//
// Threads: read(), write() and the guards may be used from any thread and any executor. A waiter
// that is cancelled or whose coroutine is destroyed while queued never holds the lock, and its
// leaving lets in whoever it was holding up. The lock must outlive its waiters and guards.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <mutex>

#include "runtime/detail/wait_queue.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::runtime {

class AsyncRwLock {
 public:
  template <bool Write>
  class [[nodiscard]] BasicGuard {
   public:
    BasicGuard() = default;
    BasicGuard(BasicGuard&& other) noexcept : lock_(other.lock_) { other.lock_ = nullptr; }
    BasicGuard& operator=(BasicGuard&& other) noexcept {
      if (this != &other) {
        unlock();
        lock_ = other.lock_;
        other.lock_ = nullptr;
      }
      return *this;
    }
    BasicGuard(const BasicGuard&) = delete;
    BasicGuard& operator=(const BasicGuard&) = delete;
    ~BasicGuard() { unlock(); }

    bool owns_lock() const { return lock_ != nullptr; }
    explicit operator bool() const { return owns_lock(); }
    void unlock() {
      if (lock_) {
        AsyncRwLock* l = lock_;
        lock_ = nullptr;
        l->release(Write);
      }
    }

   private:
    friend class AsyncRwLock;
    explicit BasicGuard(AsyncRwLock* lock) : lock_(lock) {}
    AsyncRwLock* lock_ = nullptr;
  };
  using ReadGuard = BasicGuard<false>;
  using WriteGuard = BasicGuard<true>;

  AsyncRwLock() = default;
  AsyncRwLock(const AsyncRwLock&) = delete;
  AsyncRwLock& operator=(const AsyncRwLock&) = delete;

  // Both throw boost::system::system_error (operation_aborted) when the wait is cancelled.
  asio::awaitable<ReadGuard> read();
  asio::awaitable<WriteGuard> write();

 private:
  struct Abandon;
  template <bool Write>
  asio::awaitable<BasicGuard<Write>> acquire();
  void release(bool write);
  void admit_waiters();  // with mutex_ held

  std::mutex mutex_;
  std::size_t readers_ = 0;
  bool writer_ = false;
  detail::WaitQueue queue_;
};

}  // namespace kovraplus::runtime
