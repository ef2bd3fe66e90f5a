/*
 * Passes commands from many coroutines to the connection's writer under one mutex. push and
 * pop_batch work alike: they look at the queue, and if they cannot go on they look once more while
 * linking a node into their wait list, park, and start again from the top. A change wakes the
 * whole other side, so a woken waiter has no claim and checks again.
 */
#include "stream/nats/command_queue.h"

#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>

#include "runtime/wait_node.h"

namespace kovraplus::stream::nats::detail {
namespace {

using runtime::detail::WaitNode;
using runtime::detail::WaitQueue;

// Takes a parked waiter off its queue however its coroutine ends.
struct Unpark {
  std::mutex& mutex;
  WaitQueue& queue;
  WaitNode& node;
  ~Unpark() {
    std::lock_guard lock(mutex);
    runtime::detail::remove(queue, node);
  }
};

}  // namespace

void Completion::complete(Result<> result) {
  // The channel is let go after the first answer, so a second complete, including the
  // destructor's, does nothing.
  if (!channel_) return;
  channel_->try_send(boost::system::error_code{}, std::move(result));
  channel_.reset();
}

CommandQueue::CommandQueue(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

CommandQueue::~CommandQueue() = default;

asio::awaitable<bool> CommandQueue::push(Command command) {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) co_return false;
      if (commands_.size() < capacity_) {
        commands_.push_back(std::move(command));
        runtime::detail::wake_all(receivers_);
        co_return true;
      }
    }
    WaitNode node(co_await asio::this_coro::executor);
    {
      std::lock_guard lock(mutex_);
      // Room may have appeared since the lock was released; a node linked now would have missed
      // that wake-up.
      if (closed_ || commands_.size() < capacity_) continue;
      runtime::detail::push_back(senders_, node);
    }
    Unpark unpark{mutex_, senders_, node};
    auto ec = co_await node.park(mutex_);
    // Declared after unpark and so released before it: unpark's destructor takes the same mutex.
    std::lock_guard lock(mutex_);
    if (!node.woken() && ec) throw boost::system::system_error(ec);
  }
}

bool CommandQueue::try_push(Command command) {
  std::lock_guard lock(mutex_);
  if (closed_ || commands_.size() >= capacity_) return false;
  commands_.push_back(std::move(command));
  runtime::detail::wake_all(receivers_);
  return true;
}

asio::awaitable<bool> CommandQueue::pop_batch(std::vector<Command>& out, std::size_t max) {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (!commands_.empty()) {
        // Counts what out already holds: with max 4096 and an empty out, 5000 queued commands
        // leave as 4096 and then 904.
        while (!commands_.empty() && out.size() < max) {
          out.push_back(std::move(commands_.front()));
          commands_.pop_front();
        }
        runtime::detail::wake_all(senders_);
        co_return true;
      }
      if (closed_) co_return false;
    }
    WaitNode node(co_await asio::this_coro::executor);
    {
      std::lock_guard lock(mutex_);
      if (closed_ || !commands_.empty()) continue;
      runtime::detail::push_back(receivers_, node);
    }
    Unpark unpark{mutex_, receivers_, node};
    auto ec = co_await node.park(mutex_);
    std::lock_guard lock(mutex_);
    if (!node.woken() && ec) throw boost::system::system_error(ec);
  }
}

void CommandQueue::close() {
  // Destroyed after the lock is released, since dropping a command may run its Completion, which
  // sends into a channel.
  std::deque<Command> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(commands_);
    runtime::detail::wake_all(senders_);
    runtime::detail::wake_all(receivers_);
  }
}

bool CommandQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace kovraplus::stream::nats::detail
