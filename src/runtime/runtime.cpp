#include "runtime/runtime.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "runtime/blocking_pool.h"
#include "runtime/detail/run_here_executor.h"
#include "runtime/shutdown_steps.h"

namespace kovraplus::runtime {
namespace {

thread_local bool t_on_worker = false;
thread_local bool t_run_here = false;

// Runs io until it stops or runs out of work; a handler's exception is reported, not fatal.
void run_reporting(asio::io_context& io, const char* where) {
  for (;;) {
    try {
      io.run();
      return;
    } catch (const std::exception& e) {
      report_task_error(std::string("handler threw on ") + where + ": " + e.what());
    } catch (...) {
      report_task_error(std::string("handler threw a non-standard exception on ") + where);
    }
  }
}

void run_worker(asio::io_context& io) {
  t_on_worker = true;
  run_reporting(io, "a runtime worker");
}

struct Runtime {
  explicit Runtime(unsigned threads) : io(static_cast<int>(threads)), work(io.get_executor()) {
    workers.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) workers.emplace_back([this] { run_worker(io); });
  }

  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  detail::BlockingPool blocking;
  std::vector<std::thread> workers;
};

// A task's io_context and the one thread that runs it.
struct OwnThread {
  asio::io_context io{1};
  std::thread thread;
};

std::mutex g_own_mutex;
// The running ones; a thread whose task has ended takes itself out and leaves its handle in
// g_ended_threads, to be joined by the next spawn or by shutdown(): a detached thread could still
// be destroying its task's io_context while the program's statics are destroyed. Never destroyed
// by static destruction: a joinable thread there would end the process.
auto& g_own_threads = *new std::unordered_map<OwnThread*, std::shared_ptr<OwnThread>>();
auto& g_ended_threads = *new std::vector<std::thread>();

// Joins the threads whose tasks have ended; they have at most their io_context left to destroy.
void join_ended_threads() {
  std::vector<std::thread> ended;
  {
    std::lock_guard lock(g_own_mutex);
    ended.swap(g_ended_threads);
  }
  for (auto& t : ended) {
    // A task's destructor running on its own ended thread may spawn: that thread is not joined
    // by itself, it goes back for the next one.
    if (t.get_id() == std::this_thread::get_id()) {
      std::lock_guard lock(g_own_mutex);
      g_ended_threads.push_back(std::move(t));
      continue;
    }
    t.join();
  }
}

std::mutex g_steps_mutex;
auto& g_shutdown_steps = *new std::vector<std::function<void()>>();

std::mutex g_lifecycle_mutex;
// Never destroyed by static destruction: workers may still be running at exit.
std::atomic<Runtime*> g_runtime{nullptr};

Runtime& current() {
  if (Runtime* rt = g_runtime.load(std::memory_order_acquire)) return *rt;
  std::lock_guard lock(g_lifecycle_mutex);
  if (Runtime* rt = g_runtime.load(std::memory_order_acquire)) return *rt;
  auto* rt = new Runtime(std::max(2u, std::thread::hardware_concurrency()));
  g_runtime.store(rt, std::memory_order_release);
  return *rt;
}

std::mutex g_hook_mutex;
std::function<void(std::string_view)> g_hook;

void describe_and_report(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    report_task_error(std::string("detached task failed: ") + ex.what());
  } catch (...) {
    report_task_error("detached task failed with a non-standard exception");
  }
}

}  // namespace

asio::io_context& shared() { return current().io; }

asio::any_io_executor executor() { return current().io.get_executor(); }

bool on_runtime_thread() { return t_on_worker; }

namespace {

// Stops and joins the tasks' own threads, also those started while it waited for others; their
// io_contexts go into `stopped`, to be destroyed once nothing can hand them a completion.
void join_own_threads(std::vector<std::shared_ptr<OwnThread>>& stopped) {
  for (;;) {
    std::unordered_map<OwnThread*, std::shared_ptr<OwnThread>> own;
    {
      std::lock_guard lock(g_own_mutex);
      own.swap(g_own_threads);
    }
    join_ended_threads();
    if (own.empty()) return;
    for (auto& [raw, t] : own) t->io.stop();
    for (auto& [raw, t] : own) t->thread.join();
    for (auto& [raw, t] : own) stopped.push_back(std::move(t));
  }
}

// One runtime to its end. It stays the current one until no thread of it (worker, task's own
// thread, blocking job) runs any more: a task that starts work meanwhile, as a connection's last
// events do, hands it to this stopping runtime, which destroys it, instead of starting a fresh
// runtime that nothing would stop.
void stop_runtime(Runtime* rt) {
  // Every thread that runs tasks stops first: the tasks' own threads, then the workers, then the
  // own threads the workers started meanwhile. Their io_contexts stay until the shutdown steps
  // have run, since a step may still hand a completion to one of them; destroying them then
  // destroys every task left suspended.
  std::vector<std::shared_ptr<OwnThread>> own;
  join_own_threads(own);
  if (rt) {
    rt->work.reset();
    rt->io.stop();
    for (auto& t : rt->workers) t.join();
  }
  join_own_threads(own);
  std::vector<std::function<void()>> steps;
  {
    std::lock_guard lock(g_steps_mutex);
    steps = g_shutdown_steps;
  }
  for (auto& step : steps) step();
  // Their tasks may still post to the shared runtime while they are destroyed, so they go first.
  own.clear();
  if (rt) {
    // Jobs still queued are dropped; their completions go to the (stopped) io_context, which
    // destroys them with every other suspended task below.
    rt->blocking.stop();
  }
  join_own_threads(own);
  own.clear();
  {
    // Only this one: without a runtime to stop, one started meanwhile is the next round's.
    std::lock_guard lock(g_lifecycle_mutex);
    Runtime* expected = rt;
    g_runtime.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
  }
  // A destructor run here that starts work finds no runtime and starts a fresh one, which the
  // next round of shutdown() stops.
  delete rt;
}

}  // namespace

void shutdown() {
  detail::require_off_runtime("runtime::shutdown");
  // Bounded: a task whose destruction starts another, round after round, is not waited for.
  constexpr int MAX_ROUNDS = 8;
  for (int round = 0; round < MAX_ROUNDS; ++round) {
    Runtime* rt = g_runtime.load(std::memory_order_acquire);
    bool own_left = false;
    {
      std::lock_guard lock(g_own_mutex);
      own_left = !g_own_threads.empty() || !g_ended_threads.empty();
    }
    if (!rt && !own_left && round > 0) return;
    stop_runtime(rt);
  }
}

void add_shutdown_step(std::function<void()> step) {
  std::lock_guard lock(g_steps_mutex);
  g_shutdown_steps.push_back(std::move(step));
}

void set_task_error_hook(std::function<void(std::string_view)> hook) {
  std::lock_guard lock(g_hook_mutex);
  g_hook = std::move(hook);
}

void report_task_error(std::string_view message) {
  std::function<void(std::string_view)> hook;
  {
    std::lock_guard lock(g_hook_mutex);
    hook = g_hook;
  }
  if (hook) {
    hook(message);
  } else {
    std::fprintf(stderr, "kovraplus::runtime: %.*s\n", static_cast<int>(message.size()),
                 message.data());
  }
}

void spawn(asio::awaitable<void> task) {
  asio::co_spawn(asio::make_strand(detail::RunHereExecutor(shared().get_executor())), std::move(task),
                 [](std::exception_ptr e) {
                   if (e) describe_and_report(e);
                 });
}

void spawn_on_own_thread(asio::awaitable<void> task) {
  join_ended_threads();
  auto own = std::make_shared<OwnThread>();
  asio::co_spawn(own->io, std::move(task), [](std::exception_ptr e) {
    if (e) describe_and_report(e);
  });
  // Held while the thread starts, so that it cannot take itself out before it is registered.
  std::lock_guard lock(g_own_mutex);
  g_own_threads.emplace(own.get(), own);
  own->thread = std::thread([own] {
    // Waiting for the runtime here would stall the task's loop, so this counts as a runtime thread.
    t_on_worker = true;
    run_reporting(own->io, "a task's own thread");
    std::lock_guard exit_lock(g_own_mutex);
    // Gone from the list means shutdown() has it and joins this thread.
    if (g_own_threads.erase(own.get()) != 0) g_ended_threads.push_back(std::move(own->thread));
  });
}

namespace detail {

void set_run_here(bool on) noexcept { t_run_here = on; }

bool take_run_here() noexcept {
  const bool taken = t_run_here;
  t_run_here = false;
  return taken;
}

void require_off_runtime(const char* what) {
  if (t_on_worker) {
    throw std::logic_error(std::string(what) + " called on a runtime worker thread");
  }
}

void submit_blocking(UniqueTask job) { current().blocking.submit(std::move(job)); }

std::exception_ptr abandoned_task_error() {
  return std::make_exception_ptr(std::runtime_error("task was stopped before it finished"));
}

}  // namespace detail
}  // namespace kovraplus::runtime
