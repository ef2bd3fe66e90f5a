// The GTK main loop's inbox: functions posted from any thread run on the main thread, one loop
// turn later, in posting order.
#pragma once

#include <glib.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace kovraplus::framework::gtk {

class MainQueue : public std::enable_shared_from_this<MainQueue> {
 public:
  MainQueue() = default;
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;
  ~MainQueue();

  // Any thread. After close() the function is dropped unrun.
  void post(std::function<void()> fn);
  // Any thread. Posts fn once `delay` has passed.
  void post_after(std::chrono::milliseconds delay, std::function<void()> fn);
  // Main thread. Drops what is queued and stops dispatching; the backend calls it when it goes, so
  // work aimed at a finished application never runs in a later loop of the same process.
  void close();

 private:
  static gboolean dispatch(gpointer data);
  void detach_source();

  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  // One source for the queue's life, made ready when work arrives: no source is made and
  // destroyed per loop turn.
  GSource* source_ = nullptr;
  bool armed_ = false;
  bool closed_ = false;
};

}  // namespace kovraplus::framework::gtk
