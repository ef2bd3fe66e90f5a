/*
 * Shows desktop notices through libnotify, with one mutex around its calls. A notice first makes
 * sure the library is initialised and the service answers, then asks whether the service renders
 * markup, and only then is built and shown. The helpers in the unnamed namespace take no lock
 * themselves, so their caller must hold it.
 */
#include "platform/desktop_notification.h"

#include <libnotify/notify.h>

#include <mutex>

namespace kovraplus::platform {

namespace {

std::once_flag init_once;
// libnotify keeps its connection to the service in unguarded globals, made on first use.
std::mutex calls;

// The outcome of the single attempt is kept, so after a failure later calls also return false.
bool initialised() {
  static bool ok = false;
  std::call_once(init_once, [] { ok = notify_init("kovraplus"); });
  return ok;
}

bool renders_body_markup() {
  GList* caps = notify_get_server_caps();
  bool markup = false;
  for (GList* c = caps; c; c = c->next) {
    if (std::string_view(static_cast<const char*>(c->data)) == "body-markup") markup = true;
  }
  g_list_free_full(caps, g_free);
  return markup;
}

bool reachable() {
  if (!initialised()) return false;
  char *name = nullptr, *vendor = nullptr, *version = nullptr, *spec = nullptr;
  // The call is made for its result alone; the strings it fills belong to the caller, and g_free
  // accepts those left null.
  bool ok = notify_get_server_info(&name, &vendor, &version, &spec);
  g_free(name);
  g_free(vendor);
  g_free(version);
  g_free(spec);
  return ok;
}

}  // namespace

bool notification_service_reachable() {
  std::lock_guard lock(calls);
  return reachable();
}

std::string escape_markup(std::string_view text) {
  gchar* escaped = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
  std::string out(escaped);
  g_free(escaped);
  return out;
}

Result<> show_desktop_notification(const std::string& title, const std::string& body) {
  std::lock_guard lock(calls);
  if (!reachable()) return fail(NO_NOTIFICATION_SERVICE);
  std::string text = renders_body_markup() ? escape_markup(body) : body;
  NotifyNotification* n = notify_notification_new(title.c_str(), text.empty() ? nullptr : text.c_str(), nullptr);
  GError* error = nullptr;
  bool shown = notify_notification_show(n, &error);
  // The text is copied before the error that owns it is freed.
  std::string message = error && error->message ? error->message : "the notification could not be shown";
  if (error) g_error_free(error);
  g_object_unref(n);
  if (!shown) return fail(message);
  return {};
}

}  // namespace kovraplus::platform
