// Shared helpers for the runtime tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/cancellation.h"
#include "runtime/main_thread.h"
#include "runtime/runtime.h"
#include "support/timing.h"

namespace kovraplus::runtime::testing {

using namespace std::chrono_literals;

// Polls until pred() holds; the limit only keeps a broken build from hanging.
template <class Pred>
bool wait_until(Pred pred, std::chrono::milliseconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + ::kovraplus::test::scaled(limit);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Ordered record of what the tasks did, from any thread.
class EventLog {
 public:
  void add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  bool has(const std::string& event) const {
    std::lock_guard lock(mutex_);
    return std::find(events_.begin(), events_.end(), event) != events_.end();
  }
  // Position of the event, or -1.
  long index_of(const std::string& event) const {
    std::lock_guard lock(mutex_);
    auto it = std::find(events_.begin(), events_.end(), event);
    return it == events_.end() ? -1 : static_cast<long>(it - events_.begin());
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

// Every test starts from a fresh shared runtime and leaves no hooks behind.
class RuntimeTest : public ::testing::Test {
 protected:
  void TearDown() override {
    runtime::shutdown();
    runtime::set_task_error_hook(nullptr);
    runtime::set_main_dispatcher(nullptr);
  }
};

// Tasks started on one strand run in the order they were started, each up to its first real
// suspension; this is how the tests queue waiters in a known order.
inline auto ordered_strand() { return boost::asio::make_strand(runtime::shared()); }

// Runs a no-op on the strand and waits for it: everything started there before has reached its
// first suspension.
template <class Strand>
void drain(const Strand& strand) {
  std::atomic<bool> done{false};
  boost::asio::post(strand, [&] { done = true; });
  ASSERT_TRUE(wait_until([&] { return done.load(); }));
}

}  // namespace kovraplus::runtime::testing
