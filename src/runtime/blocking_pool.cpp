/*
 * Runs queued jobs on threads started on demand. submit() queues a job and either starts a thread
 * or wakes one; the threads loop in work() until stop() sets stopping_. mutex_ guards the shared
 * state and is released while a job runs.
 */
#include "runtime/blocking_pool.h"

#include <exception>
#include <string>

#include "runtime/runtime.h"

namespace kovraplus::runtime::detail {

BlockingPool::~BlockingPool() { stop(); }

void BlockingPool::submit(UniqueTask job) {
  std::unique_lock lock(mutex_);
  if (stopping_) {
    lock.unlock();
    return;  // job destroyed here, outside the lock
  }
  jobs_.push_back(std::move(job));
  // Idle threads may already be due for earlier jobs: with 2 idle, a third queued job starts a
  // thread.
  if (jobs_.size() > idle_ && threads_.size() < MAX_BLOCKING_THREADS) {
    threads_.emplace_back([this] { work(); });
  } else {
    wake_.notify_one();
  }
}

void BlockingPool::stop() {
  std::deque<UniqueTask> dropped;
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(jobs_);
    threads.swap(threads_);
  }
  wake_.notify_all();
  // Joined without mutex_, which the threads need in order to finish.
  for (auto& t : threads) t.join();
}

void BlockingPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    --idle_;
    if (stopping_) return;
    UniqueTask job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    try {
      job();
    } catch (const std::exception& e) {
      report_task_error(std::string("blocking job threw: ") + e.what());
    } catch (...) {
      report_task_error("blocking job threw a non-standard exception");
    }
    // Destroyed before relocking, in case its destructor calls submit().
    job = UniqueTask();
    lock.lock();
  }
}

}  // namespace kovraplus::runtime::detail
