// The buffer between the reader and a consumer, on an io_context of the test's own.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <memory>

#include "stream/nats/subscription_queue.h"

namespace kovraplus::stream::nats::detail {
namespace {

// A parked consumer belongs to the queue, not to the io_context: stopping the context must still
// destroy it like any suspended task, and leave the queue usable without it.
TEST(SubscriptionQueue, AConsumerParkedWhenItsContextGoesIsDestroyedWithIt) {
  auto queue = std::make_shared<SubscriptionQueue>(4);
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watch = held;
  bool resumed = false;
  {
    asio::io_context io;
    asio::co_spawn(
        io,
        [queue, held = std::move(held), &resumed]() -> asio::awaitable<void> {
          (void)co_await queue->pop();
          resumed = true;
        },
        asio::detached);
    io.poll();  // runs up to the park
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(queue->push(Message{.payload = "late"}), SubscriptionQueue::Push::Queued);
  EXPECT_FALSE(resumed);
  auto m = queue->try_pop();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->payload, "late");
}

// A queue stays registered between waits; a consumer that later waits from another context must
// still be destroyed with that one, and a context that has gone must leave the queue usable.
TEST(SubscriptionQueue, AConsumerWaitingFromAnotherContextIsDestroyedWithThatOne) {
  auto queue = std::make_shared<SubscriptionQueue>(4);
  auto consume_one = [queue](std::shared_ptr<int> held) -> asio::awaitable<void> {
    (void)held;
    (void)co_await queue->pop();
  };
  auto first = std::make_unique<asio::io_context>();
  asio::co_spawn(*first, consume_one(std::make_shared<int>(0)), asio::detached);
  first->poll();
  queue->push(Message{.payload = "taken"});
  first->poll();  // resumed and done: the queue is registered but holds no one

  for (bool first_gone : {false, true}) {
    if (first_gone) first.reset();
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watch = held;
    {
      asio::io_context second;
      asio::co_spawn(second, consume_one(std::move(held)), asio::detached);
      second.poll();
      EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired()) << first_gone;
  }
  EXPECT_EQ(queue->push(Message{.payload = "late"}), SubscriptionQueue::Push::Queued);
  EXPECT_EQ(queue->try_pop()->payload, "late");
}

}  // namespace
}  // namespace kovraplus::stream::nats::detail
