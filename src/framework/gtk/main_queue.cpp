#include "framework/gtk/main_queue.h"

namespace kovraplus::framework::gtk {

void MainQueue::post(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  queue_.push_back(std::move(fn));
  if (source_ != 0) return;
  // Default priority, not idle: posted work (event flushes, scheme answers) must not wait behind
  // a busy page's redraws.
  source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::dispatch,
                            new std::shared_ptr<MainQueue>(shared_from_this()),
                            [](gpointer data) { delete static_cast<std::shared_ptr<MainQueue>*>(data); });
}

gboolean MainQueue::dispatch(gpointer data) {
  auto& self = **static_cast<std::shared_ptr<MainQueue>*>(data);
  // Only what was queued when this turn began runs now; work posted meanwhile waits for the next
  // turn, so a function that re-posts itself cannot starve the loop. One at a time, so a nested
  // loop inside a function cannot overtake the rest of the batch.
  std::size_t budget;
  {
    std::lock_guard lock(self.mutex_);
    budget = self.queue_.size();
  }
  for (; budget > 0; --budget) {
    std::function<void()> fn;
    {
      std::lock_guard lock(self.mutex_);
      if (self.closed_ || self.queue_.empty()) break;
      fn = std::move(self.queue_.front());
      self.queue_.pop_front();
    }
    fn();
  }
  std::lock_guard lock(self.mutex_);
  if (!self.closed_ && !self.queue_.empty()) return G_SOURCE_CONTINUE;
  self.source_ = 0;
  return G_SOURCE_REMOVE;
}

void MainQueue::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(queue_);
    if (source_ != 0) g_source_remove(source_);
    source_ = 0;
  }
  // Destroyed outside the lock: a dropped function's captures may post again.
}

}  // namespace kovraplus::framework::gtk
