/*
 * Ends background work when the main window is destroyed or the process exits. Both handlers spawn
 * the sign-out on the runtime and then close the NATS connection from the main thread, without
 * waiting for the sign-out. An exit can follow the window's destruction, so cancelling, signing
 * out and closing may each happen twice.
 */
#include "app/shutdown.h"

#include "app/app_log.h"
#include "app/setup.h"
#include "auth/logout.h"
#include "log/log.h"
#include "runtime/runtime.h"
#include "stream/teardown.h"

namespace kovraplus::app {

namespace {
boost::asio::awaitable<void> sign_out_on_main_window_close(framework::App app) {
  auto signed_out = co_await auth::clean_session(std::move(app));
  if (signed_out) {
    app_log().info("Signout successful");
  } else {
    app_log().error("Signout failed: {}", signed_out.error().message);
  }
}

boost::asio::awaitable<void> cleanup_before_exit(framework::App app, runtime::CancellationToken token) {
  app_log().info("Stopping blocking loop or interval process");
  // Cancelled before the first co_await, so the stop request is out before the sign-out begins.
  token.cancel();
  app_log().info("Performing cleanup before exit");
  auto signed_out = co_await auth::clean_session(std::move(app));
  if (signed_out) {
    app_log().info("Logout successful");
  } else {
    app_log().error("Logout failed: {}", signed_out.error().message);
  }
}
}  // namespace

void on_window_event(runtime::CancellationToken& loop_stop_token, const framework::App& app,
                     framework::Window& window, const framework::WindowEvent& event) {
  // Other windows, and other events of the main window, leave the loops and the session alone.
  if (event.kind != framework::WindowEventKind::Destroyed || window.label() != MAIN_WINDOW) return;
  app_log().info("Stopping blocking loop or interval process");
  loop_stop_token.cancel();
  runtime::spawn(sign_out_on_main_window_close(app));
  stream::close_nats_blocking(app.state<stream::NatsState>());
}

void on_run_event(runtime::CancellationToken& loop_stop_token, framework::App& app,
                  const framework::RunEvent& event) {
  if (event.kind != framework::RunEventKind::Exit) return;
  // The token is passed by value and cancelled inside the task, whereas on_window_event cancels it
  // directly on the main thread.
  runtime::spawn(cleanup_before_exit(app, loop_stop_token));
  stream::close_nats_blocking(app.state<stream::NatsState>());
}

}  // namespace kovraplus::app
