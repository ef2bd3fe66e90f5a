/*
 * Parks a coroutine on a timer and links such nodes into an intrusive list. wake() sets a flag and
 * expires the timer, which ends park(). The list only links nodes and owns none, so a node must
 * leave it before being destroyed.
 */
#include "runtime/wait_node.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace kovraplus::runtime::detail {

WaitNode::WaitNode(const asio::any_io_executor& ex, std::chrono::steady_clock::time_point deadline,
                   int kind)
    : kind_(kind), timer_(ex, deadline) {}

void WaitNode::wake() {
  woken_ = true;
  // Moving the expiry cancels a wait already started and lets a later one finish at once.
  timer_.expires_at(std::chrono::steady_clock::time_point::min());
}

asio::awaitable<boost::system::error_code> WaitNode::park(std::mutex& owner) {
  auto token = asio::as_tuple(asio::use_awaitable);
  auto [ec] = co_await asio::async_initiate<decltype(token), void(boost::system::error_code)>(
      [this, &owner](auto handler) {
        // If wake() got the mutex first, the expiry is already in the past and this wait completes
        // at once, so the wake is not lost.
        std::lock_guard lock(owner);
        timer_.async_wait(std::move(handler));
      },
      token);
  co_return ec;
}

void push_back(WaitQueue& q, WaitNode& n) {
  n.prev_ = q.tail;
  n.next_ = nullptr;
  if (q.tail) {
    q.tail->next_ = &n;
  } else {
    q.head = &n;
  }
  q.tail = &n;
  n.queued_ = true;
}

void remove(WaitQueue& q, WaitNode& n) {
  // Lets a waiter remove itself even after a waker has popped it.
  if (!n.queued_) return;
  // With A, B, C queued, removing B links A and C; removing A makes B the head.
  if (n.prev_) {
    n.prev_->next_ = n.next_;
  } else {
    q.head = n.next_;
  }
  if (n.next_) {
    n.next_->prev_ = n.prev_;
  } else {
    q.tail = n.prev_;
  }
  n.prev_ = n.next_ = nullptr;
  n.queued_ = false;
}

WaitNode* pop_front(WaitQueue& q) {
  WaitNode* n = q.head;
  if (n) remove(q, *n);
  return n;
}

WaitNode* front(const WaitQueue& q) { return q.head; }

void wake_all(WaitQueue& q) {
  while (WaitNode* n = pop_front(q)) n->wake();
}

}  // namespace kovraplus::runtime::detail
