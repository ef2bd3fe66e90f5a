/*
 * Records that a task has ended, with its exception if any, and releases those waiting for it.
 * complete() wakes coroutines parked in wait() through the node queue, and threads in
 * wait_blocking() through the condition variable. Neither wait rethrows the task's exception;
 * callers read it from error().
 */
#include <boost/asio/error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>
#include <stdexcept>

#include "runtime/runtime.h"
#include "runtime/wait_node.h"

namespace kovraplus::runtime::detail {

void JoinStateBase::complete(std::exception_ptr error) {
  {
    std::lock_guard lock(mutex_);
    // The first call wins; a later one is dropped along with its error.
    if (done_) return;
    done_ = true;
    error_ = std::move(error);
    wake_all(waiters_);
  }
  done_cv_.notify_all();
}

bool JoinStateBase::finished() const {
  std::lock_guard lock(mutex_);
  return done_;
}

std::exception_ptr JoinStateBase::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void JoinStateBase::wait_blocking() {
  std::unique_lock lock(mutex_);
  done_cv_.wait(lock, [this] { return done_; });
}

namespace {
// Takes a parked waiter off the queue if its coroutine ends without being woken.
struct Unpark {
  std::mutex& mutex;
  WaitQueue& queue;
  WaitNode& node;
  ~Unpark() {
    std::lock_guard lock(mutex);
    remove(queue, node);
  }
};
}  // namespace

asio::awaitable<void> JoinStateBase::wait() {
  {
    std::lock_guard lock(mutex_);
    if (done_) co_return;
  }
  WaitNode node(co_await asio::this_coro::executor);
  Unpark unpark{mutex_, waiters_, node};
  {
    std::lock_guard lock(mutex_);
    // complete() may have run since the first check and would not wake a node queued now.
    if (done_) co_return;
    push_back(waiters_, node);
  }
  co_await node.park(mutex_);
  // Declared after unpark, so it unlocks before Unpark locks the same mutex.
  std::lock_guard lock(mutex_);
  if (!node.woken()) throw boost::system::system_error(asio::error::operation_aborted);
}

}  // namespace kovraplus::runtime::detail
