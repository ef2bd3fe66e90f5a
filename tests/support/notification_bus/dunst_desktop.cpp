/*
 * Brings up a private desktop, with an X display, a session bus of its own and a dunst on both,
 * then reads back what dunst displayed. Dunst runs the record script for a notice, which appends
 * summary and body to a file that shown() parses. start() has to go in that order, as dunst needs
 * the display and the bus address in its environment. The bus and dunst processes launched before
 * a failure are ended by the destructor.
 */
#include "support/notification_bus/dunst_desktop.h"

#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/timing.h"

extern char** environ;

namespace kovraplus::test {

namespace {

using namespace std::chrono_literals;

// A session bus without service folders: nothing on it is started on demand, so the only
// notification service is the dunst started here.
const char* const BUS_CONFIG = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=@SOCKET@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Each notice as its summary and body, each ended by a NUL (neither can hold one).
const char* const RECORD_SCRIPT = "#!/bin/sh\nprintf '%s\\000%s\\000' \"$DUNST_SUMMARY\" \"$DUNST_BODY\" >> \"$0.shown\"\n";

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Starts a program found through PATH, with stdout and stderr appended to output; -1 when that
// fails. The child gets extra_env plus the parent's entries it does not override: DISPLAY=:5
// replaces an inherited DISPLAY=:0, while DISPLAY_X stays, because the = is part of the
// comparison.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env,
            const std::filesystem::path& output) {
  std::vector<std::string> env = extra_env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& extra : extra_env) replaced = replaced || extra.starts_with(name + "=");
    if (!replaced) env.push_back(entry);
  }
  // These arrays point into args and env, so env must be complete by now; growing it could move
  // the strings.
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed ? -1 : pid;
}

// Waits for the process to exit and clears pid, so a second call does nothing and cannot signal a
// reused number. The guard matters because kill() with 0 or -1 addresses whole groups of
// processes.
void end(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

// True when a service holds the notification name on this bus. Each call opens its own connection;
// a failed connection or query counts as not yet, so start() can go on polling.
bool owns_notifications(const std::string& address) {
  GError* error = nullptr;
  GDBusConnection* c = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!c) {
    g_error_free(error);
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(c, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", "org.freedesktop.Notifications"),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  } else {
    g_error_free(error);
  }
  g_object_unref(c);
  return owned;
}

}  // namespace

DunstDesktop::~DunstDesktop() {
  // Dunst ends while its bus is still there, and the display and temp dir outlive both, since
  // members are destroyed after this body.
  end(dunst_);
  end(bus_);
}

Result<> DunstDesktop::start() {
  if (auto r = xvfb_.start(); !r) return fail("no display: " + r.error().message);
  const std::filesystem::path socket = dir_.path() / "bus";
  std::string config = BUS_CONFIG;
  config.replace(config.find("@SOCKET@"), 8, socket.string());
  write_text(dir_.path() / "bus.conf", config);
  // The script appends to its own path plus .shown, which is the file shown() reads; it needs the
  // execute permission set below.
  write_text(dir_.path() / "record", RECORD_SCRIPT);
  std::filesystem::permissions(dir_.path() / "record", std::filesystem::perms::owner_all);
  write_text(dir_.path() / "dunstrc", "[global]\n    script = " + (dir_.path() / "record").string() + "\n");
  address_ = "unix:path=" + socket.string();

  bus_ = spawn({"dbus-daemon", "--config-file=" + (dir_.path() / "bus.conf").string(), "--nofork", "--nopidfile"}, {},
               dir_.path() / "bus.log");
  if (bus_ <= 0) return fail("dbus-daemon could not be started");
  // One deadline covers both waits: if the bus takes 4 s of an unscaled 10 s, dunst has 6 s left.
  const auto deadline = std::chrono::steady_clock::now() + scaled(10s);
  while (!std::filesystem::exists(socket) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  if (!std::filesystem::exists(socket)) return fail("the session bus did not come up: " + read_file(dir_.path() / "bus.log"));

  dunst_ = spawn({"dunst", "-config", (dir_.path() / "dunstrc").string(), "-verbosity", "warn"},
                 {"DISPLAY=" + xvfb_.display(), "DBUS_SESSION_BUS_ADDRESS=" + address_}, dir_.path() / "dunst.log");
  if (dunst_ <= 0) return fail("dunst could not be started (scripts/setup installs it)");
  while (std::chrono::steady_clock::now() < deadline) {
    if (owns_notifications(address_)) return {};
    // WNOHANG reaps dunst if it has exited; the pid is then cleared so that the destructor does
    // not signal it.
    if (::waitpid(dunst_, nullptr, WNOHANG) == dunst_) {
      dunst_ = -1;
      return fail("dunst ended: " + output());
    }
    std::this_thread::sleep_for(20ms);
  }
  return fail("dunst did not take the notification service's name: " + output());
}

std::vector<std::pair<std::string, std::string>> DunstDesktop::shown() const {
  const std::string text = read_file(dir_.path() / "record.shown");
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t summary_end = text.find('\0', at);
    if (summary_end == std::string::npos) break;
    const std::size_t body_end = text.find('\0', summary_end + 1);
    // A, B and C, each ended by a NUL, yield the pair A, B; C lacks its body and is picked up by a
    // later call, which parses the file from the start again.
    if (body_end == std::string::npos) break;
    out.emplace_back(text.substr(at, summary_end - at), text.substr(summary_end + 1, body_end - summary_end - 1));
    at = body_end + 1;
  }
  return out;
}

// Returns what is there when the bound runs out, so the result may be shorter than count, or
// longer.
std::vector<std::pair<std::string, std::string>> DunstDesktop::wait_for_shown(std::size_t count,
                                                                              std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + scaled(bound);
  auto now = shown();
  while (now.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    now = shown();
  }
  return now;
}

std::string DunstDesktop::output() const {
  return read_file(dir_.path() / "dunst.log");
}

}  // namespace kovraplus::test
