// An in-process backend for tests: no toolkit, records windows, scripts and events. The thread
// that calls run() (or pump()) is the main thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "framework/app_inner.h"
#include "framework/backend.h"
#include "framework/invocation.h"

namespace kovraplus::framework::headless {

class HeadlessWindow final : public Window {
 public:
  HeadlessWindow(App::Inner& core, WindowConfig config, std::vector<std::string> scripts);

  const std::string& label() const override { return config_.label; }
  Result<> set_title(const std::string& title) override;
  std::string title() const override { return title_; }
  std::string url() const override { return url_; }
  void show() override { visible = true; }
  void hide() override { visible = false; }
  void set_focus() override { focused = true; }
  void minimize() override { minimized = true; }
  void maximize() override { maximized = true; }
  void unmaximize() override { maximized = false; }
  bool is_maximized() const override { return maximized; }
  void set_fullscreen(bool on) override { fullscreen = on; }
  bool is_fullscreen() const override { return fullscreen; }
  void set_inner_size(LogicalSize size) override { size_ = size; }
  LogicalSize inner_size() const override { return size_; }
  void center() override {}
  void start_dragging() override { ++drags; }
  void set_min_inner_size(std::optional<LogicalSize> size) override { min_size = size; }
  void set_decorations(bool on) override { decorations = on; }
  bool is_minimized() const override { return minimized; }
  double scale_factor() const override { return scale; }
  std::optional<Monitor> current_monitor() const override {
    if (monitors.empty()) return std::nullopt;
    return monitors.front();
  }
  std::vector<Monitor> available_monitors() const override { return monitors; }
  void clear_browsing_data(std::function<void(Result<>)> done) override {
    ++browsing_data_clears;
    if (fail_clear) {
      done(fail(*fail_clear));
      return;
    }
    done(Result<>{});
  }
  void reload() override { ++reloads; }
  void eval(const std::string& script) override { evals.push_back(script); }
  void close() override;
  void destroy() override;

  const WindowConfig& config() const { return config_; }
  const std::vector<std::string>& scripts() const { return scripts_; }

  // What the window went through, for tests to read.
  std::vector<std::string> evals;
  bool visible = true, focused = false, minimized = false, maximized = false, fullscreen = false;
  bool destroyed = false;
  bool decorations = true;
  bool always_on_top = false, minimizable = true, maximizable = true;
  std::optional<LogicalSize> min_size;
  double scale = 1.0;
  // One display of 1920 x 1080 unless a test says otherwise.
  std::vector<Monitor> monitors{Monitor{.name = "headless-0", .x = 0, .y = 0, .width = 1920, .height = 1080}};
  int reloads = 0, drags = 0, browsing_data_clears = 0;
  // Editing items of the menu used in this window, in order.
  std::vector<StandardItemKind> edit_commands;
  // Set to make clear_browsing_data fail with this text.
  std::optional<std::string> fail_clear;

 private:
  App::Inner& core_;
  WindowConfig config_;
  std::vector<std::string> scripts_;
  std::string title_;
  std::string url_;
  LogicalSize size_{800, 600};
};

// The answer of one invocation as the page would receive it, and the thread that gave it.
struct InvokeAnswer {
  bool ok = false;
  std::string json;
  std::thread::id thread;
};

class HeadlessBackend final : public Backend {
 public:
  Result<> start(App::Inner& core, const std::vector<std::string>& custom_schemes) override;
  Result<std::shared_ptr<Window>> create_window(const WindowConfig& config,
                                                const std::vector<std::string>& scripts) override;
  void run_loop(std::function<void()> on_ready) override;
  void quit_loop() override;
  void post_to_main(std::function<void()> fn) override;
  void show_message_dialog(const MessageDialog& dialog, MessageDialogDone done) override;

  // --- the application menu as a window shows it (main thread) ---
  // Clicks the own item `id` in the menu of window `label`, as a user would. False when the menu
  // has no such enabled item or the window does not exist.
  bool click_menu_item(std::string_view label, std::string_view id);
  // Uses a standard item in the menu of window `label`: minimize and full screen act on the window,
  // editing items are recorded in its edit_commands. False when the menu has no such item.
  bool click_standard_item(std::string_view label, StandardItemKind kind);

  // Dialogs shown so far (main thread); answer_dialog confirms or dismisses one, once.
  struct ShownDialog {
    MessageDialog dialog;
    MessageDialogDone done;
    bool answered = false;
  };
  std::vector<ShownDialog> dialogs;
  void answer_dialog(std::size_t index, bool confirmed);

  // Runs what is queued for the main thread until the queue is empty (the calling thread acts as
  // the main thread).
  void pump();
  // Serves a request as a web view would, waiting for the answer (pumping the queue meanwhile).
  SchemeResponse request(const std::string& scheme, SchemeRequest request);

  // Delivers a call of `invoke` from the page of window `label` (empty: no window) as the bridge
  // does, on the calling thread acting as the main thread. `done` hears the answer on whichever
  // thread gives it, at once (not posted), so a test can tell when and where it came.
  void invoke(std::string_view label, std::string command, InvokePayload payload,
              std::function<void(InvokeAnswer)> done);
  // The same, waiting for the answer while running the main-thread queue; nullopt after `timeout`.
  std::optional<InvokeAnswer> invoke_and_wait(std::string_view label, std::string command, InvokePayload payload,
                                              std::chrono::milliseconds timeout = std::chrono::seconds(10));

  const std::vector<std::string>& schemes() const { return schemes_; }
  // The application this backend runs (after start).
  App app() const { return core_->handle(); }
  // Set to make the next create_window fail with this text.
  std::optional<std::string> fail_next_window;

 private:
  bool run_one(std::unique_lock<std::mutex>& lock);

  App::Inner* core_ = nullptr;
  std::vector<std::string> schemes_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool quit_ = false;
};

}  // namespace kovraplus::framework::headless
