/*
 * Shows a notice on the desktop and then stores it. The display runs as a blocking job that the
 * coroutine awaits, so storing starts only once the attempt to show has finished.
 */
#include "features/notifications/notifications.h"

#include "log/log.h"
#include "platform/desktop_notification.h"
#include "runtime/runtime.h"

namespace kovraplus::notifications {

namespace {

spdlog::logger& logger() {
  return log::get("kovraplus::firestore_sync");
}

}  // namespace

asio::awaitable<Result<>> show_desktop_notification(std::string title, std::string body) {
  // The job owns both strings, so it does not depend on the coroutine's parameters while it runs
  // elsewhere.
  auto job = [title = std::move(title), body = std::move(body)] {
    return platform::show_desktop_notification(title, body);
  };
  co_return co_await runtime::spawn_blocking(std::move(job));
}

asio::awaitable<Result<>> emit_notification(command::Ctx& ctx, Notification payload) {
  logger().debug("Notification {{ title: \"{}\", body: \"{}\" }}", payload.title, payload.body);
  // Copies, because the whole payload is still needed for storing below.
  std::string title = payload.title, body = payload.body;
  auto shown = co_await show_desktop_notification(std::move(title), std::move(body));
  if (!shown) logger().warn("The desktop notification was not shown ({}); it is stored all the same", shown.error().message);
  framework::App app = ctx.app();
  co_return co_await save_notification(std::move(app), std::move(payload));
}

}  // namespace kovraplus::notifications
