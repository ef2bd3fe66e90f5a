/*
 * Implements a cancel flag that coroutines can park on, with or without a deadline. Handles share
 * a CancelState; cancel() sets the flag, wakes the waiters and goes on to the children.
 * cancelled() and the token form of sleep() both wait through park_on(). Waiters and children are
 * added under the state's mutex after checking the flag, so cancel() either finds them or they see
 * the flag.
 */
#include "runtime/cancellation.h"

#include <atomic>
#include <boost/asio/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>
#include <mutex>
#include <utility>
#include <vector>

#include "runtime/wait_node.h"

namespace kovraplus::runtime {

namespace detail {
struct CancelState {
  std::mutex mutex;
  std::atomic<bool> cancelled{false};
  detail::WaitQueue waiters;
  // Weak, so a parent does not keep dropped child tokens alive.
  std::vector<std::weak_ptr<CancelState>> children;
};
}  // namespace detail

using detail::CancelState;

CancellationToken::CancellationToken() : state_(std::make_shared<CancelState>()) {}

CancellationToken::CancellationToken(std::shared_ptr<CancelState> state) : state_(std::move(state)) {}

void CancellationToken::cancel() const {
  std::vector<std::shared_ptr<CancelState>> pending{state_};
  // Iterative, so a deep chain of children cannot exhaust the stack.
  while (!pending.empty()) {
    std::shared_ptr<CancelState> s = std::move(pending.back());
    pending.pop_back();
    std::lock_guard lock(s->mutex);
    // Already cancelled, so an earlier call has taken over its waiters and children.
    if (s->cancelled.exchange(true)) continue;
    detail::wake_all(s->waiters);
    for (auto& weak : s->children) {
      if (auto child = weak.lock()) pending.push_back(std::move(child));
    }
    s->children.clear();
  }
}

bool CancellationToken::is_cancelled() const { return state_->cancelled.load(); }

CancellationToken CancellationToken::child() const {
  auto child_state = std::make_shared<CancelState>();
  // Held across check and insert; a cancel() in between would miss the new child.
  std::lock_guard lock(state_->mutex);
  if (state_->cancelled.load()) {
    child_state->cancelled = true;
  } else {
    // Prunes dead entries, so a long-lived token does not pile up short-lived children.
    std::erase_if(state_->children, [](const auto& weak) { return weak.expired(); });
    state_->children.push_back(child_state);
  }
  return CancellationToken(std::move(child_state));
}

namespace {

// Takes a parked waiter off the token if its coroutine ends without being woken.
struct Unpark {
  CancelState& state;
  detail::WaitNode& node;
  ~Unpark() {
    std::lock_guard lock(state.mutex);
    // Also runs after a wake, so remove() must accept a node that has left the queue.
    detail::remove(state.waiters, node);
  }
};

// Parks until the token is cancelled or the deadline passes; true when cancelled.
asio::awaitable<bool> park_on(std::shared_ptr<CancelState> state, std::chrono::steady_clock::time_point deadline) {
  if (state->cancelled.load()) co_return true;
  detail::WaitNode node(co_await asio::this_coro::executor, deadline);
  Unpark unpark{*state, node};
  {
    std::lock_guard lock(state->mutex);
    // A cancel() since the first check has already emptied the queue and would not wake this node.
    if (state->cancelled.load()) co_return true;
    detail::push_back(state->waiters, node);
  }
  boost::system::error_code ec = co_await node.park(state->mutex);
  {
    std::lock_guard lock(state->mutex);
    // Checked before ec, so a cancelled token wins over a wait that was cancelled at the same
    // time.
    if (node.woken()) co_return true;
  }
  // Not woken by the token: the deadline passed, or this wait itself was cancelled.
  if (ec) throw boost::system::system_error(ec);
  co_return false;
}

// Takes the shared_ptr by value so the coroutine frame owns the state; a member coroutine would
// hold only a pointer to the token.
asio::awaitable<void> wait_cancelled(std::shared_ptr<CancelState> state) {
  (void)co_await park_on(std::move(state), std::chrono::steady_clock::time_point::max());
}

}  // namespace

asio::awaitable<void> CancellationToken::cancelled() const { return wait_cancelled(state_); }

asio::awaitable<SleepOutcome> sleep(std::chrono::steady_clock::duration duration,
                                    CancellationToken token) {
  using Clock = std::chrono::steady_clock;
  // Read once, so the overflow check and the sum use the same instant. A duration::max() sleep
  // exceeds max() - now and gets the deadline max().
  const Clock::time_point now = Clock::now();
  // Saturate: a "forever" duration must not wrap round into the past.
  const Clock::time_point deadline =
      duration >= Clock::time_point::max() - now ? Clock::time_point::max() : now + duration;
  bool cancelled = co_await park_on(std::move(token.state_), deadline);
  co_return cancelled ? SleepOutcome::Cancelled : SleepOutcome::Elapsed;
}

asio::awaitable<void> sleep(std::chrono::steady_clock::duration duration) {
  // No token here: only cancelling the wait itself ends this early, and that throws.
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace kovraplus::runtime
