/*
 * Stores a notice under the signed-in user and then tells the page about it. save_notification
 * opens one pool, looks up the user name in the session table, inserts the row and, once that has
 * succeeded, calls announce. Each database failure is logged and ends the call before the event is
 * posted.
 */
#include "store/notifications.h"

#include "json/json.h"
#include "log/log.h"
#include "store/database.h"

namespace kovraplus::store {

namespace {

Result<> logged_notice_failure(const char* what, const std::string& error) {
  std::string text = what + error;
  log::get("kovraplus::firestore_sync").error("{}", text);
  return fail(std::move(text));
}

// The event reaches every web view, but only while the main window is open.
void announce(framework::App app, const Notification& notification) {
  // The payload is encoded now because the posted job may run after the referenced notification is
  // gone. The window is looked up inside the job, so its state at that moment decides.
  app.post_to_main([app, payload = json::encode(notification)]() mutable {
    if (app.get_window("main")) app.emit(NEW_NOTIFICATION_EVENT, std::move(payload));
  });
}

}  // namespace

asio::awaitable<Result<>> save_notification(framework::App app, Notification notification) {
  auto pool = co_await open_database_pool(app);
  if (!pool) {
    log::get("kovraplus::firestore_sync").error("Failed to init db connection: {}", pool.error().message);
    co_return fail(pool.error().message);
  }
  std::string query = "SELECT content FROM session WHERE name = $1;";
  std::vector<Value> key{std::string("username")};
  auto row = co_await pool->fetch_optional(std::move(query), std::move(key));
  if (!row) co_return logged_notice_failure("Error querying database for username: ", row.error().message);
  // Stays empty when there is no username row; a NULL content gives the same result, so the notice
  // is still stored without a signed-in user.
  std::string user;
  if (*row) {
    auto content = read_session_content(**row);
    if (!content) co_return logged_notice_failure("Error extracting username from database: ", content.error().message);
    user = content->value_or("");
  }
  // OR REPLACE makes a row that collides on a unique key give way to the new one instead of
  // failing the insert.
  std::string insert = "INSERT OR REPLACE INTO notifications (title, body, user_id) VALUES ($1, $2, $3);";
  std::vector<Value> values{notification.title, notification.body, std::move(user)};
  auto inserted = co_await pool->execute(std::move(insert), std::move(values));
  if (!inserted) co_return logged_notice_failure("Error inserting notification into database: ", inserted.error().message);
  // Must follow the insert, so that a page reacting to the event finds the row in the table.
  announce(std::move(app), notification);
  co_return Result<>{};
}

}  // namespace kovraplus::store
