#include "framework/gtk/main_queue.h"

#include <algorithm>
#include <cstdint>

namespace kovraplus::framework::gtk {

namespace {

gboolean dispatch_source(GSource*, GSourceFunc callback, gpointer data) {
  return callback ? callback(data) : G_SOURCE_REMOVE;
}

GSourceFuncs QUEUE_SOURCE_FUNCS = {nullptr, nullptr, dispatch_source, nullptr, nullptr, nullptr};

}  // namespace

MainQueue::~MainQueue() {
  detach_source();
}

void MainQueue::detach_source() {
  if (!source_) return;
  g_source_destroy(source_);
  g_source_unref(source_);
  source_ = nullptr;
}

void MainQueue::post(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  queue_.push_back(std::move(fn));
  if (armed_) return;
  armed_ = true;
  if (!source_) {
    source_ = g_source_new(&QUEUE_SOURCE_FUNCS, sizeof(GSource));
    // Default priority, not idle: posted work (event flushes, scheme answers) must not wait behind
    // a busy page's redraws.
    g_source_set_priority(source_, G_PRIORITY_DEFAULT);
    g_source_set_callback(source_, &MainQueue::dispatch, new std::weak_ptr<MainQueue>(weak_from_this()),
                          [](gpointer data) { delete static_cast<std::weak_ptr<MainQueue>*>(data); });
    g_source_attach(source_, nullptr);
  }
  g_source_set_ready_time(source_, 0);  // ready now; wakes the loop
}

namespace {

struct DelayedPost {
  std::weak_ptr<MainQueue> queue;
  std::function<void()> fn;
};

}  // namespace

void MainQueue::post_after(std::chrono::milliseconds delay, std::function<void()> fn) {
  auto* delayed = new DelayedPost{weak_from_this(), std::move(fn)};
  // Through the queue when it fires, so a closed queue drops it as it drops the rest.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::int64_t>(0, delay.count())),
      [](gpointer data) -> gboolean {
        auto* d = static_cast<DelayedPost*>(data);
        if (auto queue = d->queue.lock()) queue->post(std::move(d->fn));
        return G_SOURCE_REMOVE;
      },
      delayed, [](gpointer data) { delete static_cast<DelayedPost*>(data); });
}

gboolean MainQueue::dispatch(gpointer data) {
  auto self = static_cast<std::weak_ptr<MainQueue>*>(data)->lock();
  if (!self) return G_SOURCE_REMOVE;
  // Only what was queued when this turn began runs now; work posted meanwhile waits for the next
  // turn, so a function that re-posts itself cannot starve the loop. One at a time, so a nested
  // loop inside a function cannot overtake the rest of the batch.
  std::size_t budget;
  {
    std::lock_guard lock(self->mutex_);
    budget = self->queue_.size();
  }
  for (; budget > 0; --budget) {
    std::function<void()> fn;
    {
      std::lock_guard lock(self->mutex_);
      if (self->closed_ || self->queue_.empty()) break;
      fn = std::move(self->queue_.front());
      self->queue_.pop_front();
    }
    fn();
  }
  std::lock_guard lock(self->mutex_);
  if (self->closed_ || !self->source_) return G_SOURCE_REMOVE;
  // Work left over keeps the source ready for the next turn.
  if (self->queue_.empty()) {
    self->armed_ = false;
    g_source_set_ready_time(self->source_, -1);
  }
  return G_SOURCE_CONTINUE;
}

void MainQueue::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(queue_);
    detach_source();
  }
  // Destroyed outside the lock: a dropped function's captures may post again.
}

}  // namespace kovraplus::framework::gtk
