// The shared async runtime: one io_context run by worker threads, a blocking pool, and the ways
// to start work on them.
//
// Threads:
// - shared(), executor(), spawn(), spawn_with_handle(), set_task_error_hook(): any thread.
// - spawn_blocking(): from a coroutine; resumes on that coroutine's executor.
// - block_on(), JoinHandle::get(), shutdown(): any thread that is not a runtime worker or a task's
//   own thread (it would wait on itself); they throw std::logic_error when called on one.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "runtime/detail/outcome.h"
#include "runtime/detail/unique_task.h"
#include "runtime/detail/wait_queue.h"

namespace boost::asio {
class io_context;
}

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::runtime {

// The shared io_context, created with its workers on first use. Its executor is multi-threaded;
// spawn() gives every task its own strand on it.
asio::io_context& shared();
asio::any_io_executor executor();

// True on a runtime worker thread and on a task's own thread (spawn_on_own_thread).
bool on_runtime_thread();

// Stops the runtime: workers stop and are joined, the blocking pool finishes the jobs it is
// running and drops queued ones, then suspended tasks are destroyed (their destructors run).
// Work started while it stops (a task's spawn, a blocking job, a thread of its own) belongs to the
// stopping runtime and goes with it; a runtime that a destructor starts meanwhile is stopped too.
// A later shared() starts a fresh runtime. Executors taken before are invalid afterwards.
// Call it before the process exits; the runtime is not torn down by static destruction.
void shutdown();

// Receives one line per unhandled exception of a detached task and per runtime fault
// (e.g. post_to_main without a dispatcher). Default: a line on stderr. nullptr restores it.
void set_task_error_hook(std::function<void(std::string_view)> hook);
void report_task_error(std::string_view message);

// Starts a task on its own strand of the shared runtime and forgets it; an exception that leaves
// the task goes to the task error hook.
void spawn(asio::awaitable<void> task);

// Starts a task on an io_context of its own, run by a thread of its own that ends with the task:
// for a loop that must never wait for a shared worker to be free or woken (a connection's socket
// reader). shutdown() stops these first and destroys the tasks they left suspended.
void spawn_on_own_thread(asio::awaitable<void> task);

// Dispatches `f` to `executor`; when that is a spawned task's strand with nothing else running
// on it, `f` runs here, on this thread, before run_here() returns, with the strand held, instead
// of being queued for a worker. For a thread of its own handing a message to a waiting consumer:
// the consumer then runs on the thread that is already awake.
template <class Executor, class F>
void run_here(const Executor& executor, F&& f);

namespace detail {

template <class T>
asio::awaitable<void> discard_result(asio::awaitable<T> task) {
  (void)co_await std::move(task);
}

// Completion state shared by a task and its JoinHandle.
class JoinStateBase {
 public:
  JoinStateBase() = default;
  JoinStateBase(const JoinStateBase&) = delete;
  JoinStateBase& operator=(const JoinStateBase&) = delete;

  // From the task; the first call counts. Wakes every waiter.
  void complete(std::exception_ptr error);
  bool finished() const;
  // Resumes once complete() has run; *this must outlive the wait.
  asio::awaitable<void> wait();
  void wait_blocking();
  std::exception_ptr error() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::exception_ptr error_;
  WaitQueue waiters_;
};

template <class T>
struct JoinState : JoinStateBase {
  std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
};

// A task stopped before it finished (runtime shut down) still completes its handle.
std::exception_ptr abandoned_task_error();

// Owned by the task's frame as a parameter, so it also runs when the frame is destroyed before
// the task ever started.
template <class T>
class CompleteOnExit {
 public:
  explicit CompleteOnExit(std::shared_ptr<JoinState<T>> state) : state_(std::move(state)) {}
  CompleteOnExit(CompleteOnExit&&) noexcept = default;
  CompleteOnExit& operator=(CompleteOnExit&&) = delete;
  ~CompleteOnExit() {
    if (state_ && !state_->finished()) state_->complete(abandoned_task_error());
  }
  JoinState<T>& state() { return *state_; }

 private:
  std::shared_ptr<JoinState<T>> state_;
};

template <class T>
asio::awaitable<void> run_joined(asio::awaitable<T> task, CompleteOnExit<T> exit_guard) {
  JoinState<T>& state = exit_guard.state();
  std::exception_ptr error;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      state.value.emplace();
    } else {
      state.value.emplace(co_await std::move(task));
    }
  } catch (...) {
    error = std::current_exception();
  }
  state.complete(error);
}

template <class T>
asio::awaitable<T> join_state(std::shared_ptr<JoinState<T>> state) {
  co_await state->wait();
  if (auto error = state->error()) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<T>) co_return std::move(*state->value);
}

void require_off_runtime(const char* what);

}  // namespace detail

template <class T>
void spawn(asio::awaitable<T> task) {
  spawn(detail::discard_result(std::move(task)));
}

// A handle to a spawned task's result. Dropping it leaves the task running. Take the result once,
// with join() from a coroutine or get() from a plain thread; the task's exception is rethrown there.
template <class T>
class JoinHandle {
 public:
  explicit JoinHandle(std::shared_ptr<detail::JoinState<T>> state) : state_(std::move(state)) {}

  bool is_finished() const { return state_->finished(); }

  asio::awaitable<T> join() { return detail::join_state(state_); }

  T get() {
    detail::require_off_runtime("JoinHandle::get");
    state_->wait_blocking();
    if (auto error = state_->error()) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*state_->value);
  }

 private:
  std::shared_ptr<detail::JoinState<T>> state_;
};

template <class T>
JoinHandle<T> spawn_with_handle(asio::awaitable<T> task) {
  auto state = std::make_shared<detail::JoinState<T>>();
  detail::CompleteOnExit<T> exit_guard(state);
  spawn(detail::run_joined(std::move(task), std::move(exit_guard)));
  return JoinHandle<T>(std::move(state));
}

// Runs a task on the shared runtime and blocks the calling thread until it ends: for tests and
// for the main thread's final close.
template <class T>
T block_on(asio::awaitable<T> task) {
  detail::require_off_runtime("block_on");
  return spawn_with_handle(std::move(task)).get();
}

namespace detail {
void set_run_here(bool on) noexcept;
}  // namespace detail

template <class Executor, class F>
void run_here(const Executor& executor, F&& f) {
  detail::set_run_here(true);
  try {
    asio::dispatch(executor, std::forward<F>(f));
  } catch (...) {
    detail::set_run_here(false);
    throw;
  }
  // Not taken when the strand was busy on another thread: the function waits its turn there.
  detail::set_run_here(false);
}

namespace detail {
// Queues a job on the blocking pool; a stopped pool drops it.
void submit_blocking(UniqueTask job);
}  // namespace detail

// Runs f on the blocking pool (SQLite, files, blocking probes) and resumes the calling coroutine
// on its own executor with f's value, or rethrows f's exception there.
// g++ 12 destroys a lambda temporary built inside a co_await expression twice: when f captures
// anything by value, name it first (`auto job = [s = std::move(s)] {...};
// co_await spawn_blocking(std::move(job));`).
template <class F>
auto spawn_blocking(F f) -> asio::awaitable<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  detail::Outcome<R> outcome;
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
      [&f, &outcome](auto handler) {
        auto work = asio::make_work_guard(asio::get_associated_executor(handler));
        detail::submit_blocking([handler = std::move(handler), work = std::move(work),
                                 f = std::move(f), &outcome]() mutable {
          outcome.run(f);
          asio::post(std::move(handler));
        });
      },
      asio::use_awaitable);
  co_return outcome.take();
}

}  // namespace kovraplus::runtime
