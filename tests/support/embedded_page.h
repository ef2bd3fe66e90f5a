// The framework context of a test application that serves the program's embedded page, as the
// program does, and its closing. Tests that include it link kovraplus_context.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "context/app_context.h"
#include "context/assets.h"
#include "framework/app.h"
#include "runtime/runtime.h"
#include "support/main_loop.h"

namespace kovraplus::test {

inline framework::Context embedded_page_context() {
  auto ctx = std::make_shared<const context::AppContext>(context::build_app_context());
  framework::Context context;
  context.package = {ctx->package.name, ctx->version, ctx->package.package_name};
  context.identifier = ctx->identifier;
  context.serve_asset = [ctx](const framework::SchemeRequest& request) {
    auto r = context::serve_asset(*ctx, request.uri, framework::ASSET_ORIGIN);
    return framework::SchemeResponse{.status = r.status, .mime = r.mime, .headers = r.headers, .body = r.body};
  };
  return context;
}

// Destroys the test application's windows, ends the runtime's tasks and gives the loop a moment to
// finish tearing them down, so the next test's windows start on a quiet loop.
inline void close_test_app(std::optional<framework::App>& app) {
  using namespace std::chrono_literals;
  if (app) {
    for (auto& w : app->windows()) w->destroy();
    // A command's task that outlives the test still holds the application; were its hold the last,
    // the web views would be destroyed on a runtime worker, which WebKit aborts on. Ending the
    // runtime here lets those holds go on this thread first (a later task starts a fresh one).
    runtime::shutdown();
    app.reset();
  }
  auto deadline = std::chrono::steady_clock::now() + 50ms;
  pump_until([&] { return std::chrono::steady_clock::now() >= deadline; }, 1s);
}

}  // namespace kovraplus::test
