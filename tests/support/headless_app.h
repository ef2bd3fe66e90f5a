// One headless application for the tests that drive the program without a window system.
// Header-only: a test binary links kovraplus_context and what else the parts it uses need (the
// gateway's deployment needs the fake_gateway fixture).
//
//   test::HeadlessApp headless({.invoke_handler = handler,
//                               .deployment = test::deployment_for_gateway(gateway.base(), dir.path()),
//                               .session = test::known_session()});
//   auto answer = headless.call("stock_init", "{}");
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "context/deployment.h"
#include "framework/app.h"
#include "framework/headless/headless_backend.h"
#include "json/json.h"
#include "runtime/main_thread.h"
#include "store/session_cache.h"

namespace kovraplus::test {

// A signed-in session with known tokens.
inline store::Session known_session() {
  store::Session session;
  session.apim_token = "app-token";
  session.user_access_token = "user-token";
  session.user_refresh_token = "refresh-token";
  return session;
}

struct HeadlessAppOptions {
  framework::InvokeHandler invoke_handler;             // the page's calls; none: refused
  std::function<void(framework::Builder&)> configure;  // states managed before the build
  std::optional<context::Deployment> deployment;       // none: the embedded one
  std::optional<store::Session> session;               // held as the SessionCache
  bool serve_main_thread = false;                      // the backend runs runtime's main-thread work
  std::optional<std::string> window;                   // a window of this label opened
  std::string identifier = "id.quendral.kovra";
};

// Throws when the application cannot be built (a fixture's SetUp reports it as a failure).
class HeadlessApp {
 public:
  explicit HeadlessApp(HeadlessAppOptions options = {}) : serves_main_(options.serve_main_thread) {
    framework::Context context;
    context.package = {"Kovra Plus", "1.12.0", "kovraplus"};
    context.identifier = options.identifier;
    framework::Builder builder;
    if (options.invoke_handler) builder.invoke_handler(std::move(options.invoke_handler));
    if (options.configure) options.configure(builder);
    auto owned = std::make_unique<framework::headless::HeadlessBackend>();
    backend_ = owned.get();
    auto built = builder.build(std::move(context), std::move(owned));
    if (!built) throw std::runtime_error("headless application: " + built.error().message);
    app_.emplace(*built);
    if (options.deployment) context::install_deployment(*app_, std::move(*options.deployment));
    if (serves_main_) {
      runtime::set_main_dispatcher(
          [b = backend_](std::function<void()> fn) { b->post_to_main(std::move(fn)); });
    }
    if (options.session) app_->manage(std::make_shared<store::SessionCache>(std::move(*options.session)));
    if (options.window && !app_->create_window({.label = *options.window})) {
      throw std::runtime_error("headless application: no window " + *options.window);
    }
  }
  HeadlessApp(const HeadlessApp&) = delete;
  HeadlessApp& operator=(const HeadlessApp&) = delete;
  ~HeadlessApp() {
    if (serves_main_) runtime::set_main_dispatcher(nullptr);
  }

  framework::App& app() { return *app_; }
  framework::headless::HeadlessBackend& backend() { return *backend_; }

  // The page's call from a window: the command with its arguments as JSON text; nullopt when no
  // answer came in time.
  std::optional<framework::headless::InvokeAnswer> call(
      const std::string& command, const std::string& args_json, std::string_view window = "main",
      std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    auto payload = json::parse(args_json);
    if (!payload) throw std::runtime_error("bad test arguments " + args_json);
    return backend_->invoke_and_wait(window, command, framework::InvokePayload(std::move(*payload)), timeout);
  }

 private:
  bool serves_main_ = false;
  std::optional<framework::App> app_;
  framework::headless::HeadlessBackend* backend_ = nullptr;
};

}  // namespace kovraplus::test
