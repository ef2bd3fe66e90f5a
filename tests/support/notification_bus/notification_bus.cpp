/*
 * Runs a dbus-daemon on a socket in a temporary folder and answers org.freedesktop.Notifications
 * on it from a thread of its own. The constructor starts the daemon, waits for its socket and
 * launches serve(), which connects, exports the object, requests the name and runs a GLib loop
 * until the destructor quits it. The Calls handlers run on that thread while a test reads results
 * from another, so owned_ and the recorded notices are guarded by mutex_.
 */
#include "support/notification_bus/notification_bus.h"

#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace kovraplus::test {

namespace {

using namespace std::chrono_literals;

// GDBus checks incoming calls against this description before on_call runs, so the handler can
// rely on positions and types: in Notify, argument 3 is the summary and argument 4 the body, both
// strings.
const char* const NOTIFICATIONS_XML = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>)";

}  // namespace

struct NotificationBus::Calls {
  static void on_name(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<NotificationBus*>(data);
    std::lock_guard lock(self->mutex_);
    self->owned_ = 1;
  }

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<NotificationBus*>(data);
    std::string m(method);
    if (m == "GetServerInformation") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "test", "kovraplus", "1", "1.2"));
    } else if (m == "GetCapabilities") {
      // The ^as format copies a null-terminated array of C strings, so caps may borrow from
      // capabilities_, which does not change once the thread runs.
      std::vector<const gchar*> caps;
      for (const std::string& c : self->capabilities_) caps.push_back(c.c_str());
      caps.push_back(nullptr);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps.data()));
    } else if (m == "Notify") {
      const gchar *summary = nullptr, *body = nullptr;
      g_variant_get_child(parameters, 3, "&s", &summary);
      g_variant_get_child(parameters, 4, "&s", &body);
      {
        // Both lists grow under one lock, so an index means the same notice in each. This happens
        // before the reply, so a caller that has its answer already finds the notice in shown().
        std::lock_guard lock(self->mutex_);
        self->shown_.emplace_back(summary ? summary : "", body ? body : "");
        self->shown_times_.push_back(std::chrono::steady_clock::now());
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
    } else {
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }
};

NotificationBus::NotificationBus(std::vector<std::string> capabilities) : capabilities_(std::move(capabilities)) {
  address_ = "unix:path=" + (dir_.path() / "bus").string();
  std::string listen = "--address=" + address_;
  // --nofork keeps the spawned pid the daemon's own, which the destructor needs to signal and reap
  // it.
  const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--nosyslog", listen.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "dbus-daemon", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    std::lock_guard lock(mutex_);
    owned_ = -1;
    return;
  }
  daemon_ = pid;
  // At most 500 naps of 10 ms, about 5 s. Running out is not reported here; the outcome of the
  // connection in serve() decides.
  for (int i = 0; i < 500 && !std::filesystem::exists(dir_.path() / "bus"); ++i) std::this_thread::sleep_for(10ms);
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  thread_ = std::thread([this] { serve(); });
}

void NotificationBus::serve() {
  // GDBus delivers callbacks to the context that is the thread's default at registration, so
  // without this push loop_ would not dispatch them.
  g_main_context_push_thread_default(context_);
  GError* error = nullptr;
  GDBusConnection* c = g_dbus_connection_new_for_address_sync(
      address_.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (c) {
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(NOTIFICATIONS_XML, nullptr);
    static const GDBusInterfaceVTable vtable = {&Calls::on_call, nullptr, nullptr, {}};
    // The object is registered before the name is requested, so whoever sees the name owned can
    // already call Notify.
    g_dbus_connection_register_object(c, "/org/freedesktop/Notifications", info->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    g_bus_own_name_on_connection(c, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE, &Calls::on_name,
                                 nullptr, this, nullptr);
    g_main_loop_run(loop_);
    g_dbus_node_info_unref(info);
    g_object_unref(c);
  } else {
    g_error_free(error);
    std::lock_guard lock(mutex_);
    owned_ = -1;
  }
  g_main_context_pop_thread_default(context_);
}

NotificationBus::~NotificationBus() {
  // loop_ is null when the daemon could not be spawned, and then no thread exists. Otherwise the
  // join comes before the unrefs because serve() uses both objects until it returns.
  if (loop_) {
    g_main_loop_quit(loop_);
    if (thread_.joinable()) thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  if (daemon_ > 0) {
    ::kill(daemon_, SIGTERM);
    ::waitpid(daemon_, nullptr, 0);
  }
}

bool NotificationBus::ready() {
  for (int i = 0; i < 500; ++i) {
    {
      std::lock_guard lock(mutex_);
      // 0 means undecided, so a failure (-1) ends the wait at once. The lock is released before
      // the sleep to let on_name in.
      if (owned_ != 0) return owned_ > 0;
    }
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

std::vector<std::pair<std::string, std::string>> NotificationBus::shown() {
  std::lock_guard lock(mutex_);
  return shown_;
}

std::vector<std::chrono::steady_clock::time_point> NotificationBus::shown_times() {
  std::lock_guard lock(mutex_);
  return shown_times_;
}

SessionBusAddress::SessionBusAddress(const std::string& address) {
  // Copied now, because the setenv below may invalidate the pointer from getenv.
  if (const char* v = std::getenv("DBUS_SESSION_BUS_ADDRESS")) saved_ = v;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

SessionBusAddress::~SessionBusAddress() {
  if (saved_) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_->c_str(), 1);
  } else {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
}

}  // namespace kovraplus::test
