#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "runtime/async_mutex.h"
#include "runtime/async_rwlock.h"
#include "runtime/cancellation.h"
#include "runtime_test_support.h"

namespace kovraplus::runtime {
namespace {

using namespace std::chrono_literals;
using testing::drain;
using testing::EventLog;
using testing::ordered_strand;
using testing::RuntimeTest;
using testing::wait_until;

using LockOrderTest = RuntimeTest;

// Acquires the lock, notes it, and hands the guard to the blocking pool to release, so holders
// release on other threads than the one they were woken on.
asio::awaitable<void> fifo_waiter(AsyncMutex& mutex, int id, std::vector<int>& order,
                                  std::atomic<int>& done) {
  AsyncMutex::Guard guard = co_await mutex.lock();
  order.push_back(id);  // guarded by `mutex` itself
  // Named, not built inside the co_await expression: g++ 12 destroys such a lambda temporary
  // twice.
  auto release = [g = std::move(guard)]() mutable { g.unlock(); };
  co_await spawn_blocking(std::move(release));
  ++done;
}

TEST_F(LockOrderTest, MutexHandsTheLockToWaitersInArrivalOrder) {
  AsyncMutex mutex;
  AsyncMutex::Guard held = mutex.try_lock();
  ASSERT_TRUE(held);
  EXPECT_FALSE(mutex.try_lock());

  constexpr int WAITERS = 64;
  std::vector<int> order;
  std::atomic<int> done{0};
  auto strand = ordered_strand();
  for (int i = 0; i < WAITERS; ++i) {
    asio::co_spawn(strand, fifo_waiter(mutex, i, order, done), asio::detached);
  }
  drain(strand);
  // Queued behind a held lock, so a newcomer may not take it either.
  EXPECT_FALSE(mutex.try_lock());
  held.unlock();
  ASSERT_TRUE(wait_until([&] { return done.load() == WAITERS; }));

  std::vector<int> expected(WAITERS);
  for (int i = 0; i < WAITERS; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
  EXPECT_TRUE(mutex.try_lock());
}

asio::awaitable<void> contend(AsyncMutex& mutex, int rounds, std::atomic<int>& inside,
                              std::atomic<bool>& overlap, long& counter, std::atomic<int>& done) {
  for (int i = 0; i < rounds; ++i) {
    auto guard = co_await mutex.lock();
    if (inside.fetch_add(1) != 0) overlap = true;
    long seen = counter;
    co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    counter = seen + 1;
    inside.fetch_sub(1);
  }
  ++done;
}

TEST_F(LockOrderTest, MutexExcludesAcrossWorkerThreads) {
  AsyncMutex mutex;
  std::atomic<int> inside{0};
  std::atomic<bool> overlap{false};
  std::atomic<int> done{0};
  long counter = 0;
  constexpr int TASKS = 16;
  constexpr int ROUNDS = 200;
  for (int t = 0; t < TASKS; ++t) spawn(contend(mutex, ROUNDS, inside, overlap, counter, done));
  ASSERT_TRUE(wait_until([&] { return done.load() == TASKS; }, 60s));
  EXPECT_FALSE(overlap.load());
  EXPECT_EQ(counter, TASKS * ROUNDS);
}

// A lock holder that notes when it gets in and holds until its release token fires.
template <bool Write>
asio::awaitable<void> holder(AsyncRwLock& lock, std::string name, EventLog& log,
                             CancellationToken release) {
  if constexpr (Write) {
    auto guard = co_await lock.write();
    log.add(name + " in");
    co_await release.cancelled();
    log.add(name + " out");
  } else {
    auto guard = co_await lock.read();
    log.add(name + " in");
    co_await release.cancelled();
    log.add(name + " out");
  }
}

TEST_F(LockOrderTest, AWaitingWriterHoldsBackReadersThatCameAfterIt) {
  AsyncRwLock lock;
  EventLog log;
  CancellationToken release_r0, release_w, release_r1;
  auto strand = ordered_strand();
  asio::co_spawn(strand, holder<false>(lock, "r0", log, release_r0), asio::detached);
  asio::co_spawn(strand, holder<true>(lock, "w", log, release_w), asio::detached);
  asio::co_spawn(strand, holder<false>(lock, "r1", log, release_r1), asio::detached);
  drain(strand);
  ASSERT_TRUE(log.has("r0 in"));
  EXPECT_FALSE(log.has("r1 in")) << "a reader overtook the waiting writer";

  release_r0.cancel();
  ASSERT_TRUE(wait_until([&] { return log.has("w in"); }));
  release_w.cancel();
  ASSERT_TRUE(wait_until([&] { return log.has("r1 in"); }));
  release_r1.cancel();
  ASSERT_TRUE(wait_until([&] { return log.has("r1 out"); }));
  EXPECT_EQ(log.events(), (std::vector<std::string>{"r0 in", "r0 out", "w in", "w out", "r1 in",
                                                    "r1 out"}));
}

TEST_F(LockOrderTest, ReadersQueuedBehindAWriterGetInTogetherAfterIt) {
  AsyncRwLock lock;
  EventLog log;
  CancellationToken release_w0, release_readers, release_w1, release_r3;
  auto strand = ordered_strand();
  asio::co_spawn(strand, holder<true>(lock, "w0", log, release_w0), asio::detached);
  asio::co_spawn(strand, holder<false>(lock, "r1", log, release_readers), asio::detached);
  asio::co_spawn(strand, holder<false>(lock, "r2", log, release_readers), asio::detached);
  asio::co_spawn(strand, holder<true>(lock, "w1", log, release_w1), asio::detached);
  asio::co_spawn(strand, holder<false>(lock, "r3", log, release_r3), asio::detached);
  drain(strand);

  release_w0.cancel();
  // Both readers in at once: neither is released until both have entered.
  ASSERT_TRUE(wait_until([&] { return log.has("r1 in") && log.has("r2 in"); }));
  release_readers.cancel();
  ASSERT_TRUE(wait_until([&] { return log.has("w1 in"); }));
  release_w1.cancel();
  ASSERT_TRUE(wait_until([&] { return log.has("r3 in"); }));
  release_r3.cancel();
  ASSERT_TRUE(wait_until([&] { return log.has("r3 out"); }));

  // r3 came after w1, so it must not have joined the first batch of readers.
  EXPECT_LT(log.index_of("w0 out"), log.index_of("r1 in"));
  EXPECT_LT(log.index_of("r2 in"), log.index_of("w1 in"));
  EXPECT_LT(log.index_of("r1 out"), log.index_of("w1 in"));
  EXPECT_LT(log.index_of("r2 out"), log.index_of("w1 in"));
  EXPECT_LT(log.index_of("w1 out"), log.index_of("r3 in"));
}

// Holders that keep overlapping would shut the other side out forever under a lock that prefers
// them. Each loop stops as soon as the other side got in; a loop that ran out its bound proves
// starvation. The bound is only there to end a broken build.
constexpr int BUSY_ROUNDS = 100000;

template <bool Write>
asio::awaitable<void> busy_holder(AsyncRwLock& lock, std::atomic<bool>& other_got_in,
                                  std::atomic<int>& rounds, std::atomic<int>& stopped_early) {
  int i = 0;
  for (; i < BUSY_ROUNDS && !other_got_in.load(); ++i) {
    if constexpr (Write) {
      auto guard = co_await lock.write();
      ++rounds;
      co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    } else {
      auto guard = co_await lock.read();
      ++rounds;
      co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    }
  }
  if (i < BUSY_ROUNDS) ++stopped_early;
}

template <bool Write>
asio::awaitable<void> single_holder(AsyncRwLock& lock, std::atomic<bool>& got_in,
                                    std::atomic<bool>& done) {
  if constexpr (Write) {
    auto guard = co_await lock.write();
    got_in = true;
  } else {
    auto guard = co_await lock.read();
    got_in = true;
  }
  done = true;
}

template <bool BusyWrite>
void expect_no_starvation() {
  AsyncRwLock lock;
  std::atomic<bool> got_in{false}, single_done{false};
  std::atomic<int> rounds{0}, stopped_early{0};
  constexpr int BUSY = 6;
  std::vector<JoinHandle<void>> busy;
  for (int i = 0; i < BUSY; ++i) {
    busy.push_back(spawn_with_handle(busy_holder<BusyWrite>(lock, got_in, rounds, stopped_early)));
  }
  ASSERT_TRUE(wait_until([&] { return rounds.load() >= 50; }));
  spawn(single_holder<!BusyWrite>(lock, got_in, single_done));
  for (auto& h : busy) {
    ASSERT_TRUE(wait_until([&] { return h.is_finished(); }, 120s));
    h.get();
  }
  ASSERT_TRUE(wait_until([&] { return single_done.load(); }));
  EXPECT_GT(stopped_early.load(), 0) << "the busy side ran out its loops before the other got in";
}

TEST_F(LockOrderTest, AWriterGetsInWhileReadersKeepComing) { expect_no_starvation<false>(); }

TEST_F(LockOrderTest, AReaderGetsInWhileWritersKeepComing) { expect_no_starvation<true>(); }

}  // namespace
}  // namespace kovraplus::runtime
