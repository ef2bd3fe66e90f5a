// Waiters that leave a queue without taking what they waited for: cancelled through their slot,
// raced against a token, or destroyed with their io_context. None may get the lock, none may
// leave it stuck, and nobody may touch a waiter that is gone (run these under ASan too).
#include <atomic>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "runtime/async_mutex.h"
#include "runtime/async_rwlock.h"
#include "runtime/cancellation.h"
#include "runtime/race.h"
#include "runtime_test_support.h"

namespace kovraplus::runtime {
namespace {

using namespace std::chrono_literals;
using namespace boost::asio::experimental::awaitable_operators;
using testing::drain;
using testing::EventLog;
using testing::ordered_strand;
using testing::RuntimeTest;
using testing::wait_until;

using LockAbandonTest = RuntimeTest;

// How a queued mutex waiter is made to give up.
enum class GiveUp { TimerRace, TokenFromAnotherThread };

asio::awaitable<void> cancellable_lock(AsyncMutex& mutex, GiveUp how, CancellationToken token,
                                       EventLog& log) {
  bool got = false;
  if (how == GiveUp::TimerRace) {
    asio::steady_timer timer(co_await asio::this_coro::executor, 1ms);
    auto r = co_await (mutex.lock() || timer.async_wait(asio::use_awaitable));
    got = r.index() == 0;
  } else {
    auto guard = co_await until_cancelled(mutex.lock(), token);
    got = guard.has_value();
  }
  log.add(got ? "a got the lock" : "a gave up");
}

asio::awaitable<void> plain_lock(AsyncMutex& mutex, EventLog& log) {
  auto guard = co_await mutex.lock();
  log.add("b in");
}

class MutexGiveUpTest : public RuntimeTest, public ::testing::WithParamInterface<GiveUp> {};

TEST_P(MutexGiveUpTest, AWaiterThatGaveUpNeverGetsTheLockAndTheNextOneDoes) {
  AsyncMutex mutex;
  EventLog log;
  CancellationToken token;
  AsyncMutex::Guard held = mutex.try_lock();
  auto strand = ordered_strand();
  asio::co_spawn(strand, cancellable_lock(mutex, GetParam(), token, log), asio::detached);
  asio::co_spawn(strand, plain_lock(mutex, log), asio::detached);
  drain(strand);
  if (GetParam() == GiveUp::TokenFromAnotherThread) std::thread([token] { token.cancel(); }).join();
  ASSERT_TRUE(wait_until([&] { return log.has("a gave up"); }));

  held.unlock();
  ASSERT_TRUE(wait_until([&] { return log.has("b in"); }));
  EXPECT_EQ(log.events(), (std::vector<std::string>{"a gave up", "b in"}));
  EXPECT_TRUE(wait_until([&] { return bool(mutex.try_lock()); }));
}

INSTANTIATE_TEST_SUITE_P(Ways, MutexGiveUpTest,
                         ::testing::Values(GiveUp::TimerRace, GiveUp::TokenFromAnotherThread));

asio::awaitable<void> cancellable_write(AsyncRwLock& lock, CancellationToken token,
                                        EventLog& log) {
  auto guard = co_await until_cancelled(lock.write(), token);
  log.add(guard ? "w in" : "w gave up");
}

asio::awaitable<void> read_and_hold(AsyncRwLock& lock, std::string name, CancellationToken release,
                                    EventLog& log) {
  auto guard = co_await lock.read();
  log.add(name + " in");
  co_await release.cancelled();
  log.add(name + " out");
}

TEST_F(LockAbandonTest, AWriterThatGivesUpLetsInTheReadersItHeldBack) {
  AsyncRwLock lock;
  EventLog log;
  CancellationToken release_r0, writer_gives_up, release_r1;
  auto strand = ordered_strand();
  asio::co_spawn(strand, read_and_hold(lock, "r0", release_r0, log), asio::detached);
  asio::co_spawn(strand, cancellable_write(lock, writer_gives_up, log), asio::detached);
  asio::co_spawn(strand, read_and_hold(lock, "r1", release_r1, log), asio::detached);
  drain(strand);
  EXPECT_FALSE(log.has("r1 in"));

  writer_gives_up.cancel();
  // r1 gets in beside r0, which still holds its read lock.
  ASSERT_TRUE(wait_until([&] { return log.has("r1 in"); }));
  EXPECT_FALSE(log.has("r0 out"));
  EXPECT_TRUE(log.has("w gave up"));
  release_r0.cancel();
  release_r1.cancel();
  ASSERT_TRUE(wait_until([&] { return log.has("r0 out") && log.has("r1 out"); }));
  EXPECT_FALSE(log.has("w in"));
}

// The lock is released on one thread while the waiter is cancelled on another: whichever wins,
// the lock must end up free and held at most once.
asio::awaitable<void> racing_waiter(AsyncMutex& mutex, CancellationToken token,
                                    std::atomic<int>& holders, std::atomic<bool>& overlap,
                                    std::atomic<bool>& done) {
  if (auto guard = co_await until_cancelled(mutex.lock(), token)) {
    if (holders.fetch_add(1) != 0) overlap = true;
    holders.fetch_sub(1);
  }
  done = true;
}

TEST_F(LockAbandonTest, ReleaseAndCancelAtOnceNeverLoseTheLock) {
  AsyncMutex mutex;
  std::atomic<int> holders{0};
  std::atomic<bool> overlap{false};
  for (int round = 0; round < 300; ++round) {
    AsyncMutex::Guard held = mutex.try_lock();
    ASSERT_TRUE(held) << "lock left held after round " << round - 1;
    CancellationToken token;
    std::atomic<bool> done{false};
    auto strand = ordered_strand();
    asio::co_spawn(strand, racing_waiter(mutex, token, holders, overlap, done), asio::detached);
    drain(strand);
    std::thread releaser([&] { held.unlock(); });
    std::thread canceller([token] { token.cancel(); });
    releaser.join();
    canceller.join();
    ASSERT_TRUE(wait_until([&] { return done.load(); }));
    ASSERT_TRUE(wait_until([&] { return bool(mutex.try_lock()); }))
        << "lock stuck after round " << round;
  }
  EXPECT_FALSE(overlap.load());
}

// Waiters parked on a private io_context that is then destroyed with them still suspended.
struct Parked {
  std::atomic<int> resumed{0};
};

asio::awaitable<void> park_on_mutex(AsyncMutex& mutex, Parked& parked) {
  auto guard = co_await mutex.lock();
  ++parked.resumed;
}

asio::awaitable<void> park_on_write(AsyncRwLock& lock, Parked& parked) {
  auto guard = co_await lock.write();
  ++parked.resumed;
}

asio::awaitable<void> park_on_read(AsyncRwLock& lock, Parked& parked) {
  auto guard = co_await lock.read();
  ++parked.resumed;
}

asio::awaitable<void> park_on_token(CancellationToken token, Parked& parked) {
  co_await token.cancelled();
  ++parked.resumed;
}

asio::awaitable<void> park_on_sleep(CancellationToken token, Parked& parked) {
  (void)co_await sleep(24h, token);
  ++parked.resumed;
}

asio::awaitable<void> park_on_join(JoinHandle<void>& handle, Parked& parked) {
  co_await handle.join();
  ++parked.resumed;
}

// Starts the waiters on a one-threaded private io_context, runs it until they are all parked,
// optionally does something while they are parked, then destroys it.
void park_and_destroy(const std::function<void(asio::io_context&)>& start,
                      const std::function<void()>& while_parked = [] {}) {
  asio::io_context io;
  start(io);
  for (int i = 0; i < 1000 && io.poll() > 0; ++i) {
  }
  while_parked();
  // Whatever while_parked woke is now queued, not run: destroyed with the rest.
}

enum class ReleaseHeld { AfterDestroy, WhileParked };

class DestroyedWaitersTest : public RuntimeTest,
                             public ::testing::WithParamInterface<ReleaseHeld> {};

TEST_P(DestroyedWaitersTest, MutexIsFreeAfterItsWaitersAreDestroyed) {
  AsyncMutex mutex;
  Parked parked;
  AsyncMutex::Guard held = mutex.try_lock();
  park_and_destroy(
      [&](asio::io_context& io) {
        for (int i = 0; i < 3; ++i) asio::co_spawn(io, park_on_mutex(mutex, parked), asio::detached);
      },
      [&] {
        // Hands the lock to the first waiter, which is destroyed before it can run.
        if (GetParam() == ReleaseHeld::WhileParked) held.unlock();
      });
  held.unlock();
  EXPECT_EQ(parked.resumed.load(), 0);
  EXPECT_TRUE(mutex.try_lock());
}

TEST_P(DestroyedWaitersTest, RwLockIsFreeAfterItsWaitersAreDestroyed) {
  AsyncRwLock lock;
  Parked parked;
  AsyncRwLock::WriteGuard held = block_on(lock.write());
  park_and_destroy(
      [&](asio::io_context& io) {
        asio::co_spawn(io, park_on_read(lock, parked), asio::detached);
        asio::co_spawn(io, park_on_read(lock, parked), asio::detached);
        asio::co_spawn(io, park_on_write(lock, parked), asio::detached);
        asio::co_spawn(io, park_on_read(lock, parked), asio::detached);
      },
      [&] {
        if (GetParam() == ReleaseHeld::WhileParked) held.unlock();
      });
  held.unlock();
  EXPECT_EQ(parked.resumed.load(), 0);
  // Free for a writer means no reader or writer count was left behind.
  auto writer = block_on(lock.write());
  EXPECT_TRUE(writer);
}

TEST_P(DestroyedWaitersTest, TokenAndSleepForgetDestroyedWaiters) {
  CancellationToken token;
  Parked parked;
  park_and_destroy(
      [&](asio::io_context& io) {
        for (int i = 0; i < 3; ++i) {
          asio::co_spawn(io, park_on_token(token, parked), asio::detached);
          asio::co_spawn(io, park_on_sleep(token, parked), asio::detached);
        }
      },
      [&] {
        if (GetParam() == ReleaseHeld::WhileParked) token.cancel();
      });
  token.cancel();
  EXPECT_EQ(parked.resumed.load(), 0);
}

TEST_P(DestroyedWaitersTest, JoinHandleForgetsDestroyedWaiters) {
  CancellationToken finish;
  Parked parked;
  JoinHandle<void> task = spawn_with_handle(finish.cancelled());
  park_and_destroy(
      [&](asio::io_context& io) {
        for (int i = 0; i < 3; ++i) asio::co_spawn(io, park_on_join(task, parked), asio::detached);
      },
      [&] {
        if (GetParam() == ReleaseHeld::WhileParked) {
          finish.cancel();
          ASSERT_TRUE(wait_until([&] { return task.is_finished(); }));
        }
      });
  finish.cancel();
  ASSERT_TRUE(wait_until([&] { return task.is_finished(); }));
  EXPECT_EQ(parked.resumed.load(), 0);
  task.get();
}

INSTANTIATE_TEST_SUITE_P(Release, DestroyedWaitersTest,
                         ::testing::Values(ReleaseHeld::AfterDestroy, ReleaseHeld::WhileParked));

asio::awaitable<int> lock_then_wait(AsyncMutex& mutex, CancellationToken never) {
  auto guard = co_await mutex.lock();
  co_await never.cancelled();
  co_return 1;
}

TEST_F(LockAbandonTest, ShutdownDestroysParkedTasksAndCompletesTheirHandles) {
  AsyncMutex mutex;
  CancellationToken never;
  AsyncMutex::Guard held = mutex.try_lock();
  auto in_lock = spawn_with_handle(lock_then_wait(mutex, never));
  auto in_token = spawn_with_handle(never.cancelled());
  auto in_sleep = spawn_with_handle(sleep(24h, never));
  runtime::shutdown();

  held.unlock();
  never.cancel();
  EXPECT_TRUE(mutex.try_lock());
  EXPECT_THROW(in_lock.get(), std::runtime_error);
  EXPECT_THROW(in_token.get(), std::runtime_error);
  EXPECT_THROW(in_sleep.get(), std::runtime_error);
  // The next use starts a fresh runtime.
  EXPECT_EQ(block_on(sleep(1ms, CancellationToken())), SleepOutcome::Elapsed);
}

}  // namespace
}  // namespace kovraplus::runtime
