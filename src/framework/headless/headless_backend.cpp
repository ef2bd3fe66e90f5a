/*
 * Stands in for a real toolkit: windows are plain records and the main loop is a mutex-guarded
 * queue of functions. Posting adds to the queue, and run_loop, pump and the two waiting calls all
 * drain it through run_one, which releases the lock around each function so that it can post more
 * work. Clicks, dialog answers and page calls enter the core on the calling thread. start() has to
 * come before anything that uses the core. Answers that may arrive late are kept in shared slots,
 * which outlive the call that waited for them.
 */
#include "framework/headless/headless_backend.h"

#include <chrono>
#include <utility>

namespace kovraplus::framework::headless {

// A url containing "://" is kept as it is; anything else is placed under ASSET_ORIGIN with exactly
// one slash added if it lacks a leading one, so "index.html" and "/index.html" give the same
// address. The title is read from config_, because the parameter has already been moved from.
HeadlessWindow::HeadlessWindow(App::Inner& core, WindowConfig config, std::vector<std::string> scripts)
    : core_(core), config_(std::move(config)), scripts_(std::move(scripts)), title_(config_.title) {
  url_ = config_.url.find("://") != std::string::npos
             ? config_.url
             : std::string(ASSET_ORIGIN) + (config_.url.starts_with('/') ? "" : "/") + config_.url;
  if (config_.inner_size) size_ = *config_.inner_size;
  visible = config_.visible;
  focused = config_.focused;
  maximized = config_.maximized;
  decorations = config_.decorations;
  always_on_top = config_.always_on_top;
  minimizable = config_.minimizable;
  maximizable = config_.maximizable;
  min_size = config_.min_inner_size;
}

Result<> HeadlessWindow::set_title(const std::string& title) {
  if (destroyed) return fail("the window is gone");
  title_ = title;
  return {};
}

// Only asks: the window stays as it is until destroy() is called.
void HeadlessWindow::close() {
  if (!destroyed) core_.window_event(*this, WindowEvent{WindowEventKind::CloseRequested});
}

void HeadlessWindow::destroy() {
  if (destroyed) return;
  // Set before the event goes out, so a close() or destroy() made while handling it returns at
  // once and Destroyed is sent a single time.
  destroyed = true;
  core_.window_event(*this, WindowEvent{WindowEventKind::Destroyed});
}

Result<> HeadlessBackend::start(App::Inner& core, const std::vector<std::string>& custom_schemes) {
  core_ = &core;
  schemes_ = custom_schemes;
  return {};
}

Result<std::shared_ptr<Window>> HeadlessBackend::create_window(const WindowConfig& config,
                                                               const std::vector<std::string>& scripts) {
  // The exchange clears the text, so one setting fails one call and the next one succeeds.
  if (fail_next_window) return fail(*std::exchange(fail_next_window, std::nullopt));
  return std::shared_ptr<Window>(std::make_shared<HeadlessWindow>(*core_, config, scripts));
}

// Expects `lock` to be held and returns with it held. It is open only while the function runs, so
// state guarded by the mutex may have changed by the time this returns. False means the queue was
// empty and nothing ran.
bool HeadlessBackend::run_one(std::unique_lock<std::mutex>& lock) {
  if (queue_.empty()) return false;
  auto fn = std::move(queue_.front());
  queue_.pop_front();
  lock.unlock();
  fn();
  lock.lock();
  return true;
}

void HeadlessBackend::run_loop(std::function<void()> on_ready) {
  {
    std::lock_guard lock(mutex_);
    // Reset before on_ready, so a quit requested from inside on_ready still ends the loop, while
    // one left from an earlier run does not.
    quit_ = false;
  }
  on_ready();
  std::unique_lock lock(mutex_);
  // Checked between functions: a quit lets the current one finish and leaves the rest queued.
  while (!quit_) {
    if (!run_one(lock)) cv_.wait(lock, [&] { return quit_ || !queue_.empty(); });
  }
}

void HeadlessBackend::quit_loop() {
  std::lock_guard lock(mutex_);
  quit_ = true;
  cv_.notify_all();
}

void HeadlessBackend::post_to_main(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(fn));
  cv_.notify_all();
}

// Also runs what those functions post meanwhile, so a function that keeps re-posting itself would
// keep this from returning.
void HeadlessBackend::pump() {
  std::unique_lock lock(mutex_);
  while (run_one(lock)) {
  }
}

void HeadlessBackend::show_message_dialog(const MessageDialog& dialog, MessageDialogDone done) {
  dialogs.push_back(ShownDialog{dialog, std::move(done)});
}

void HeadlessBackend::answer_dialog(std::size_t index, bool confirmed) {
  if (index >= dialogs.size() || dialogs[index].answered) return;
  dialogs[index].answered = true;
  // Moved out before the call, since `done` may show another dialog and the growing vector would
  // then move its elements. An index out of range or a second answer has already been ignored
  // above.
  if (auto done = std::exchange(dialogs[index].done, nullptr)) done(confirmed);
}

namespace {
// Skips the contents of a disabled submenu, which a user could not open.
bool has_standard(const std::vector<MenuEntry>& entries, StandardItemKind kind) {
  for (const auto& e : entries) {
    if (e.kind == MenuEntryKind::Standard && e.standard == kind) return true;
    if (e.kind == MenuEntryKind::Submenu && e.enabled && has_standard(e.entries, kind)) return true;
  }
  return false;
}
}  // namespace

// The menu belongs to the application, so `label` only has to name an existing window; the event
// itself carries just the item's id.
bool HeadlessBackend::click_menu_item(std::string_view label, std::string_view id) {
  if (!core_->menu || !core_->handle().get_window(label)) return false;
  const MenuEntry* item = find_menu_item(*core_->menu, id);
  if (!item || !item->enabled) return false;
  core_->menu_event(item->id);
  return true;
}

bool HeadlessBackend::click_standard_item(std::string_view label, StandardItemKind kind) {
  if (!core_->menu || !has_standard(core_->menu->submenus, kind)) return false;
  auto window = std::dynamic_pointer_cast<HeadlessWindow>(core_->handle().get_window(label));
  if (!window) return false;
  // What the window does not perform itself counts as an editing item and is recorded.
  if (!perform_window_item(*window, kind)) window->edit_commands.push_back(kind);
  return true;
}

// Runs queued functions itself while it waits, so it must be called without the queue's lock, on
// the thread acting as main. The deadline is looked at between functions, so a slow one can
// stretch the 10 seconds.
SchemeResponse HeadlessBackend::request(const std::string& scheme, SchemeRequest request) {
  struct Answer {
    std::mutex m;
    std::optional<SchemeResponse> response;
  };
  // Shared with the responder, so an answer delivered after the timeout still has somewhere to go.
  auto answer = std::make_shared<Answer>();
  core_->serve_scheme(scheme, std::move(request), SchemeResponder([this, answer](SchemeResponse r) {
                        // Answers are delivered on the main thread, as a web view receives them.
                        post_to_main([answer, r = std::move(r)]() mutable {
                          std::lock_guard lock(answer->m);
                          answer->response = std::move(r);
                        });
                      }));
  using namespace std::chrono_literals;
  auto deadline = std::chrono::steady_clock::now() + 10s;
  std::unique_lock lock(mutex_);
  while (std::chrono::steady_clock::now() < deadline) {
    // Sleeps only when the queue is empty, and for 10 ms at most, so the deadline is noticed even
    // if nothing is posted.
    if (!run_one(lock)) cv_.wait_for(lock, 10ms);
    std::lock_guard a(answer->m);
    if (answer->response) return *answer->response;
  }
  return SchemeResponse{.status = 504, .body = "no answer within 10 s"};
}

void HeadlessBackend::invoke(std::string_view label, std::string command, InvokePayload payload,
                             std::function<void(InvokeAnswer)> done) {
  App app = core_->handle();
  std::shared_ptr<Window> window = label.empty() ? nullptr : app.get_window(label);
  InvokeResolver resolver([done = std::move(done)](bool ok, std::string json) {
    // The thread id is taken inside the resolver, so it names the thread that answered, not the
    // one that called invoke.
    done(InvokeAnswer{ok, std::move(json), std::this_thread::get_id()});
  });
  core_->invoke(Invocation(std::move(app), std::move(command), std::move(payload), std::move(window),
                           std::move(resolver)));
}

// An answer wins over an expired deadline because both are tested together after the call. With a
// timeout of 0, an answer given during invoke() is still returned; otherwise the result is nullopt
// and no queued function is run.
std::optional<InvokeAnswer> HeadlessBackend::invoke_and_wait(std::string_view label, std::string command,
                                                             InvokePayload payload,
                                                             std::chrono::milliseconds timeout) {
  struct Slot {
    std::mutex m;
    std::optional<InvokeAnswer> answer;
    std::condition_variable* wake = nullptr;  // the waiting backend's, while it waits
  };
  auto slot = std::make_shared<Slot>();
  // The answer may come after the wait gave up, even after the backend is gone: it touches only
  // the slot, and wakes the wait only while the wait is still on. The wait below also looks at
  // the slot between its short sleeps, for a wake that falls just before it sleeps.
  invoke(label, std::move(command), std::move(payload), [slot](InvokeAnswer a) {
    std::lock_guard lock(slot->m);
    slot->answer = std::move(a);
    if (slot->wake) slot->wake->notify_all();
  });
  using namespace std::chrono_literals;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // The order is queue lock first, then slot lock. The answering callback takes only the slot
  // lock, so the two sides cannot block each other.
  std::unique_lock lock(mutex_);
  for (;;) {
    {
      std::lock_guard a(slot->m);
      if (slot->answer || std::chrono::steady_clock::now() >= deadline) {
        // Cleared under the slot's lock before leaving, so an answer that comes later does not
        // touch the backend's condition variable.
        slot->wake = nullptr;
        return std::exchange(slot->answer, std::nullopt);
      }
      slot->wake = &cv_;
    }
    // After running a function the loop goes straight back to check the slot; it sleeps only when
    // there was nothing to run.
    if (!run_one(lock)) cv_.wait_for(lock, 1ms);
  }
}

}  // namespace kovraplus::framework::headless
