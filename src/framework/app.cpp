/*
 * Holds the application core: the shared state behind App handles, its wiring by Builder, and the
 * loop driven by run. Configuration gathered in Builder is moved by build into one App::Inner, and
 * run completes it by initialising plugins and calling the setup hook once the loop is ready. The
 * backend calls into Inner with scheme requests, page calls, menu clicks and window events. Events
 * go the other way: emit_to queues them and a flush on the main thread sends them to the pages.
 * Listeners and the queue are guarded by event_mutex, managed state by state_mutex; the window map
 * has no lock and belongs to the main thread.
 */
#include "framework/app.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>

#include "common/cloexec.h"
#include "framework/app_inner.h"
#include "framework/dirs.h"
#include "framework/event_plugin.h"
#include "framework/invocation.h"
#include "framework/process.h"
#include "log/log.h"

namespace kovraplus::framework {

namespace {
spdlog::logger& framework_log() { return log::get("kovraplus::framework"); }

}  // namespace

// The early return keeps the existing object and its listeners if the script runs again in the
// same document. Each handler is called in its own try block, so one that throws is logged and the
// rest of the batch still arrives.
const char* const EVENT_SCRIPT = R"JS((function () {
  if (window.__KOVRAPLUS__) return;
  var listeners = new Map();
  var nextId = 1;
  window.__KOVRAPLUS__ = {
    listen: function (event, handler) {
      var id = nextId++;
      listeners.set(id, { event: event, handler: handler });
      return id;
    },
    unlisten: function (id) { listeners.delete(id); },
    deliver: function (batch) {
      for (var i = 0; i < batch.length; i++) {
        var event = batch[i][0], payload = batch[i][1];
        listeners.forEach(function (l) {
          if (l.event !== event) return;
          try { l.handler({ event: event, payload: payload }); } catch (e) { console.error(e); }
        });
      }
    }
  };
})();)JS";

// ---------------------------------------------------------------- SchemeResponder

struct SchemeResponder::Slot {
  Sink sink;
  std::atomic<bool> done{false};
  // Runs when the last copy of the responder goes, so a handler that drops its request unanswered
  // still produces a 500 instead of leaving the request open. The sink then runs on whichever
  // thread released that copy.
  ~Slot() {
    if (!done.exchange(true) && sink) {
      sink(SchemeResponse{.status = 500, .mime = "text/plain", .body = "no response"});
    }
  }
};

SchemeResponder::SchemeResponder(Sink sink) : slot_(std::make_shared<Slot>()) { slot_->sink = std::move(sink); }

void SchemeResponder::respond(SchemeResponse response) const {
  // The atomic exchange lets just the first caller see false, so of two answers, even from two
  // threads, the second is silently dropped.
  if (!slot_->done.exchange(true)) slot_->sink(std::move(response));
}

bool SchemeResponder::responded() const { return slot_->done.load(); }

// ---------------------------------------------------------------- App

Result<std::shared_ptr<Window>> App::create_window(const WindowConfig& config) {
  auto& in = *inner_;
  if (config.label.empty()) return fail("a window needs a label");
  if (in.windows.contains(config.label)) return fail("a window with label `" + config.label + "` already exists");
  auto scripts = in.page_scripts();
  // The window's own scripts go last, after the framework's and the plugins', so they can build on
  // what those define.
  scripts.insert(scripts.end(), config.init_scripts.begin(), config.init_scripts.end());
  auto window = in.backend->create_window(config, scripts);
  if (!window) return fail(std::move(window).error());
  // Entered once the backend has succeeded, so a failed creation leaves the label free for another
  // attempt.
  in.windows.emplace(config.label, *window);
  return window;
}

std::shared_ptr<Window> App::get_window(std::string_view label) const {
  auto it = inner_->windows.find(label);
  return it == inner_->windows.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<Window>> App::windows() const {
  std::vector<std::shared_ptr<Window>> out;
  for (auto& [label, w] : inner_->windows) out.push_back(w);
  return out;
}

// The empty label means all windows; flush_events applies that rule when it sorts the batch.
void App::emit(std::string_view event, std::string payload_json) { emit_to({}, event, std::move(payload_json)); }

void App::emit_to(std::string_view label, std::string_view event, std::string payload_json) {
  // Matching listeners are copied under the lock and called after its release, because a listener
  // may itself call emit, listen or unlisten, which take the same non-recursive mutex. A listener
  // removed by another thread in between can therefore still be called once.
  std::vector<EventListener> native;
  bool post = false;
  std::chrono::steady_clock::duration wait{};
  {
    std::lock_guard lock(inner_->event_mutex);
    for (auto& [id, l] : inner_->listeners) {
      if (l.first == event) native.push_back(l.second);
    }
    inner_->pending.push_back({std::string(label), std::string(event), payload_json});
    // Only an emit that finds the flag false posts a flush; later ones just join the queue. Three
    // emits before the flush runs give one post and one batch of three.
    post = !std::exchange(inner_->flush_posted, true);
    // What is left of the frame since the last batch. With a flush at 100 ms and the time now 105
    // ms, 100 + 16 - 105 leaves 11 ms; at 130 ms the result is -14 and the flush is posted without
    // delay.
    if (post) wait = inner_->last_flush + EVENT_FRAME - std::chrono::steady_clock::now();
  }
  if (post) {
    // A weak reference, so a queued flush neither keeps the application alive nor touches it once
    // it is gone.
    auto weak = inner_->weak_from_this();
    auto flush = [weak] {
      if (auto in = weak.lock()) in->flush_events();
    };
    // A feed's events go to the page once a frame, not once a message: every batch is a script the
    // page parses and runs, and a redraw of what it changed.
    if (wait > std::chrono::steady_clock::duration::zero()) {
      // Rounded up: cutting 10.4 ms down to 10 would let the flush run before the frame is over.
      inner_->backend->post_to_main_after(std::chrono::ceil<std::chrono::milliseconds>(wait), std::move(flush));
    } else {
      inner_->backend->post_to_main(std::move(flush));
    }
  }
  // Native listeners run on the emitting thread before emit_to returns, in order of their ids and
  // so of registration.
  for (auto& l : native) l(payload_json);
}

std::uint64_t App::listen(std::string_view event, EventListener listener) {
  std::lock_guard lock(inner_->event_mutex);
  auto id = inner_->next_listener++;
  inner_->listeners.emplace(id, std::pair{std::string(event), std::move(listener)});
  return id;
}

std::uint64_t App::listen_while_open(std::string_view label, std::string_view event, EventListener listener) {
  std::lock_guard lock(inner_->event_mutex);
  auto id = inner_->next_listener++;
  inner_->listeners.emplace(id, std::pair{std::string(event), std::move(listener)});
  // Written under the same lock as the listener itself, so the cleanup on Destroyed finds both. An
  // id already passed to unlisten stays here until then; erasing it again does nothing, as ids are
  // counted up and not reused.
  inner_->window_listeners.emplace(std::string(label), id);
  return id;
}

void App::unlisten(std::uint64_t id) {
  std::lock_guard lock(inner_->event_mutex);
  inner_->listeners.erase(id);
}

bool App::manage_any(std::type_index type, std::shared_ptr<void> state) {
  std::lock_guard lock(inner_->state_mutex);
  // emplace leaves an existing entry untouched and reports false, so the first registration of a
  // type stands.
  return inner_->states.emplace(type, std::move(state)).second;
}

std::shared_ptr<void> App::state_any(std::type_index type) const {
  std::lock_guard lock(inner_->state_mutex);
  auto it = inner_->states.find(type);
  return it == inner_->states.end() ? nullptr : it->second;
}

void App::missing_state(const char* type) {
  framework_log().error("state of type {} is not managed", type);
  std::abort();
}

Result<> App::plugin(Plugin plugin) {
  if (plugin.initialize) {
    // On failure the plugin is not added, so its page scripts reach no window. As it is added only
    // after success, a window created inside initialize does not get that plugin's scripts either.
    if (auto r = plugin.initialize(*this); !r) return r;
  }
  inner_->plugins.push_back(std::move(plugin));
  return {};
}

void App::exit(int code) {
  auto weak = inner_->weak_from_this();
  inner_->backend->post_to_main([weak, code] {
    auto in = weak.lock();
    // The first exit to run decides the code: after exit(0) and then exit(3), the second returns
    // here, so ExitRequested is heard once and the code stays 0.
    if (!in || in->exiting) return;
    in->exiting = true;
    in->exit_code = code;
    if (in->on_run_event) {
      App app = in->handle();
      in->on_run_event(app, RunEvent{RunEventKind::ExitRequested, code});
    }
    in->backend->quit_loop();
  });
}

void App::restart() {
  framework_log().info("restarting");
  std::vector<char*> argv;
  // Owns the strings that argv points into, so it has to live until execv; the null pointer pushed
  // last ends the array.
  auto args = process_arguments();
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  make_descriptors_close_on_exec();  // the new program opens its own
  // The program's file as it was named at start: once an update has replaced that file,
  // /proc/self/exe still names the old one.
  if (!inner_->executable_path.empty()) ::execv(inner_->executable_path.c_str(), argv.data());
  ::execv("/proc/self/exe", argv.data());
  // Reached only when the exec calls have failed, since a successful one does not return. _Exit
  // then ends the process without running destructors or atexit handlers.
  framework_log().error("restart failed: {}", std::strerror(errno));
  std::_Exit(1);
}

const Menu* App::menu() const { return inner_->menu ? &*inner_->menu : nullptr; }

void App::show_message_dialog(MessageDialog dialog, MessageDialogDone done) {
  auto weak = inner_->weak_from_this();
  inner_->backend->post_to_main([weak, dialog = std::move(dialog), done = std::move(done)]() mutable {
    auto in = weak.lock();
    // With the application gone no dialog is shown, and done is discarded without being called.
    if (!in) return;
    in->backend->show_message_dialog(dialog, std::move(done));
  });
}

const PackageInfo& App::package() const { return inner_->context.package; }
const Directories& App::dirs() const { return inner_->dirs; }
void App::post_to_main(std::function<void()> fn) const { inner_->backend->post_to_main(std::move(fn)); }

// ---------------------------------------------------------------- Inner

void App::Inner::serve_scheme(const std::string& scheme, SchemeRequest request, SchemeResponder responder) {
  // Asset requests are answered before this returns. A custom scheme's handler is given the
  // responder and may keep it to answer later.
  if (scheme == ASSET_SCHEME) {
    if (!context.serve_asset) {
      responder.respond({.status = 500, .body = "no asset server"});
      return;
    }
    responder.respond(context.serve_asset(request));
    return;
  }
  auto it = schemes.find(scheme);
  if (it == schemes.end()) {
    responder.respond({.status = 404, .body = "unknown scheme"});
    return;
  }
  App app = handle();
  it->second(app, std::move(request), std::move(responder));
}

void App::Inner::invoke(Invocation&& invocation) {
  if (invocation.command.starts_with("plugin:")) {
    // The handler receives a reference, so the move alone empties nothing. When it returns false
    // it must have left the invocation intact, because the rejection below still reads its command
    // and resolver.
    if (plugin_invoke_handler && plugin_invoke_handler(std::move(invocation))) return;
    invocation.resolver.reject_text("plugin command " + invocation.command + " is not available");
    return;
  }
  if (invoke_handler && invoke_handler(std::move(invocation))) return;
  invocation.resolver.reject_text("Command " + invocation.command + " not found");
}

void App::Inner::menu_event(const std::string& id) {
  if (!on_menu_event) return;
  App app = handle();
  on_menu_event(app, MenuEvent{id});
}

void App::Inner::window_event(Window& window, const WindowEvent& event) {
  // Keep the window alive through the handler even if it is dropped below.
  auto keep = windows.contains(window.label()) ? windows.find(window.label())->second : nullptr;
  if (on_window_event) on_window_event(window, event);
  if (event.kind == WindowEventKind::CloseRequested) {
    auto it = close_listeners.find(window.label());
    // With a listening page the window stays open until something else destroys it; with a count
    // of zero or no entry it is destroyed here. on_window_event has already heard the request in
    // both cases.
    if (it != close_listeners.end() && it->second > 0) {
      handle().emit_to(window.label(), CLOSE_REQUESTED_EVENT);
    } else {
      window.destroy();
    }
  } else if (event.kind == WindowEventKind::Destroyed) {
    close_listeners.erase(window.label());
    {
      // The window's own listeners go before WINDOW_DESTROYED_EVENT is emitted, so they do not
      // hear it. The lock must end with this block, since emit takes the same mutex.
      std::lock_guard lock(event_mutex);
      auto [first, last] = window_listeners.equal_range(window.label());
      for (auto it = first; it != last; ++it) listeners.erase(it->second);
      window_listeners.erase(first, last);
    }
    // Not while the application itself is being taken down.
    if (auto self = weak_from_this().lock()) App(self).emit(WINDOW_DESTROYED_EVENT, json_string(window.label()));
    // The emit above only queued the page event, so by the time it is flushed this window is out
    // of the map and the remaining ones receive it.
    windows.erase(window.label());
    if (windows.empty()) handle().exit(0);
  }
}

void App::Inner::page_loading(Window& window) {
  // The count belongs to the old document; if it stayed, a close request would be sent to a page
  // that no longer listens and the window would remain open.
  close_listeners.erase(window.label());
}

std::vector<std::string> App::Inner::page_scripts() const {
  // The event script comes first so that plugin scripts find window.__KOVRAPLUS__ already defined.
  std::vector<std::string> out{EVENT_SCRIPT};
  for (auto& p : plugins) out.insert(out.end(), p.page_scripts.begin(), p.page_scripts.end());
  return out;
}

void App::Inner::flush_events() {
  std::vector<PendingEvent> batch;
  {
    std::lock_guard lock(event_mutex);
    if (pending.empty()) return;
    batch.swap(pending);
    // Cleared under the same lock as the swap. Were it cleared later, an event queued in between
    // would see a flush as still posted and wait for one that had already taken its batch.
    flush_posted = false;
    last_flush = std::chrono::steady_clock::now();
  }
  std::map<std::string, std::string, std::less<>> scripts;  // label -> array items
  for (auto& [label, w] : windows) {
    std::string& items = scripts[label];
    for (auto& e : batch) {
      if (!e.label.empty() && e.label != label) continue;
      if (!items.empty()) items += ',';
      // The payload is inserted as it is and must be valid JSON, or the window's whole script
      // fails to parse. Event "a" with payload 1 and "b" with null become ["a",1],["b",null].
      items += '[' + json_string(e.event) + ',' + e.payload + ']';
    }
  }
  // Only pages of our own origin hear events: a window may have been opened on, or navigated to,
  // an outside address, and broadcasts carry tokens. The view's address is checked now, and the
  // script checks the document it lands in, which may still be the previous one mid-navigation.
  const std::string guard = "location.origin===" + json_string(ASSET_ORIGIN) + "&&";
  for (auto& [label, items] : scripts) {
    if (items.empty()) continue;
    auto it = windows.find(label);
    if (it != windows.end() && on_asset_origin(it->second->url())) {
      it->second->eval(guard + "window.__KOVRAPLUS__&&window.__KOVRAPLUS__.deliver([" + items + "]);");
    }
  }
  // Copied: a tap may unregister itself or another while it runs.
  std::vector<EventTap> taps;
  for (auto& [id, tap] : event_taps) taps.push_back(tap);
  // Taps get the whole batch with its labels, neither filtered by window nor checked for origin.
  // One unregistered by an earlier tap in this loop still hears this batch.
  for (auto& tap : taps) tap(batch);
}

// ---------------------------------------------------------------- Builder

struct Builder::Config {
  std::vector<Plugin> plugins;
  SetupHook setup;
  WindowEventHandler on_window_event;
  // Schemes and states are kept in lists, so duplicates survive until build can report them as an
  // error.
  std::vector<std::pair<std::string, AsyncSchemeHandler>> schemes;
  std::vector<std::pair<std::type_index, std::shared_ptr<void>>> states;
  InvokeHandler invoke_handler;
  MenuBuilder menu_builder;
  MenuEventHandler on_menu_event;
};

Builder::Builder() : config_(std::make_unique<Config>()) {}
// Defaulted here rather than in the header because destroying the unique_ptr needs the complete
// Config type.
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

Builder& Builder::plugin(Plugin plugin) {
  config_->plugins.push_back(std::move(plugin));
  return *this;
}
Builder& Builder::setup(SetupHook hook) {
  config_->setup = std::move(hook);
  return *this;
}
Builder& Builder::on_window_event(WindowEventHandler handler) {
  config_->on_window_event = std::move(handler);
  return *this;
}
Builder& Builder::register_async_uri_scheme(std::string scheme, AsyncSchemeHandler handler) {
  config_->schemes.emplace_back(std::move(scheme), std::move(handler));
  return *this;
}
Builder& Builder::invoke_handler(InvokeHandler handler) {
  config_->invoke_handler = std::move(handler);
  return *this;
}
Builder& Builder::menu(MenuBuilder builder) {
  config_->menu_builder = std::move(builder);
  return *this;
}
Builder& Builder::on_menu_event(MenuEventHandler handler) {
  config_->on_menu_event = std::move(handler);
  return *this;
}
void Builder::manage_any(std::type_index type, std::shared_ptr<void> state) {
  config_->states.emplace_back(type, std::move(state));
}

Result<App> Builder::build(Context context, std::unique_ptr<Backend> backend) {
  auto in = std::make_shared<App::Inner>();
  for (auto& [type, state] : config_->states) {
    // The states, handlers and plugins are moved out of the configuration, so a builder serves for
    // one build, even a failed one.
    if (!in->states.emplace(type, std::move(state)).second) {
      return fail(std::string("state already managed for type ") + type.name());
    }
  }
  std::vector<std::string> names;
  for (auto& [name, handler] : config_->schemes) {
    // The asset scheme is refused like a duplicate, since serve_scheme answers it before looking
    // at the registered ones.
    if (name == ASSET_SCHEME || !in->schemes.emplace(name, std::move(handler)).second) {
      return fail("URI scheme `" + name + "` is already registered");
    }
    names.push_back(name);
  }
  in->dirs = directories_for(context.identifier);
  std::error_code exe_error;
  // On an error the path comes back empty, and restart then goes straight to /proc/self/exe.
  in->executable_path = std::filesystem::read_symlink("/proc/self/exe", exe_error).string();
  in->context = std::move(context);
  in->backend = std::move(backend);
  in->setup = std::move(config_->setup);
  in->on_window_event = std::move(config_->on_window_event);
  in->invoke_handler = std::move(config_->invoke_handler);
  in->on_menu_event = std::move(config_->on_menu_event);
  in->plugin_invoke_handler = [](Invocation&& invocation) { return handle_event_plugin(invocation); };
  // Plugins are kept aside until the loop is ready; they are initialised then, in this order.
  in->plugins.clear();
  in->startup_plugins = std::move(config_->plugins);
  // The backend gets the core by reference and may call into it from here on, so the context,
  // schemes and handlers are set before this call.
  if (auto r = in->backend->start(*in, names); !r) return fail(std::move(r).error());
  if (config_->menu_builder) {
    App app(in);
    auto menu = config_->menu_builder(app);
    if (!menu) return fail(std::move(menu).error());
    in->menu = std::move(*menu);
  }
  return App(in);
}

// ---------------------------------------------------------------- run

int run(App& app, RunEventHandler on_run_event) {
  auto& in = app.inner();
  in.on_run_event = std::move(on_run_event);
  in.backend->run_loop([&in] {
    App handle = in.handle();
    // The list is moved out of the core first, so the loop walks its own copy whatever initialize
    // does; handle.plugin then stores each plugin that succeeded.
    for (auto& plugin : std::exchange(in.startup_plugins, {})) {
      if (auto r = handle.plugin(std::move(plugin)); !r) {
        std::fprintf(stderr, "Failed to setup app: %s\n", r.error().message.c_str());
        std::exit(1);
      }
    }
    if (in.setup) {
      if (auto r = in.setup(handle); !r) {
        std::fprintf(stderr, "Failed to setup app: %s\n", r.error().message.c_str());
        std::exit(1);
      }
    }
    if (in.on_run_event) in.on_run_event(handle, RunEvent{RunEventKind::Ready});
  });
  if (in.on_run_event) {
    App handle = in.handle();
    // Sent after the loop has returned, with the code recorded by exit, or 0 if none was.
    in.on_run_event(handle, RunEvent{RunEventKind::Exit, in.exit_code});
  }
  return in.exit_code;
}

}  // namespace kovraplus::framework
