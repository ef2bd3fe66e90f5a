/*
 * Takes a delivered payload through decoding, storage, display and page events.
 * handle_push_message starts the id save first, then decodes, and spawns separate tasks for the
 * desktop notice and for the database row, so a failure in one does not hold up the other. The
 * decisions are plain functions of the message, the trade-done switch and a date passed in, which
 * keeps them free of clock and database. Page events are posted to the main thread and dropped
 * when the main window is missing.
 */
#include "features/push/message_handling.h"

#include <ctime>
#include <regex>

#include "features/push/persistent_ids.h"
#include "features/push/sync_log.h"
#include "json/json.h"
#include "platform/desktop_notification.h"
#include "runtime/runtime.h"
#include "store/database.h"

namespace kovraplus::push {

namespace {

constexpr std::string_view TRADE_DONE = "Trade Done";
constexpr const char* TRUSTED_DEVICE_TYPE = "TRUSTED_DEVICE";
constexpr const char* CANCEL_ORDER_FAK_TYPE = "CANCEL_ORDER_FAK";
constexpr const char* KOVRA_PICKS_TYPE = "KOVRA_PICKS";

// data.type when `data` is an object holding it (any value, null included).
const boost::json::value* message_type(const NotificationResponseData& m) {
  const auto* object = m.data.if_object();
  // Null means that data is no object or has no "type". Otherwise the pointer leads into the
  // message itself and is valid just as long as that message lives unchanged.
  return object ? object->if_contains("type") : nullptr;
}

// Accepts the null pointer of message_type, so a message without a type matches no text; neither
// does a type that is not a JSON string.
bool type_is(const boost::json::value* type, const char* text) {
  return type && type->is_string() && type->get_string() == text;
}

std::chrono::year_month_day local_today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0: 125 and 2 stand for March 2025.
  return std::chrono::year_month_day{std::chrono::year(local.tm_year + 1900),
                                     std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
                                     std::chrono::day(static_cast<unsigned>(local.tm_mday))};
}

// Sends the events through the main window in one turn of the main thread, in order; none
// without it.
void emit_in_order(framework::App app, std::vector<std::pair<const char*, std::string>> events) {
  // One posted closure for the whole list keeps the events in order. It is mutable because the
  // payloads are moved out of the captured vector.
  app.post_to_main([app, events = std::move(events)]() mutable {
    if (!app.get_window("main")) return;
    for (auto& [name, payload] : events) app.emit(name, std::move(payload));
  });
}

// The message is a copy owned by this coroutine, since the handler that spawned it returns without
// waiting.
asio::awaitable<void> show_push_notification(framework::App app, NotificationResponseData message) {
  auto trade_done = co_await check_trade_done_setting(app);
  if (!trade_done) sync_log().error("Failed to get trade done notification status: {}", trade_done.error().message);
  if (!message_type(message)) co_return;
  // A switch that could not be read counts as off: "Trade Done" titles are then held back, while
  // other messages go on through the rules.
  if (shows_on_desktop(message, trade_done && *trade_done, local_today())) {
    // The job copies title and body so that it owns its texts on the blocking thread, away from
    // the coroutine's message.
    auto job = [title = message.notification.title, body = message.notification.body] {
      return platform::show_desktop_notification(title, body);
    };
    auto shown = co_await runtime::spawn_blocking(std::move(job));
    if (!shown) sync_log().warn("The push notification was not shown: {}", shown.error().message);
  }
  if (!announces_trusted_device(message)) co_return;
  auto send = [app, data = json::write(message.data)]() mutable {
    if (!app.get_window("main")) {
      sync_log().warn("Main window not found for RefreshTrustedDevice event");
      return;
    }
    app.emit(REFRESH_TRUSTED_DEVICE_EVENT, std::move(data));
  };
  app.post_to_main(std::move(send));
}

asio::awaitable<void> store_push_notification(framework::App app, store::Notification notification) {
  auto saved = co_await store::save_notification(std::move(app), std::move(notification));
  if (!saved) sync_log().error("Failed to save notification: {}", saved.error().message);
}

}  // namespace

Result<NotificationResponseData> decode_push_message(std::string_view payload) {
  return json::decode<NotificationResponseData>(payload);
}

bool date_rule_holds(std::string_view body, std::chrono::year_month_day today) {
  // ECMAScript's \b and \d are ASCII; a date written in other digits is no date here.
  static const std::regex DATE(R"(\b\d{2}-\d{2}-\d{4}\b)");
  std::match_results<std::string_view::const_iterator> match;
  // A body without a date is not tied to a day, so the rule holds. When there are several dates,
  // the first one decides.
  if (!std::regex_search(body.begin(), body.end(), match, DATE)) return true;
  const std::string text = match.str();
  // The pattern guarantees digits at fixed places, so the conversions cannot throw: "05-03-2025"
  // gives day 5, month 3 and year 2025. "31-02-2025" also converts, but ok() then rejects it.
  const unsigned d = static_cast<unsigned>(std::stoul(text.substr(0, 2)));
  const unsigned m = static_cast<unsigned>(std::stoul(text.substr(3, 2)));
  const int y = std::stoi(text.substr(6, 4));
  const std::chrono::year_month_day date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
  return date.ok() && date == today;
}

bool shows_on_desktop(const NotificationResponseData& message, bool trade_done_on, std::chrono::year_month_day today) {
  const auto* type = message_type(message);
  if (!type) return false;
  // The switch concerns titles containing exactly "Trade Done", case included; with the switch on,
  // such a message still has to pass the type and date rules below.
  if (message.notification.title.find(TRADE_DONE) != std::string::npos && !trade_done_on) return false;
  if (type_is(type, CANCEL_ORDER_FAK_TYPE) || type_is(type, KOVRA_PICKS_TYPE)) return false;
  return date_rule_holds(message.notification.body, today);
}

bool refreshes_lists(const NotificationResponseData& message, std::string_view payload) {
  const auto* type = message_type(message);
  // Searches the raw payload and not just the title, so "Trade Done" in the body counts as well.
  // The trade-done switch plays no part: the lists reload even when the notice is held back.
  return type && (payload.find(TRADE_DONE) != std::string_view::npos || type_is(type, CANCEL_ORDER_FAK_TYPE));
}

bool announces_trusted_device(const NotificationResponseData& message) {
  if (!type_is(message_type(message), TRUSTED_DEVICE_TYPE)) return false;
  // get_object() needs an object, and the type test above has just proved that data is one. The
  // code has to be the text "304"; the number 304 does not match.
  const auto* code = message.data.get_object().if_contains("code");
  return code && code->is_string() && code->get_string() == "304";
}

asio::awaitable<Result<bool>> check_trade_done_setting(framework::App app) {
  auto pool = co_await store::open_database_pool(app);
  if (!pool) {
    sync_log().error("Failed to init db connection: {}", pool.error().message);
    co_return fail(pool.error().message);
  }
  std::vector<store::Value> name{std::string("notification_trade_done")};
  auto row = co_await pool->fetch_optional("SELECT content FROM session WHERE name = $1;", std::move(name));
  if (!row) {
    std::string text = "Error querying database for notification_trade_done: " + row.error().message;
    sync_log().error("{}", text);
    co_return fail(std::move(text));
  }
  // No row means that the setting was never stored, and the switch is then on.
  if (!*row) co_return true;
  auto content = store::read_session_content(**row);
  if (!content) {
    std::string text = "Error extracting notification_trade_done from database: " + content.error().message;
    sync_log().error("{}", text);
    co_return fail(std::move(text));
  }
  // The comparison is between optionals: "1" gives true, while "0", an empty text and a missing
  // content give false.
  co_return *content == std::optional<std::string>("1");
}

void handle_push_message(framework::App app, std::string payload, std::optional<std::string> persistent_id) {
  sync_log().debug("{}, {}", payload, persistent_id ? "Some(\"" + *persistent_id + "\")" : std::string("None"));
  // Started before decoding, so the id of a message that cannot be decoded is recorded too.
  runtime::spawn(save_persistent_id(app, persistent_id));
  auto message = decode_push_message(payload);
  if (!message) {
    sync_log().error("{}", message.error().message);
    return;
  }
  // Copied and not moved, because the message is still needed by the two steps that follow.
  runtime::spawn(show_push_notification(app, *message));
  runtime::spawn(store_push_notification(app, message->notification));
  if (refreshes_lists(*message, payload)) {
    emit_in_order(std::move(app), {{REFRESH_STOCK_POS_EVENT, "null"},
                                   {REFRESH_ORDER_LIST_EVENT, "null"},
                                   {REFRESH_ORDER_LIST_FAST_EVENT, "null"}});
  }
}

}  // namespace kovraplus::push
