#include <atomic>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <stdexcept>
#include <thread>
#include <vector>

#include "runtime/cancellation.h"
#include "runtime/race.h"
#include "runtime_test_support.h"

namespace kovraplus::runtime {
namespace {

using namespace std::chrono_literals;
using testing::RuntimeTest;
using testing::wait_until;

using CancellationTest = RuntimeTest;

asio::awaitable<void> wait_and_count(CancellationToken token, std::atomic<int>& woken) {
  co_await token.cancelled();
  ++woken;
}

TEST_F(CancellationTest, SleepRunsItsCourseWithoutCancel) {
  CancellationToken token;
  EXPECT_EQ(block_on(sleep(5ms, token)), SleepOutcome::Elapsed);
  EXPECT_FALSE(token.is_cancelled());
}

TEST_F(CancellationTest, SleepWakesEarlyWhenCancelledFromAnotherThread) {
  CancellationToken token;
  auto sleeping = spawn_with_handle(sleep(24h, token));
  std::thread canceller([token] { token.cancel(); });
  canceller.join();
  ASSERT_TRUE(wait_until([&] { return sleeping.is_finished(); }));
  EXPECT_EQ(sleeping.get(), SleepOutcome::Cancelled);
}

TEST_F(CancellationTest, WaitsOnAnAlreadyCancelledTokenReturnAtOnce) {
  CancellationToken token;
  token.cancel();
  token.cancel();  // idempotent, never reset
  EXPECT_TRUE(token.is_cancelled());
  block_on(token.cancelled());
  EXPECT_EQ(block_on(sleep(24h, token)), SleepOutcome::Cancelled);
  // A "forever" duration must not wrap into the past and report Elapsed.
  EXPECT_EQ(block_on(sleep(std::chrono::steady_clock::duration::max(), token)),
            SleepOutcome::Cancelled);
}

TEST_F(CancellationTest, CopiesShareOneFlagAndWakeEveryWaiter) {
  CancellationToken original;
  std::atomic<int> woken{0};
  constexpr int WAITERS = 40;
  std::vector<CancellationToken> copies(WAITERS, original);
  for (auto& copy : copies) spawn(wait_and_count(copy, woken));
  CancellationToken other = copies.back();
  EXPECT_FALSE(original.is_cancelled());
  other.cancel();
  EXPECT_TRUE(original.is_cancelled());
  EXPECT_TRUE(copies.front().is_cancelled());
  ASSERT_TRUE(wait_until([&] { return woken.load() == WAITERS; }));
}

TEST_F(CancellationTest, ChildrenFollowTheParentButNotTheOtherWayRound) {
  CancellationToken parent;
  CancellationToken child = parent.child();
  CancellationToken grandchild = child.child();
  CancellationToken sibling = parent.child();

  sibling.cancel();
  EXPECT_TRUE(sibling.is_cancelled());
  EXPECT_FALSE(parent.is_cancelled());
  EXPECT_FALSE(child.is_cancelled());

  auto waiting = spawn_with_handle(grandchild.cancelled());
  parent.cancel();
  EXPECT_TRUE(child.is_cancelled());
  EXPECT_TRUE(grandchild.is_cancelled());
  ASSERT_TRUE(wait_until([&] { return waiting.is_finished(); }));
  waiting.get();

  EXPECT_TRUE(parent.child().is_cancelled());
}

TEST_F(CancellationTest, AWaitCancelledThroughItsSlotLeavesTheToken) {
  // The token side loses a race and is cancelled by Asio; the token must drop that waiter, so a
  // later cancel() touches nothing that is gone.
  CancellationToken token;
  auto racing = [](CancellationToken t) -> asio::awaitable<bool> {
    using namespace boost::asio::experimental::awaitable_operators;
    asio::steady_timer timer(co_await asio::this_coro::executor, 1ms);
    auto r = co_await (t.cancelled() || timer.async_wait(asio::use_awaitable));
    co_return r.index() == 1;
  };
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(block_on(racing(token)));
  token.cancel();
  EXPECT_TRUE(block_on(racing(token)) == false);
}

// until_cancelled: a table of who finishes first.
asio::awaitable<int> value_after(std::chrono::milliseconds delay, int value) {
  co_await sleep(delay);
  co_return value;
}

asio::awaitable<int> throw_after(std::chrono::milliseconds delay) {
  co_await sleep(delay);
  throw std::runtime_error("operation failed");
}

TEST_F(CancellationTest, UntilCancelledGivesTheValueWhenTheOperationWins) {
  CancellationToken token;
  EXPECT_EQ(block_on(until_cancelled(value_after(1ms, 7), token)), std::optional<int>(7));
  EXPECT_TRUE(block_on(until_cancelled(sleep(1ms), token)));
}

TEST_F(CancellationTest, UntilCancelledStopsTheOperationWhenTheTokenFires) {
  CancellationToken token;
  auto racing = spawn_with_handle(until_cancelled(value_after(24h, 7), token));
  auto racing_void = spawn_with_handle(until_cancelled(sleep(24h), token));
  token.cancel();
  ASSERT_TRUE(wait_until([&] { return racing.is_finished() && racing_void.is_finished(); }));
  EXPECT_EQ(racing.get(), std::nullopt);
  EXPECT_FALSE(racing_void.get());
  // Already cancelled: the operation is not even started.
  EXPECT_EQ(block_on(until_cancelled(throw_after(0ms), token)), std::nullopt);
}

TEST_F(CancellationTest, UntilCancelledRethrowsTheOperationsErrorWithoutWaitingForTheToken) {
  CancellationToken never_cancelled;
  auto racing = spawn_with_handle(until_cancelled(throw_after(1ms), never_cancelled));
  ASSERT_TRUE(wait_until([&] { return racing.is_finished(); }));
  try {
    (void)racing.get();
    FAIL() << "expected the operation's exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "operation failed");
  }
}

}  // namespace
}  // namespace kovraplus::runtime
