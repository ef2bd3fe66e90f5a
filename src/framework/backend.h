// What a desktop backend (GTK, headless) provides to the framework core. Backends call back into
// the core through App::Inner (framework/app_inner.h). Everything here runs on the main thread
// unless it says otherwise.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "framework/app.h"
#include "framework/types.h"
#include "framework/window.h"

namespace kovraplus::framework {

class Backend {
 public:
  virtual ~Backend() = default;

  // Called once from Builder::build on the main thread, before the loop runs: set up the toolkit,
  // register the asset scheme and the given custom schemes. Requests are passed to
  // App::Inner::serve_scheme.
  virtual Result<> start(App::Inner& core, const std::vector<std::string>& custom_schemes) = 0;

  // `scripts` are the framework's and plugins' page scripts followed by the window's own
  // init_scripts, all for the top frame of our own origin only.
  virtual Result<std::shared_ptr<Window>> create_window(const WindowConfig& config,
                                                        const std::vector<std::string>& scripts) = 0;

  // Runs the loop; calls on_ready once from inside the loop before anything else; returns after
  // quit_loop.
  virtual void run_loop(std::function<void()> on_ready) = 0;
  virtual void quit_loop() = 0;

  // Shows a message dialog without waiting; `done` (may be empty) hears the outcome on the main
  // thread. A backend without dialogs answers "not confirmed".
  virtual void show_message_dialog(const MessageDialog& dialog, MessageDialogDone done) {
    (void)dialog;
    if (done) done(false);
  }

  // Any thread. Runs fn on the main thread in a later loop turn, in posting order.
  virtual void post_to_main(std::function<void()> fn) = 0;
  // Any thread. Runs fn on the main thread once `delay` has passed, in posting order with what is
  // posted from then on. A backend without timers runs it as post_to_main does.
  virtual void post_to_main_after(std::chrono::milliseconds delay, std::function<void()> fn) {
    (void)delay;
    post_to_main(std::move(fn));
  }
};

}  // namespace kovraplus::framework
