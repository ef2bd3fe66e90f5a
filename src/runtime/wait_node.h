// Internal to the runtime: one coroutine parked until another thread wakes it.
//
// A parked coroutine waits on its own steady_timer, so the io_context owns the pending wait: when
// the wait is cancelled through its cancellation slot, or the io_context is destroyed, Asio
// completes or destroys the waiter like any other operation. The owner (lock, token, task handle)
// keeps nodes in a WaitQueue under its own mutex; the timer is touched only with that mutex held,
// which is what makes waking from another thread safe.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <mutex>

#include "runtime/detail/wait_queue.h"

namespace kovraplus::runtime::detail {

namespace asio = boost::asio;

class WaitNode {
 public:
  explicit WaitNode(const asio::any_io_executor& ex,
                    std::chrono::steady_clock::time_point deadline =
                        std::chrono::steady_clock::time_point::max(),
                    int kind = 0);
  WaitNode(const WaitNode&) = delete;
  WaitNode& operator=(const WaitNode&) = delete;

  // Owner mutex held. Wakes a pending park(), or makes the next park() return at once.
  void wake();
  bool woken() const { return woken_; }
  bool queued() const { return queued_; }
  int kind() const { return kind_; }

  // Suspends until wake(), the deadline, or cancellation of this wait; returns the timer's code
  // (success at the deadline, operation_aborted otherwise). Callers decide by woken(), read under
  // the owner mutex after resuming. Takes the owner mutex itself while starting the wait.
  asio::awaitable<boost::system::error_code> park(std::mutex& owner);

 private:
  friend void push_back(WaitQueue&, WaitNode&);
  friend void remove(WaitQueue&, WaitNode&);
  friend WaitNode* pop_front(WaitQueue&);
  friend WaitNode* front(const WaitQueue&);

  WaitNode* prev_ = nullptr;
  WaitNode* next_ = nullptr;
  bool queued_ = false;
  bool woken_ = false;
  int kind_;
  asio::steady_timer timer_;
};

// All with the owner mutex held.
void push_back(WaitQueue& q, WaitNode& n);
void remove(WaitQueue& q, WaitNode& n);
WaitNode* pop_front(WaitQueue& q);
WaitNode* front(const WaitQueue& q);
void wake_all(WaitQueue& q);

}  // namespace kovraplus::runtime::detail
