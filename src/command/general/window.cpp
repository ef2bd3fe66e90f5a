// Window commands and the state-sync event.

#include <boost/json/value.hpp>
#include <atomic>
#include <memory>
#include <random>

#include "command/general/commands.h"
#include "framework/names.h"
#include "json/json.h"
#include "log/log.h"
#include "runtime/main_thread.h"

namespace kovraplus::command::general {

namespace {

spdlog::logger& general_log() {
  return log::get("kovraplus::command::general");
}

}  // namespace

// Runs inside the page. The menu listener works in the capture phase, so it cancels the context
// menu before handlers on inner elements see the event. The input attributes are set once, when
// the document has been parsed; fields that the page adds later do not get them. slice.call turns
// each node list into an array, which concat needs.
const char* const WINDOW_INIT_SCRIPT = R"JS((function () {
  document.addEventListener("contextmenu", function (event) {
    event.preventDefault();
    return false;
  }, { capture: true });
  document.addEventListener("DOMContentLoaded", function () {
    var fields = Array.prototype.slice.call(document.querySelectorAll("input"))
      .concat(Array.prototype.slice.call(document.querySelectorAll("textarea")));
    fields.forEach(function (el) {
      el.setAttribute("spellcheck", "false");
      el.setAttribute("autocomplete", "off");
      el.setAttribute("autocorrect", "off");
    });
  }, { once: true });
})();)JS";

// A package named demo of version 1.2.3 gives "Mozilla/5.0 (KHTML, like Gecko) Version/16.2 demo
// 1.2.3".
std::string application_user_agent(const framework::PackageInfo& package) {
  return "Mozilla/5.0 (KHTML, like Gecko) Version/16.2 " + package.package_name + " " + package.version;
}

// The caller gets short fixed error texts, while the underlying reason goes to the debug log.
// visible defaults to true and frameless to false when not given.
Result<std::shared_ptr<framework::Window>> build_app_window(framework::App& app, const std::string& label,
                                                            const std::string& title,
                                                            std::optional<bool> visible,
                                                            std::optional<bool> frameless,
                                                            const std::string& url) {
  if (label.empty() || !framework::is_valid_name(label)) return fail("error while creating window");
  framework::WindowConfig config{
      .label = label,
      .url = url,
      .title = title,
      .user_agent = application_user_agent(app.package()),
      .init_scripts = {WINDOW_INIT_SCRIPT},
      .inner_size = std::nullopt,
      .min_inner_size = framework::LogicalSize{940, 690},
      .decorations = !frameless.value_or(false),
      .resizable = true,
      .visible = visible.value_or(true),
      .focused = true,
      .maximized = true,
      .centered = true,
      .clipboard = true,
      .accept_first_mouse = true,
  };
  auto window = app.create_window(config);
  if (!window) {
    general_log().debug("error while creating window: {}", window.error().message);
    return fail("error while creating window");
  }
  // Replaces the title given in the config, so the lasting title is built from the product title
  // and the label, not from the title argument.
  if (auto r = (*window)->set_title(std::string(PRODUCT_TITLE) + " - " + label); !r) {
    general_log().debug("error while setting window title: {}", r.error().message);
    return fail("error while setting window title");
  }
  // Every window opened here reports the updater's progress in the log while it is open.
  auto id = std::make_shared<std::atomic<std::uint64_t>>(0);
  *id = app.listen_while_open(label, framework::App::UPDATER_STATUS_EVENT, [id](const std::string& payload) {
    // The listener's id is known only once listen_while_open has returned, after this callback was
    // made, so both share an atomic holder. An event that came in between would be logged with id
    // 0. The doubled braces print as single ones.
    log::get("kovraplus::utils").info("Status: Event {{ id: {}, payload: {} }}", id->load(), payload);
  });
  return window;
}

// Drops the window handle and reports only success or failure; the window is found again by its
// label.
Result<> create_new_window(Ctx& ctx, std::string windowLabel, std::string title, std::optional<bool> visible,
                           std::optional<bool> frameless, std::string url) {
  auto window = build_app_window(ctx.app(), windowLabel, title, visible, frameless, url);
  if (!window) return fail(std::move(window).error());
  return {};
}

// Builds its config directly instead of through build_app_window, so this window gets neither the
// init script, the program's user agent nor the updater listener. The label is fixed.
Result<> show_whats_new(Ctx& ctx) {
  framework::WindowConfig config{
      .label = "about",
      .url = "/about",
      .title = "What's New",
      .inner_size = framework::LogicalSize{460, 300},
      .centered = true,
      .always_on_top = true,
      .minimizable = false,
      .maximizable = false,
  };
  auto window = ctx.app().create_window(config);
  if (!window) {
    general_log().debug("error while creating window: {}", window.error().message);
    return fail("error while creating window");
  }
  return {};
}

// There is no result to carry an error, so a missing window is only logged.
void maximize_window(Ctx& ctx) {
  auto window = ctx.app().get_window(MAIN_WINDOW_LABEL);
  if (!window) {
    general_log().debug("No main window found");
    return;
  }
  window->maximize();
}

void refresh_window(Ctx& ctx, std::string label) {
  general_log().debug("Refreshing window: {}", label);
  auto window = ctx.app().get_window(label);
  if (!window) {
    general_log().debug("No window found");
    return;
  }
  // The page reloads itself through script, so the window and its label stay as they are.
  window->eval("window.location.reload();");
}

void open_devtools(Ctx& ctx, std::string label) {
  // Developer tools are not part of the product: the request is only noted.
  if (auto window = ctx.app().get_window(label)) general_log().debug("open_devtools: {}", window->label());
}

Result<> show_window_frame(Ctx& ctx) {
  if (!ctx.app().get_window(MAIN_WINDOW_LABEL)) return fail("no main window found");
  return {};
}

Result<> emit_state_sync(Ctx& ctx, std::string eventName, boost::json::value payload) {
  // Checked before anything is sent, so a refused name reaches no listener.
  if (!framework::is_valid_name(eventName)) {
    return fail("invalid event name `" + eventName +
                "`: only letters, digits, '-', '/', ':' and '_' are allowed");
  }
  // Listeners receive text, so the payload is written out as JSON first.
  ctx.app().emit(eventName, json::write(payload));
  return {};
}

// Can be awaited away from the main thread: the window is created by a closure handed to
// run_on_main, and the coroutine resumes with its result.
asio::awaitable<Result<>> open_url_window(Ctx& ctx, std::string url, std::string title) {
  // A label of its own for every call; the window is not recorded anywhere.
  thread_local std::mt19937_64 random{std::random_device{}()};
  // The 64 random bits are read as a signed number, so a label may begin with a minus sign. The
  // generator is thread_local and needs no lock, and it is used before the first suspension.
  std::string label = std::to_string(static_cast<std::int64_t>(random()));
  framework::App app = ctx.app();
  // Captures copies, not ctx or the parameters, so the closure depends on no reference when it
  // runs on the other thread. It is mutable because create_window is called on its own copy of
  // app.
  auto create = [app, label, url, title]() mutable -> Result<> {
    framework::WindowConfig config;
    config.label = label;
    config.url = url;
    config.title = title;
    auto window = app.create_window(config);
    if (!window) {
      general_log().debug("error while creating window: {}", window.error().message);
      return fail("error while creating window");
    }
    return {};
  };
  try {
    co_return co_await runtime::run_on_main(std::move(create));
  } catch (const std::exception& e) {
    // An exception from the hand-over or from the closure ends in the same error text as a refused
    // window, so callers have one failure to handle.
    general_log().debug("error while creating window: {}", e.what());
    co_return fail("error while creating window");
  }
}

}  // namespace kovraplus::command::general
