/*
 * Tests handing work from the runtime to a main thread through an installed dispatcher. A fake
 * main loop supplies that thread: its dispatcher queues functions, and its own thread pops and
 * runs them one at a time. The fixture collects the lines given to the task error hook. The tests
 * cover a missing dispatcher, a working one and one that discards its work, both through plain
 * posts and through a coroutine awaiting the result.
 */
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "runtime/main_thread.h"
#include "runtime/runtime.h"
#include "runtime_test_support.h"

namespace kovraplus::runtime {
namespace {

using namespace std::chrono_literals;
using testing::RuntimeTest;
using testing::wait_until;

// Stands in for the GUI main loop: one thread running queued functions in order.
class FakeMainLoop {
 public:
  FakeMainLoop() : thread_([this] { loop(); }) {}
  ~FakeMainLoop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

  // The returned function keeps a pointer to this loop, so it must be uninstalled before the loop
  // is destroyed.
  MainDispatcher dispatcher() {
    return [this](std::function<void()> fn) {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(fn));
      cv_.notify_all();
    };
  }
  std::thread::id id() const { return thread_.get_id(); }

 private:
  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Stopping alone does not end the loop: work queued before the destructor ran is still
      // executed, and the thread leaves only once the queue is empty.
      if (queue_.empty()) return;
      auto fn = std::move(queue_.front());
      queue_.pop_front();
      // Run without the lock, so that fn may itself post more work and other threads can queue
      // meanwhile.
      lock.unlock();
      fn();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  // Declared last because members are initialised in order: the thread enters loop() at once and
  // needs the mutex, condition variable, queue and flag ready.
  std::thread thread_;
};

class MainThreadTest : public RuntimeTest {
 protected:
  void SetUp() override {
    set_task_error_hook([this](std::string_view line) {
      std::lock_guard lock(mutex_);
      errors_.emplace_back(line);
    });
  }
  std::vector<std::string> errors() {
    std::lock_guard lock(mutex_);
    return errors_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> errors_;
};

struct MainCallSeen {
  std::thread::id ran_on;
  int value = 0;
  bool resumed_on_runtime = false;
};

asio::awaitable<MainCallSeen> call_main() {
  MainCallSeen seen;
  // The lambda may refer to seen because it lives in the coroutine frame, which stays suspended
  // here until the call completes.
  seen.value = co_await run_on_main([&seen] {
    seen.ran_on = std::this_thread::get_id();
    return 12;
  });
  seen.resumed_on_runtime = on_runtime_thread();
  co_return seen;
}

asio::awaitable<void> call_main_throwing() {
  co_await run_on_main([] { throw std::runtime_error("window is gone"); });
}

TEST_F(MainThreadTest, WithoutADispatcherPostingFailsAndSaysSo) {
  bool ran = false;
  EXPECT_FALSE(post_to_main([&] { ran = true; }));
  EXPECT_FALSE(ran);
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "post_to_main: no main-thread dispatcher installed");
  try {
    block_on(call_main());
    FAIL() << "expected run_on_main to fail";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "no main-thread dispatcher installed");
  }
}

TEST_F(MainThreadTest, PostedWorkRunsOnTheMainThreadInOrder) {
  FakeMainLoop main_loop;
  set_main_dispatcher(main_loop.dispatcher());
  std::mutex m;
  std::vector<int> order;
  std::atomic<bool> all_on_main{true};
  constexpr int POSTS = 20;
  std::thread poster([&] {
    for (int i = 0; i < POSTS; ++i) {
      // i is copied because the posting loop moves on before the function runs.
      EXPECT_TRUE(post_to_main([&, i] {
        if (std::this_thread::get_id() != main_loop.id()) all_on_main = false;
        std::lock_guard lock(m);
        order.push_back(i);
      }));
    }
  });
  poster.join();
  ASSERT_TRUE(wait_until([&] {
    std::lock_guard lock(m);
    return order.size() == POSTS;
  }));
  EXPECT_TRUE(all_on_main.load());
  std::vector<int> expected(POSTS);
  for (int i = 0; i < POSTS; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
  // main_loop dies at the end of this body, before TearDown clears the dispatcher, so it is
  // cleared here.
  set_main_dispatcher(nullptr);
}

TEST_F(MainThreadTest, RunOnMainReturnsTheResultToTheRuntime) {
  FakeMainLoop main_loop;
  set_main_dispatcher(main_loop.dispatcher());
  MainCallSeen seen = block_on(call_main());
  EXPECT_EQ(seen.ran_on, main_loop.id());
  EXPECT_EQ(seen.value, 12);
  EXPECT_TRUE(seen.resumed_on_runtime);
  EXPECT_THROW(block_on(call_main_throwing()), std::runtime_error);
  set_main_dispatcher(nullptr);
  // The exception went to the awaiting caller, so the hook must not have reported it as well.
  EXPECT_TRUE(errors().empty());
}

TEST_F(MainThreadTest, ADispatcherThatDropsWorkEndsTheWaitingTaskInsteadOfHangingIt) {
  // Destroys the function without calling it, so the waiting task can get no result and must end
  // with an exception.
  set_main_dispatcher([](std::function<void()>) {});  // main loop already gone
  auto waiting = spawn_with_handle(call_main());
  ASSERT_TRUE(wait_until([&] { return waiting.is_finished(); }));
  EXPECT_THROW(waiting.get(), std::runtime_error);
}

}  // namespace
}  // namespace kovraplus::runtime
