// Process state kept on the application instead of in globals, so that each application (each
// test's) starts from its own:
//   shared_state<T>(app)   a state of T made on first use (gates, locks, remembered instants);
//   install / installed    a value one subsystem installs for another to read (hooks wired at
//                          start): a fresh application has none, installing again replaces it,
//                          read as a copy so that a caller never holds the lock.
// Threads: any.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

#include "framework/app.h"

namespace kovraplus::framework {

template <class T>
std::shared_ptr<T> shared_state(App app) {
  if (auto held = app.try_state<T>()) return held;
  // Of two first uses at once, one registration stands and both take it.
  app.manage(std::make_shared<T>());
  return app.try_state<T>();
}

template <class T>
class Installed {
 public:
  explicit Installed(T value) : value_(std::move(value)) {}
  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }

 private:
  mutable std::mutex mutex_;
  T value_;
};

template <class T>
void install(App app, T value) {
  if (auto held = app.try_state<Installed<T>>()) {
    held->set(std::move(value));
    return;
  }
  // Another thread may have installed one since: then that one takes the value.
  if (!app.manage(std::make_shared<Installed<T>>(value))) app.state<Installed<T>>().set(std::move(value));
}

// The installed value, or T{} when none is.
template <class T>
T installed(const App& app) {
  auto held = app.try_state<Installed<T>>();
  return held ? held->get() : T{};
}

}  // namespace kovraplus::framework
