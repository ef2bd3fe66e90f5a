// The application handle features see: windows, events, managed state, exit and restart.
// Cheap to copy (a shared handle). Thread rules are stated per method.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "common/result.h"
#include "framework/menu.h"
#include "framework/message_dialog.h"
#include "framework/types.h"
#include "framework/window.h"

namespace kovraplus::framework {

class App;
class Backend;
struct Invocation;  // framework/invocation.h

struct PackageInfo {
  std::string product_name;
  std::string version;
  std::string package_name;
};

// What the framework needs of the application context: identity and the server of its own content.
struct Context {
  PackageInfo package;
  std::string identifier;  // names the application's data, config, cache and log directories
  // Answers requests of the application's own origin (asset scheme). Called on the main thread.
  std::function<SchemeResponse(const SchemeRequest&)> serve_asset;
  // The icon of windows that set none: RGBA rows, width x height pixels; empty for the toolkit's.
  int icon_width = 0;
  int icon_height = 0;
  std::vector<std::uint8_t> icon_rgba;
};

// The framework's own origin for application content.
inline constexpr std::string_view ASSET_SCHEME = "app";
inline constexpr std::string_view ASSET_ORIGIN = "app://localhost";
// Whether a page address is on the asset origin (the origin itself or a path under it). Any thread.
inline bool on_asset_origin(std::string_view uri) {
  return uri.starts_with(ASSET_ORIGIN) && (uri.size() == ASSET_ORIGIN.size() || uri[ASSET_ORIGIN.size()] == '/');
}

struct Plugin {
  std::string name;
  // Runs on the main thread when the loop is ready, in registration order.
  std::function<Result<>(App&)> initialize;
  // Page-side scripts injected into every window's top frame.
  std::vector<std::string> page_scripts;
};

using SetupHook = std::function<Result<>(App&)>;
using WindowEventHandler = std::function<void(Window&, const WindowEvent&)>;
using RunEventHandler = std::function<void(App&, const RunEvent&)>;
// Called with a request of a custom scheme; must answer through the responder exactly once.
using AsyncSchemeHandler = std::function<void(App&, SchemeRequest, SchemeResponder)>;
using EventListener = std::function<void(const std::string& payload_json)>;
// Takes an invocation of the page (main thread). Returns true when the name is one of its commands:
// the invocation then belongs to it, and it answers through the resolver. Returns false, leaving
// the invocation untouched, when no command has the name; the framework then rejects the call
// with "Command <name> not found".
using InvokeHandler = std::function<bool(Invocation&&)>;

struct Directories {
  std::filesystem::path app_data;
  std::filesystem::path app_config;
  std::filesystem::path app_cache;
  std::filesystem::path app_log;
};

class App {
 public:
  // --- windows (main thread) ---
  Result<std::shared_ptr<Window>> create_window(const WindowConfig& config);
  std::shared_ptr<Window> get_window(std::string_view label) const;
  std::vector<std::shared_ptr<Window>> windows() const;

  // --- events (any thread) ---
  // The updater's status changes: {"status": "PENDING" | "DOWNLOADED" | "DONE" | "ERROR", "error"}.
  static constexpr std::string_view UPDATER_STATUS_EVENT = "kovraplus://update-status";
  // Payloads are JSON texts. Page delivery is batched: one script per window per main-loop turn,
  // delivering the turn's events in order.
  void emit(std::string_view event, std::string payload_json = "null");
  void emit_to(std::string_view label, std::string_view event, std::string payload_json = "null");
  // Native listeners hear every emit of their event. Returns an id for unlisten.
  std::uint64_t listen(std::string_view event, EventListener listener);
  // As listen, and removed when the window of `label` is destroyed.
  std::uint64_t listen_while_open(std::string_view label, std::string_view event, EventListener listener);
  void unlisten(std::uint64_t id);

  // --- managed state (any thread) ---
  // A second registration of one type is refused (returns false).
  template <class T>
  bool manage(std::shared_ptr<T> state) {
    return manage_any(typeid(T), std::move(state));
  }
  template <class T>
  std::shared_ptr<T> try_state() const {
    return std::static_pointer_cast<T>(state_any(typeid(T)));
  }
  // Looks up a registered state; a missing one is a programming error and aborts.
  template <class T>
  T& state() const {
    auto p = try_state<T>();
    if (!p) missing_state(typeid(T).name());
    return *p;
  }

  // --- plugins (main thread): registers and initialises at once ---
  Result<> plugin(Plugin plugin);

  // --- process (any thread) ---
  // Ends the event loop; the run events ExitRequested and Exit follow.
  void exit(int code = 0);
  // Replaces the process with a fresh start of the same program and arguments.
  [[noreturn]] void restart();

  // --- menu and dialogs ---
  // The application menu, when the builder was given one (main thread).
  const Menu* menu() const;
  // Shows a message dialog and returns at once; `done` hears the outcome (any thread may call).
  void show_message_dialog(MessageDialog dialog, MessageDialogDone done = {});

  const PackageInfo& package() const;
  const Directories& dirs() const;
  // Runs fn on the main thread (any thread may call).
  void post_to_main(std::function<void()> fn) const;

  struct Inner;
  explicit App(std::shared_ptr<Inner> inner) : inner_(std::move(inner)) {}
  Inner& inner() const { return *inner_; }

 private:
  bool manage_any(std::type_index type, std::shared_ptr<void> state);
  std::shared_ptr<void> state_any(std::type_index type) const;
  [[noreturn]] static void missing_state(const char* type);

  std::shared_ptr<Inner> inner_;
};

// Collects the application's configuration, then builds it onto a backend.
class Builder {
 public:
  Builder();
  ~Builder();
  Builder(Builder&&) noexcept;
  Builder& operator=(Builder&&) noexcept;

  Builder& plugin(Plugin plugin);
  Builder& setup(SetupHook hook);
  Builder& on_window_event(WindowEventHandler handler);
  Builder& register_async_uri_scheme(std::string scheme, AsyncSchemeHandler handler);
  // The application's commands. Names beginning "plugin:" never reach it: they are plugin commands.
  Builder& invoke_handler(InvokeHandler handler);
  // The application menu, built once during build(), before any window exists; a failure fails the
  // build. Every window shows it; clicks on own items reach the menu-event handler.
  Builder& menu(MenuBuilder builder);
  Builder& on_menu_event(MenuEventHandler handler);
  template <class T>
  Builder& manage(std::shared_ptr<T> state) {
    manage_any(typeid(T), std::move(state));
    return *this;
  }

  // Fails when the configuration is unusable (a scheme registered twice, a state type twice).
  Result<App> build(Context context, std::unique_ptr<Backend> backend);

 private:
  void manage_any(std::type_index type, std::shared_ptr<void> state);
  struct Config;
  std::unique_ptr<Config> config_;
};

// Runs the event loop on the calling thread (the main thread) until exit; returns the exit code.
// When the loop is ready: plugins are initialised in registration order, then the setup hook, then
// the run-event handler hears Ready. A failing plugin or setup ends the program with
// "Failed to setup app: <error>".
int run(App& app, RunEventHandler on_run_event);

}  // namespace kovraplus::framework
