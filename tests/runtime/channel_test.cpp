#include <boost/system/system_error.hpp>
#include <optional>
#include <vector>

#include "runtime/channel.h"
#include "runtime/runtime.h"
#include "runtime_test_support.h"

namespace kovraplus::runtime {
namespace {

using testing::RuntimeTest;
using testing::wait_until;

using ChannelTest = RuntimeTest;

asio::awaitable<void> produce(Channel<std::optional<int>>& ch, int count) {
  for (int i = 0; i < count; ++i) {
    co_await ch.async_send(boost::system::error_code{}, i, asio::use_awaitable);
  }
  co_await ch.async_send(boost::system::error_code{}, std::nullopt, asio::use_awaitable);
}

asio::awaitable<std::vector<int>> consume(Channel<std::optional<int>>& ch) {
  std::vector<int> got;
  for (int i = 0; i < 10000; ++i) {
    std::optional<int> v = co_await ch.async_receive(asio::use_awaitable);
    if (!v) break;
    got.push_back(*v);
  }
  co_return got;
}

TEST_F(ChannelTest, BoundedChannelDeliversEveryValueInOrderAcrossTasks) {
  Channel<std::optional<int>> ch(executor(), 2);
  auto consumer = spawn_with_handle(consume(ch));
  spawn(produce(ch, 500));
  std::vector<int> got = consumer.get();
  ASSERT_EQ(got.size(), 500u);
  for (int i = 0; i < 500; ++i) ASSERT_EQ(got[i], i);
}

asio::awaitable<bool> receive_fails(Channel<int>& ch) {
  try {
    (void)co_await ch.async_receive(asio::use_awaitable);
  } catch (const boost::system::system_error&) {
    co_return true;
  }
  co_return false;
}

TEST_F(ChannelTest, ClosingWakesAWaitingReceiverWithAnError) {
  Channel<int> ch(executor(), 1);
  auto waiting = spawn_with_handle(receive_fails(ch));
  // Closing before the receiver parks is as good: it then fails at once.
  ch.close();
  ASSERT_TRUE(wait_until([&] { return waiting.is_finished(); }));
  EXPECT_TRUE(waiting.get());
  EXPECT_FALSE(ch.try_send(boost::system::error_code{}, 1));
}

asio::awaitable<bool> wait_signal(SignalChannel& stop) {
  co_await stop.async_receive(asio::use_awaitable);
  co_return true;
}

TEST_F(ChannelTest, OneShotSignalWakesTheReceiver) {
  SignalChannel stop(executor(), 1);
  auto waiting = spawn_with_handle(wait_signal(stop));
  EXPECT_TRUE(stop.try_send(boost::system::error_code{}));
  EXPECT_TRUE(waiting.get());
}

}  // namespace
}  // namespace kovraplus::runtime
