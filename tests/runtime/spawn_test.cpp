#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <condition_variable>
#include <memory>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "runtime/cancellation.h"
#include "runtime/runtime.h"
#include "runtime_test_support.h"

namespace kovraplus::runtime {
namespace {

using namespace std::chrono_literals;
using testing::RuntimeTest;
using testing::wait_until;

using SpawnTest = RuntimeTest;

struct BlockingRun {
  bool ran_off_runtime = false;
  bool resumed_on_runtime = false;
};

asio::awaitable<BlockingRun> where_blocking_work_runs() {
  BlockingRun run;
  run.ran_off_runtime = co_await spawn_blocking([] { return !on_runtime_thread(); });
  run.resumed_on_runtime = on_runtime_thread();
  co_return run;
}

TEST_F(SpawnTest, BlockingWorkRunsOffTheRuntimeAndResumesOnIt) {
  BlockingRun run = block_on(where_blocking_work_runs());
  EXPECT_TRUE(run.ran_off_runtime);
  EXPECT_TRUE(run.resumed_on_runtime);
}

asio::awaitable<std::string> blocking_values() {
  int n = co_await spawn_blocking([] { return 41 + 1; });
  auto owned = co_await spawn_blocking([] { return std::make_unique<std::string>("moved"); });
  bool ran = false;
  co_await spawn_blocking([&ran] { ran = true; });
  co_return std::to_string(n) + " " + *owned + " " + (ran ? "ran" : "skipped");
}

asio::awaitable<void> blocking_throws() {
  (void)co_await spawn_blocking([]() -> int { throw std::invalid_argument("bad file"); });
}

TEST_F(SpawnTest, BlockingWorkHandsBackValuesAndExceptions) {
  EXPECT_EQ(block_on(blocking_values()), "42 moved ran");
  try {
    block_on(blocking_throws());
    FAIL() << "expected the blocking function's exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "bad file");
  }
}

// Jobs that can only finish once all of them run at the same time: a pool with fewer threads than
// jobs would deadlock here.
asio::awaitable<bool> rendezvous_job(std::mutex& m, std::condition_variable& cv, int& arrived,
                                     int total) {
  co_return co_await spawn_blocking([&m, &cv, &arrived, total] {
    std::unique_lock lock(m);
    ++arrived;
    cv.notify_all();
    return cv.wait_for(lock, 20s, [&] { return arrived == total; });
  });
}

TEST_F(SpawnTest, BlockingPoolGrowsSoJobsWaitingOnEachOtherAllRun) {
  std::mutex m;
  std::condition_variable cv;
  int arrived = 0;
  const int total = static_cast<int>(std::max(2u, std::thread::hardware_concurrency())) * 2 + 4;
  std::vector<JoinHandle<bool>> jobs;
  for (int i = 0; i < total; ++i) jobs.push_back(spawn_with_handle(rendezvous_job(m, cv, arrived, total)));
  for (auto& job : jobs) EXPECT_TRUE(job.get());
}

asio::awaitable<int> add_later(int a, int b) {
  co_await sleep(1ms);
  co_return a + b;
}

asio::awaitable<int> fails_later() {
  co_await sleep(1ms);
  throw std::runtime_error("task failed on purpose");
}

asio::awaitable<int> join_inside(JoinHandle<int> handle) { co_return co_await handle.join() * 10; }

TEST_F(SpawnTest, JoinHandlesGiveTheResultToCoroutinesAndThreads) {
  auto from_thread = spawn_with_handle(add_later(2, 3));
  EXPECT_EQ(from_thread.get(), 5);

  auto awaited = spawn_with_handle(add_later(4, 5));
  EXPECT_EQ(block_on(join_inside(awaited)), 90);

  auto failing = spawn_with_handle(fails_later());
  EXPECT_THROW(failing.get(), std::runtime_error);
  auto failing_awaited = spawn_with_handle(fails_later());
  EXPECT_THROW(block_on(join_inside(failing_awaited)), std::runtime_error);
}

asio::awaitable<void> throws_detached() {
  co_await sleep(1ms);
  throw std::runtime_error("lost quote stream");
}

asio::awaitable<int> returns_detached(std::atomic<bool>& ran) {
  ran = true;
  co_return 3;
}

TEST_F(SpawnTest, DetachedTaskErrorsReachTheHook) {
  std::mutex m;
  std::vector<std::string> lines;
  set_task_error_hook([&](std::string_view line) {
    std::lock_guard lock(m);
    lines.emplace_back(line);
  });
  std::atomic<bool> ran{false};
  spawn(returns_detached(ran));
  spawn(throws_detached());
  ASSERT_TRUE(wait_until([&] {
    std::lock_guard lock(m);
    return !lines.empty();
  }));
  EXPECT_TRUE(wait_until([&] { return ran.load(); }));
  std::lock_guard lock(m);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("lost quote stream"), std::string::npos) << lines[0];
}

asio::awaitable<std::string> blocking_call_on_worker() {
  try {
    (void)block_on(add_later(1, 1));
  } catch (const std::logic_error& e) {
    co_return e.what();
  }
  co_return "no error";
}

TEST_F(SpawnTest, BlockingOnAWorkerFailsInsteadOfDeadlocking) {
  EXPECT_EQ(block_on(blocking_call_on_worker()), "block_on called on a runtime worker thread");
}

// Where a task on its own thread runs: one thread throughout, no worker, and one that refuses to
// wait on the runtime like a worker does.
struct OwnThreadRun {
  std::thread::id before;
  std::thread::id after_sleep;
  bool on_runtime = false;
  std::string block_on_error;
};

asio::awaitable<void> record_own_thread(OwnThreadRun& run, std::atomic<bool>& done,
                                        CancellationToken end) {
  run.before = std::this_thread::get_id();
  co_await sleep(1ms);
  run.after_sleep = std::this_thread::get_id();
  run.on_runtime = on_runtime_thread();
  try {
    (void)block_on(add_later(1, 1));
  } catch (const std::logic_error& e) {
    run.block_on_error = e.what();
  }
  done = true;
  // Alive until the test has compared it with the workers: an ended thread's id can come again.
  co_await end.cancelled();
}

asio::awaitable<std::thread::id> worker_id() { co_return std::this_thread::get_id(); }

TEST_F(SpawnTest, ATaskOnItsOwnThreadStaysOnItAndNeverBlocksOnTheRuntime) {
  OwnThreadRun run;
  std::atomic<bool> done{false};
  CancellationToken end;
  spawn_on_own_thread(record_own_thread(run, done, end));
  ASSERT_TRUE(wait_until([&] { return done.load(); }));
  EXPECT_EQ(run.before, run.after_sleep);
  EXPECT_NE(run.before, std::this_thread::get_id());
  for (int i = 0; i < 16; ++i) EXPECT_NE(run.before, block_on(worker_id()));
  end.cancel();
  EXPECT_TRUE(run.on_runtime);
  EXPECT_EQ(run.block_on_error, "block_on called on a runtime worker thread");
}

asio::awaitable<void> hold_until_cancelled(std::shared_ptr<int> held, CancellationToken never) {
  co_await never.cancelled();
  ++*held;
}

TEST_F(SpawnTest, ShutdownDestroysATaskSuspendedOnItsOwnThread) {
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watch = held;
  CancellationToken never;
  spawn_on_own_thread(hold_until_cancelled(std::move(held), never));
  EXPECT_FALSE(watch.expired());
  runtime::shutdown();
  EXPECT_TRUE(watch.expired());
}

// Goes slowly when destroyed: a test sees whether shutdown waited for it.
struct SlowToGo {
  std::atomic<bool>* started;
  std::atomic<bool>* gone;
  ~SlowToGo() {
    *started = true;
    std::this_thread::sleep_for(300ms);
    *gone = true;
  }
};

// Ends with a handler left in its io_context, which the task's thread destroys after the task.
asio::awaitable<void> end_leaving_a_handler(std::atomic<bool>* started, std::atomic<bool>* gone) {
  auto executor = co_await asio::this_coro::executor;
  auto slow = std::make_shared<SlowToGo>(started, gone);
  asio::post(executor, [slow] {});
  slow.reset();
  static_cast<asio::io_context&>(asio::query(executor, asio::execution::context)).stop();
}

TEST_F(SpawnTest, ShutdownWaitsForAThreadWhoseTaskHasEnded) {
  std::atomic<bool> started{false}, gone{false};
  spawn_on_own_thread(end_leaving_a_handler(&started, &gone));
  ASSERT_TRUE(wait_until([&] { return started.load(); }));
  runtime::shutdown();
  EXPECT_TRUE(gone);
}

// Tasks that go on starting work while the runtime stops, as a connection's last events do when a
// program quits: once `stopping` is set, each round starts a task that holds `held` and waits for
// ever, in turn on the runtime, on a thread of its own and behind a blocking job.
struct StartingWhileStopping {
  std::shared_ptr<int> held = std::make_shared<int>(0);
  CancellationToken never;
  std::atomic<bool> stopping{false};
  std::atomic<int> running{0};
};

asio::awaitable<void> wait_behind_blocking_job(std::shared_ptr<int> held) {
  co_await spawn_blocking([] {});
  ++*held;
}

asio::awaitable<void> start_while_stopping(StartingWhileStopping& s, std::shared_ptr<int> held) {
  ++s.running;
  // Bounded both ways: the rounds before the stop, and what each one starts after it.
  for (int round = 0, after = 0; round < 200000 && after < 300; ++round) {
    if (s.stopping) {
      const int kind = after++ % 3;
      if (kind == 0) {
        spawn(hold_until_cancelled(held, s.never));
      } else if (kind == 1) {
        // A few threads, not hundreds.
        if (after < 30) spawn_on_own_thread(hold_until_cancelled(held, s.never));
      } else {
        spawn(wait_behind_blocking_job(held));
      }
    }
    co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
  }
}

TEST_F(SpawnTest, ShutdownDestroysTasksStartedWhileItStopsTheRuntime) {
  constexpr int ROUNDS = 20;
  int outlived = 0;
  for (int round = 0; round < ROUNDS; ++round) {
    StartingWhileStopping s;
    std::weak_ptr<int> watch = s.held;
    const int starters = 4;
    for (int i = 0; i < starters; ++i) spawn(start_while_stopping(s, s.held));
    s.held.reset();
    ASSERT_TRUE(wait_until([&] { return s.running.load() == starters; }));
    s.stopping = true;
    runtime::shutdown();
    // Whatever was started, on whichever thread, went with the runtime: nothing of ours runs on.
    if (!watch.expired()) ++outlived;
  }
  EXPECT_EQ(outlived, 0) << "of " << ROUNDS << " stops, tasks started during them outlived them";
}

// A spawned task that hands out its strand, then ends or keeps the strand busy until let go.
struct StrandHolder {
  std::promise<asio::any_io_executor> executor;
  std::atomic<bool> busy{false};
  std::atomic<bool> release{false};
};

asio::awaitable<void> hold_strand(StrandHolder& h, bool stay_busy) {
  h.executor.set_value(co_await asio::this_coro::executor);
  if (stay_busy) {
    h.busy = true;
    // Blocks inside the strand on purpose: nothing else may run on it meanwhile.
    while (!h.release) std::this_thread::sleep_for(1ms);
  }
}

struct Ran {
  std::atomic<bool> ran{false};
  std::thread::id on;
};

TEST_F(SpawnTest, RunHereRunsOnTheCallingThreadOnlyWhenTheStrandIsFree) {
  {
    SCOPED_TRACE("strand busy");
    StrandHolder h;
    auto executor = h.executor.get_future();
    auto task = spawn_with_handle(hold_strand(h, true));
    auto strand = executor.get();
    ASSERT_TRUE(wait_until([&] { return h.busy.load(); }));
    Ran r;
    run_here(strand, [&r] {
      r.on = std::this_thread::get_id();
      r.ran = true;
    });
    EXPECT_FALSE(r.ran.load());
    h.release = true;
    ASSERT_TRUE(wait_until([&] { return r.ran.load(); }));
    EXPECT_NE(r.on, std::this_thread::get_id());
    task.get();
  }
  {
    SCOPED_TRACE("strand free");
    StrandHolder h;
    auto executor = h.executor.get_future();
    auto task = spawn_with_handle(hold_strand(h, false));
    auto strand = executor.get();
    task.get();
    // The ended task may still be leaving the strand at first.
    bool here = false;
    for (int attempt = 0; attempt < 100 && !here; ++attempt) {
      Ran r;
      run_here(strand, [&r] {
        r.on = std::this_thread::get_id();
        r.ran = true;
      });
      here = r.ran && r.on == std::this_thread::get_id();
      ASSERT_TRUE(wait_until([&] { return r.ran.load(); }));
      if (!here) std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(here);
    // The permission ends with the call: later work on the strand queues for a worker.
    Ran later;
    asio::dispatch(strand, [&later] {
      later.on = std::this_thread::get_id();
      later.ran = true;
    });
    ASSERT_TRUE(wait_until([&] { return later.ran.load(); }));
    EXPECT_NE(later.on, std::this_thread::get_id());
  }
}

}  // namespace
}  // namespace kovraplus::runtime
