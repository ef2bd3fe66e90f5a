// plugin:notification|*: desktop notifications through the session's notification daemon.
#include <libnotify/notify.h>

#include <mutex>

#include "app/plugins/call.h"
#include "runtime/runtime.h"

namespace kovraplus::framework::plugins {

namespace {

// Answers the page's permission questions and shows its notifications through libnotify. Each
// command runs its D-Bus work as a blocking job, away from the main thread. The three commands
// share one probe of the daemon, which also initialises the library, so it has to run before a
// notification is created.
std::once_flag init_once;

// Blocking (a D-Bus round trip). True when a notification daemon answers on the session bus.
bool daemon_reachable() {
  // Jobs may run on several threads at once; call_once lets one of them initialise the library
  // while the others wait.
  std::call_once(init_once, [] { notify_init("kovraplus"); });
  char *name = nullptr, *vendor = nullptr, *version = nullptr, *spec = nullptr;
  bool ok = notify_get_server_info(&name, &vendor, &version, &spec);
  // The strings belong to the caller. They stay null when the call fails, which g_free accepts.
  g_free(name);
  g_free(vendor);
  g_free(version);
  g_free(spec);
  return ok;
}

asio::awaitable<Answer> is_permission_granted(Call) {
  auto job = [] { return daemon_reachable(); };
  co_return command::to_answer(co_await runtime::spawn_blocking(std::move(job)));
}

// Nobody is asked: the desktop has no permission prompt, so the answer is whether notifications
// can be shown at all.
asio::awaitable<Answer> request_permission(Call) {
  auto job = [] { return daemon_reachable(); };
  bool granted = co_await runtime::spawn_blocking(std::move(job));
  co_return command::to_answer(granted ? "granted" : "denied");
}

// `options`: {title, body}.
asio::awaitable<Answer> notify(Call call) {
  const boost::json::value* options = call.member("options");
  const boost::json::object* o = options ? options->if_object() : nullptr;
  // A missing member and one that is not a string both read as empty: that refuses the title but
  // merely omits the body.
  auto text = [&](std::string_view key) {
    const boost::json::value* v = o ? o->if_contains(key) : nullptr;
    return v && v->is_string() ? std::string(v->get_string()) : std::string();
  };
  std::string title = text("title"), body = text("body");
  if (title.empty())
    co_return Answer::error("invalid args `options` for command `notify`: a title is required");
  auto job = [title, body]() -> Result<> {
    if (!daemon_reachable()) return fail("no notification service is running");
    NotifyNotification* n =
        notify_notification_new(title.c_str(), body.empty() ? nullptr : body.c_str(), nullptr);
    GError* error = nullptr;
    bool shown = notify_notification_show(n, &error);
    // The text is copied here because the GError that owns it is freed on the next line.
    std::string message = error && error->message ? error->message : "the notification could not be shown";
    if (error) g_error_free(error);
    g_object_unref(n);
    if (!shown) return fail(message);
    return {};
  };
  co_return command::to_answer(co_await runtime::spawn_blocking(std::move(job)));
}

}  // namespace

void add_notification(Table& table) {
  table["plugin:notification|is_permission_granted"] = {.async = is_permission_granted};
  table["plugin:notification|request_permission"] = {.async = request_permission};
  table["plugin:notification|notify"] = {.async = notify};
}

}  // namespace kovraplus::framework::plugins
