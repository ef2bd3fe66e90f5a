// CancellationToken: the way long-lived tasks are told to end, and the sleeps they wait in.
//
// Threads: every member and function here may be used from any thread; the awaitables resume on
// the awaiting coroutine's executor.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <memory>

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::runtime {

namespace detail {
struct CancelState;
}

enum class SleepOutcome { Elapsed, Cancelled };

// A cheap handle to one shared cancelled flag. Copies share the flag; once cancelled it stays
// cancelled.
class CancellationToken {
 public:
  CancellationToken();

  // Cancels this token and its children, waking everything that waits on them.
  void cancel() const;
  bool is_cancelled() const;

  // Completes when the token is cancelled (at once if it already is). The awaitable keeps the
  // token's state alive, so it may outlive this handle.
  asio::awaitable<void> cancelled() const;

  // A token cancelled together with this one (or on its own), never the other way round.
  CancellationToken child() const;

 private:
  explicit CancellationToken(std::shared_ptr<detail::CancelState> state);
  std::shared_ptr<detail::CancelState> state_;

  friend asio::awaitable<SleepOutcome> sleep(std::chrono::steady_clock::duration,
                                             CancellationToken);
};

// Sleeps for `duration`, or less when the token is cancelled first.
asio::awaitable<SleepOutcome> sleep(std::chrono::steady_clock::duration duration,
                                    CancellationToken token);
asio::awaitable<void> sleep(std::chrono::steady_clock::duration duration);

}  // namespace kovraplus::runtime
