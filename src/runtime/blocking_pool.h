// Internal to the runtime: the pool for blocking work. It grows a thread whenever every thread is
// busy (up to MAX_BLOCKING_THREADS), so a job that blocks for long, or waits for another job, does
// not hold up the jobs queued behind it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/detail/unique_task.h"

namespace kovraplus::runtime::detail {

inline constexpr std::size_t MAX_BLOCKING_THREADS = 64;

class BlockingPool {
 public:
  BlockingPool() = default;
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;
  ~BlockingPool();

  // Any thread. Dropped (destroyed unrun) once stop() has begun.
  void submit(UniqueTask job);
  // Lets running jobs finish, destroys queued ones, joins the threads. Not from a pool thread.
  void stop();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<UniqueTask> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace kovraplus::runtime::detail
