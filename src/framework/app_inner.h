// The framework core's side of App: what backends call. Not for features.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <typeindex>
#include <unordered_map>

#include "framework/app.h"
#include "framework/backend.h"

namespace kovraplus::framework {

struct App::Inner : std::enable_shared_from_this<App::Inner> {
  Context context;
  Directories dirs;
  std::string executable_path;  // the program's file at start, for restart
  std::unique_ptr<Backend> backend;

  std::vector<Plugin> plugins;          // initialised
  std::vector<Plugin> startup_plugins;  // initialised when the loop is ready
  SetupHook setup;
  WindowEventHandler on_window_event;
  std::map<std::string, AsyncSchemeHandler, std::less<>> schemes;
  InvokeHandler invoke_handler;
  std::optional<Menu> menu;
  MenuEventHandler on_menu_event;
  // Plugin commands ("plugin:<plugin>|<command>"). Serves the event commands (event_plugin.h) until
  // a plugin takes the hook over with its own dispatcher; other names are refused.
  InvokeHandler plugin_invoke_handler;

  mutable std::mutex state_mutex;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states;

  // Main thread only.
  std::map<std::string, std::shared_ptr<Window>, std::less<>> windows;
  RunEventHandler on_run_event;
  // Per window label: how many of its page's listeners wait for CLOSE_REQUESTED_EVENT.
  std::map<std::string, int, std::less<>> close_listeners;
  int exit_code = 0;
  bool exiting = false;

  mutable std::mutex event_mutex;
  std::uint64_t next_listener = 1;
  std::map<std::uint64_t, std::pair<std::string, EventListener>> listeners;
  // Listeners that end with a window: window label -> listener ids.
  std::multimap<std::string, std::uint64_t, std::less<>> window_listeners;
  // Page events waiting for this turn's flush: (window label or empty for all, event, payload).
  struct PendingEvent {
    std::string label;
    std::string event;
    std::string payload;
  };
  std::vector<PendingEvent> pending;
  bool flush_posted = false;
  // When the last batch went to the pages: the next goes a frame after it at the earliest.
  std::chrono::steady_clock::time_point last_flush{};
  // Pages that are not native windows (the loopback transport's) hear each flushed batch here, in
  // order, after the windows. Main thread only, registration included.
  using EventTap = std::function<void(const std::vector<PendingEvent>& batch)>;
  std::map<std::uint64_t, EventTap> event_taps;
  std::uint64_t next_event_tap = 1;

  App handle() { return App(shared_from_this()); }

  // --- called by backends, main thread ---
  // Routes a request of the asset scheme or of a registered custom scheme.
  void serve_scheme(const std::string& scheme, SchemeRequest request, SchemeResponder responder);
  // Window events, including Destroyed (after which the window is dropped; with no window left the
  // application exits).
  // A CloseRequested goes to the window's page when it listens for it (event_plugin.h), else the
  // window is destroyed.
  void window_event(Window& window, const WindowEvent& event);
  // The window has started loading a new document: its old page's listeners are gone.
  void page_loading(Window& window);

  // A call of the page's invoke: plugin commands to the plugin hook, the rest to the invoke handler;
  // an unknown name is rejected with "Command <name> not found".
  void invoke(Invocation&& invocation);
  // A click on an own menu item; standard items never come here.
  void menu_event(const std::string& id);

  // Page scripts of the framework and the plugins, for every new window.
  std::vector<std::string> page_scripts() const;
  void flush_events();
};

// The script that receives batched events in the page; installed into every window's top frame.
// window.__KOVRAPLUS__.deliver([[event, payload], ...]) hands each to the page's listeners.
extern const char* const EVENT_SCRIPT;
// Batches of events go to the pages at most once in this long.
inline constexpr std::chrono::milliseconds EVENT_FRAME{16};

}  // namespace kovraplus::framework
