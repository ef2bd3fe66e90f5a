// plugin:notification|*: desktop notifications through the session's notification daemon.
#include "app/plugins/call.h"
#include "platform/desktop_notification.h"
#include "runtime/runtime.h"

namespace kovraplus::framework::plugins {

namespace {

asio::awaitable<Answer> is_permission_granted(Call) {
  auto job = [] { return platform::notification_service_reachable(); };
  co_return command::to_answer(co_await runtime::spawn_blocking(std::move(job)));
}

// Nobody is asked: the desktop has no permission prompt, so the answer is whether notifications
// can be shown at all.
asio::awaitable<Answer> request_permission(Call) {
  auto job = [] { return platform::notification_service_reachable(); };
  bool granted = co_await runtime::spawn_blocking(std::move(job));
  co_return command::to_answer(granted ? "granted" : "denied");
}

// `options`: {title, body}.
asio::awaitable<Answer> notify(Call call) {
  const boost::json::value* options = call.member("options");
  const boost::json::object* o = options ? options->if_object() : nullptr;
  auto text = [&](std::string_view key) {
    const boost::json::value* v = o ? o->if_contains(key) : nullptr;
    return v && v->is_string() ? std::string(v->get_string()) : std::string();
  };
  std::string title = text("title"), body = text("body");
  if (title.empty())
    co_return Answer::error("invalid args `options` for command `notify`: a title is required");
  auto job = [title, body] { return platform::show_desktop_notification(title, body); };
  co_return command::to_answer(co_await runtime::spawn_blocking(std::move(job)));
}

}  // namespace

void add_notification(Table& table) {
  table["plugin:notification|is_permission_granted"] = {.async = is_permission_granted};
  table["plugin:notification|request_permission"] = {.async = request_permission};
  table["plugin:notification|notify"] = {.async = notify};
}

}  // namespace kovraplus::framework::plugins
