// The bounded queue of commands from the client's users to its connection. Senders wait while it
// is full; the connection takes commands in batches. Waits are cancellable through their
// cancellation slots and leave the queue consistent when cancelled.
// Threads: any thread, any executor.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/result.h"
#include "runtime/channel.h"
#include "runtime/detail/wait_queue.h"

namespace kovraplus::stream::nats::detail {

namespace asio = boost::asio;

// A one-shot answer to a command. If the command is dropped unanswered (queue closed, connection
// lost) its waiter still gets an error.
class Completion {
 public:
  using ResultChannel = runtime::Channel<Result<>>;
  Completion(std::shared_ptr<ResultChannel> channel, std::string dropped_text)
      : channel_(std::move(channel)), dropped_text_(std::move(dropped_text)) {}
  Completion(const Completion&) = delete;
  Completion& operator=(const Completion&) = delete;
  ~Completion() { complete(fail(dropped_text_)); }
  void complete(Result<> result);

 private:
  std::shared_ptr<ResultChannel> channel_;
  std::string dropped_text_;
};

struct Command {
  enum class Kind { Publish, Subscribe, Flush, Close, Wake };
  Kind kind = Kind::Wake;
  std::string bytes;                       // Publish: the encoded operation
  std::uint64_t sid = 0;                   // Subscribe
  std::unique_ptr<Completion> completion;  // Flush
};

class CommandQueue {
 public:
  explicit CommandQueue(std::size_t capacity);
  ~CommandQueue();
  CommandQueue(const CommandQueue&) = delete;
  CommandQueue& operator=(const CommandQueue&) = delete;

  // Waits for room; false when the queue is closed. Throws operation_aborted when cancelled.
  asio::awaitable<bool> push(Command command);
  // Queues only if there is room and the queue is open.
  bool try_push(Command command);
  // Waits for at least one command and moves up to `max` into `out`; false once closed.
  asio::awaitable<bool> pop_batch(std::vector<Command>& out, std::size_t max);
  // Refuses further commands and drops the queued ones (their completions report the loss).
  void close();
  bool closed() const;

 private:
  mutable std::mutex mutex_;
  std::deque<Command> commands_;
  const std::size_t capacity_;
  bool closed_ = false;
  runtime::detail::WaitQueue senders_;
  runtime::detail::WaitQueue receivers_;
};

}  // namespace kovraplus::stream::nats::detail
