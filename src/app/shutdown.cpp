#include "app/shutdown.h"

#include "app/setup.h"
#include "log/log.h"
#include "runtime/runtime.h"

namespace kovraplus::app {

namespace {
spdlog::logger& app_log() { return log::get("kovraplus"); }

boost::asio::awaitable<void> cleanup_before_exit(runtime::CancellationToken token) {
  app_log().info("Stopping blocking loop or interval process");
  token.cancel();
  app_log().info("Performing cleanup before exit");
  co_return;
}
}  // namespace

void on_window_event(runtime::CancellationToken& loop_stop_token, framework::Window& window,
                     const framework::WindowEvent& event) {
  if (event.kind != framework::WindowEventKind::Destroyed || window.label() != MAIN_WINDOW) return;
  app_log().info("Stopping blocking loop or interval process");
  loop_stop_token.cancel();
}

void on_run_event(runtime::CancellationToken& loop_stop_token, framework::App& app,
                  const framework::RunEvent& event) {
  (void)app;
  if (event.kind != framework::RunEventKind::Exit) return;
  runtime::spawn(cleanup_before_exit(loop_stop_token));
}

}  // namespace kovraplus::app
