#include "features/notifications/notifications.h"

#include "json/json.h"
#include "log/log.h"
#include "platform/desktop_notification.h"
#include "runtime/runtime.h"
#include "store/database.h"

namespace kovraplus::notifications {

namespace {

spdlog::logger& logger() {
  return log::get("kovraplus::firestore_sync");
}

Result<> logged_failure(const char* what, const std::string& error) {
  std::string text = what + error;
  logger().error("{}", text);
  return fail(std::move(text));
}

// The event reaches every web view, but only while the main window is open.
void announce(framework::App app, const Notification& notification) {
  app.post_to_main([app, payload = json::encode(notification)]() mutable {
    if (app.get_window("main")) app.emit(NEW_NOTIFICATION_EVENT, std::move(payload));
  });
}

}  // namespace

asio::awaitable<Result<>> show_desktop_notification(std::string title, std::string body) {
  auto job = [title = std::move(title), body = std::move(body)] {
    return platform::show_desktop_notification(title, body);
  };
  co_return co_await runtime::spawn_blocking(std::move(job));
}

asio::awaitable<Result<>> save_notification(framework::App app, Notification notification) {
  auto pool = co_await store::open_database_pool(app);
  if (!pool) {
    logger().error("Failed to init db connection: {}", pool.error().message);
    co_return fail(pool.error().message);
  }
  std::string query = "SELECT content FROM session WHERE name = $1;";
  std::vector<store::Value> key{std::string("username")};
  auto row = co_await pool->fetch_optional(std::move(query), std::move(key));
  if (!row) co_return logged_failure("Error querying database for username: ", row.error().message);
  std::string user;
  if (*row) {
    auto content = store::read_session_content(**row);
    if (!content) co_return logged_failure("Error extracting username from database: ", content.error().message);
    user = content->value_or("");
  }
  std::string insert = "INSERT OR REPLACE INTO notifications (title, body, user_id) VALUES ($1, $2, $3);";
  std::vector<store::Value> values{notification.title, notification.body, std::move(user)};
  auto inserted = co_await pool->execute(std::move(insert), std::move(values));
  if (!inserted) co_return logged_failure("Error inserting notification into database: ", inserted.error().message);
  announce(std::move(app), notification);
  co_return Result<>{};
}

asio::awaitable<Result<>> emit_notification(command::Ctx& ctx, Notification payload) {
  logger().debug("Notification {{ title: \"{}\", body: \"{}\" }}", payload.title, payload.body);
  std::string title = payload.title, body = payload.body;
  auto shown = co_await show_desktop_notification(std::move(title), std::move(body));
  if (!shown) logger().warn("The desktop notification was not shown ({}); it is stored all the same", shown.error().message);
  framework::App app = ctx.app();
  co_return co_await save_notification(std::move(app), std::move(payload));
}

}  // namespace kovraplus::notifications
