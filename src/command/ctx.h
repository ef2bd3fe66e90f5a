// What a command body gets besides its arguments: the application handle, the calling window and
// the framework-managed state. Light: bodies include it freely.
#pragma once

#include <memory>

#include "framework/app.h"

namespace kovraplus::command {

class Ctx {
 public:
  Ctx(framework::App app, std::shared_ptr<framework::Window> window)
      : app_(std::move(app)), window_(std::move(window)) {}

  // Any thread; the App's own methods state their thread rules.
  framework::App& app() { return app_; }
  // The window whose page invoked the command; null when the call came from no window. Window
  // methods are main-thread only: an asynchronous body reaches them through app().post_to_main.
  const std::shared_ptr<framework::Window>& window() const { return window_; }
  // A framework-managed state; a type that is not managed is a programming error and aborts.
  template <class T>
  T& state() const {
    return app_.state<T>();
  }

 private:
  framework::App app_;
  std::shared_ptr<framework::Window> window_;
};

}  // namespace kovraplus::command
