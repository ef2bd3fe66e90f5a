// Desktop notifications against a notification service on a private session bus: a D-Bus
// daemon of its own and a small service that owns the notifications name and records what it is
// asked to show.
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "app/plugins/plugin_fixture.h"

// Starts a private dbus-daemon, serves the notification interface on it from a separate thread,
// and runs the plugin's notification commands against that service. NotificationBus spawns the
// daemon and the thread, ready() waits until the thread reports that it owns the name or could not
// connect, and shown() returns what Notify calls recorded. SessionBusAddress points the process at
// a chosen bus through the environment, so it is set before the PluginApp is built. The service
// thread and the test thread share owned_ and shown_, both guarded by mutex_.
extern char** environ;

namespace kovraplus::framework::plugins::test {
namespace {

using namespace std::chrono_literals;

// Notify's inputs count from 0: the summary is argument 3 and the body is argument 4, the indexes
// on_call reads. Changing the argument order here means changing them there too.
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

// A session bus of its own with a notification service on it, for the scope of one test.
class NotificationBus {
 public:
  NotificationBus() {
    address_ = "unix:path=" + (dir_.path() / "bus").string();
    std::string listen = "--address=" + address_;
    // With --nofork the daemon stays our direct child, so the pid from posix_spawnp is the one the
    // destructor has to signal and reap.
    const char* argv[] = {"dbus-daemon", "--session",    "--nofork", "--nopidfile",
                          "--nosyslog",  listen.c_str(), nullptr};
    // On failure loop_ stays null and no thread starts, so the destructor has nothing to stop, and
    // ready() returns false after its full wait.
    if (posix_spawnp(&daemon_, "dbus-daemon", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      daemon_ = 0;
      return;
    }
    // The socket file appears once the daemon listens. The wait ends after 500 x 10 ms, about 5
    // seconds, and the thread then tries to connect either way.
    for (int i = 0; i < 500 && !std::filesystem::exists(dir_.path() / "bus"); ++i)
      std::this_thread::sleep_for(10ms);
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this] {
      // GDBus delivers method calls and name callbacks to the context that is thread-default at
      // registration. Pushing it first brings them to this thread, which keeps answering while the
      // test thread waits for a command.
      g_main_context_push_thread_default(context_);
      GError* error = nullptr;
      GDBusConnection* c = g_dbus_connection_new_for_address_sync(
          address_.c_str(),
          GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                               G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &error);
      if (c) {
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(NOTIFICATIONS_XML, nullptr);
        static const GDBusInterfaceVTable vtable = {&NotificationBus::on_call, nullptr, nullptr, {}};
        g_dbus_connection_register_object(c, "/org/freedesktop/Notifications", info->interfaces[0], &vtable,
                                          this, nullptr, nullptr);
        // This just asks for the name; on_name runs later, from the main loop below.
        g_bus_own_name_on_connection(c, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                                     &NotificationBus::on_name, nullptr, this, nullptr);
        g_main_loop_run(loop_);
        g_dbus_node_info_unref(info);
        g_object_unref(c);
      } else {
        g_error_free(error);
        std::lock_guard lock(mutex_);
        owned_ = -1;
      }
      g_main_context_pop_thread_default(context_);
    });
  }

  // The loop is stopped and the thread joined before the daemon is killed, so the service thread
  // no longer uses members or its connection by then. waitpid reaps the child, leaving no zombie.
  ~NotificationBus() {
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

  // True once the service owns its name.
  bool ready() {
    for (int i = 0; i < 500; ++i) {
      {
        // The lock is released before each sleep, so that the service thread can store its result
        // in between.
        std::lock_guard lock(mutex_);
        if (owned_ != 0) return owned_ > 0;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  const std::string& address() const { return address_; }
  std::vector<std::pair<std::string, std::string>> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  static void on_name(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<NotificationBus*>(data);
    std::lock_guard lock(self->mutex_);
    self->owned_ = 1;
  }

  // Runs on the service thread. Each branch completes the invocation, as a caller left without a
  // reply would block until its timeout.
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<NotificationBus*>(data);
    std::string m(method);
    if (m == "GetServerInformation") {
      g_dbus_method_invocation_return_value(invocation,
                                            g_variant_new("(ssss)", "test", "kovraplus", "1", "1.2"));
    } else if (m == "GetCapabilities") {
      const gchar* caps[] = {"body", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else if (m == "Notify") {
      const gchar *summary = nullptr, *body = nullptr;
      // The "&s" format lends pointers into parameters instead of copying, so the texts are copied
      // into shown_ before the reply gives up the invocation.
      g_variant_get_child(parameters, 3, "&s", &summary);
      g_variant_get_child(parameters, 4, "&s", &body);
      {
        std::lock_guard lock(self->mutex_);
        self->shown_.emplace_back(summary ? summary : "", body ? body : "");
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
    } else {
      // CloseNotification lands here; it has no output arguments, and null stands for an empty
      // reply.
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  kovraplus::test::TempDir dir_;
  std::string address_;
  pid_t daemon_ = 0;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  // 0 while undecided, 1 once the name is owned, -1 when the connection failed, which lets ready()
  // give up at once.
  int owned_ = 0;
  std::vector<std::pair<std::string, std::string>> shown_;
};

class SessionBusAddress {
 public:
  explicit SessionBusAddress(const std::string& address) {
    if (const char* v = std::getenv("DBUS_SESSION_BUS_ADDRESS")) saved_ = v;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  ~SessionBusAddress() {
    if (saved_) {
      ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_->c_str(), 1);
    } else {
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  }

 private:
  // Empty when the variable was not set at all, in which case the destructor removes it instead of
  // leaving an empty value behind.
  std::optional<std::string> saved_;
};

TEST(NotificationPlugin, WithoutANotificationServiceNothingIsGranted) {
  SessionBusAddress bus("unix:path=/nonexistent/kovraplus-test-bus");
  PluginApp app;
  EXPECT_EQ(app.call("main", "plugin:notification|is_permission_granted").json, "false");
  EXPECT_EQ(app.call("main", "plugin:notification|request_permission").json, R"("denied")");
  Answer shown = app.call("main", "plugin:notification|notify", R"({"options":{"title":"Price alert"}})");
  EXPECT_FALSE(shown.ok);
  EXPECT_EQ(shown.text(), "no notification service is running");
}

TEST(NotificationPlugin, WithAServiceOnTheSessionBusNotificationsAreShown) {
  // Destruction runs in reverse: the app goes first, then the old address comes back, and the
  // daemon stops last.
  NotificationBus service;
  ASSERT_TRUE(service.ready()) << "no D-Bus daemon or notification service";
  SessionBusAddress bus(service.address());
  PluginApp app;
  EXPECT_EQ(app.call("main", "plugin:notification|is_permission_granted").json, "true");
  EXPECT_EQ(app.call("sub-1", "plugin:notification|request_permission").json, R"("granted")");
  Answer shown = app.call("main", "plugin:notification|notify",
                          R"({"options":{"title":"BBCA 9.250","body":"Harga naik"}})");
  EXPECT_TRUE(shown.ok) << shown.json;
  EXPECT_EQ(service.shown(),
            (std::vector<std::pair<std::string, std::string>>{{"BBCA 9.250", "Harga naik"}}));
  // PluginApp does open a window labelled popup, so this refusal comes from the permission set and
  // not from a missing window.
  EXPECT_EQ(app.call("popup", "plugin:notification|is_permission_granted").text(),
            "Command plugin:notification|is_permission_granted not allowed by ACL");
}

}  // namespace
}  // namespace kovraplus::framework::plugins::test
