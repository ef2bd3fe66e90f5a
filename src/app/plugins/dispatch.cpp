// The page's plugin commands: the permission check, then the command, answered exactly once.
#include <cstdlib>
#include <exception>

#include "app/plugins/call.h"
#include "framework/app_inner.h"
#include "framework/event_plugin.h"
#include "json/json.h"
#include "log/log.h"
#include "platform/user_dirs.h"
#include "runtime/runtime.h"

namespace kovraplus::framework::plugins {

namespace {

// Routes each plugin invocation from the page through one hook, installed when the plugin
// initialises. The hook checks permissions for the command, window label and origin, then offers
// the call to the event plugin, then looks it up in the command table, and last passes it to the
// hook that was there before. A served command gets a Call that owns its inputs, while the
// resolver stays apart so that one answer can be sent through it. Settings and scope directories
// are built once and shared read-only by the calls.
spdlog::logger& plugins_log() {
  return log::get("kovraplus::framework::plugins");
}

// The page of the calling window is one of the program's own: its address is on the asset origin.
bool origin_is_local(const Invocation& invocation) {
  if (!invocation.window) return false;
  return on_asset_origin(invocation.window->url());
}

// The coroutine outlives handle(), so its arguments are taken by value and live in its frame. An
// exception from the body becomes an error answer here, because handle()'s own catch is long gone
// by then.
asio::awaitable<void> run_async(AsyncBody body, Call call, InvokeResolver resolver) {
  Answer result;
  try {
    result = co_await body(std::move(call));
  } catch (const std::exception& e) {
    plugins_log().error("a plugin command failed: {}", e.what());
    result = Answer::error(std::string("plugin command failed: ") + e.what());
  }
  answer(resolver, result);
}

Table build_table() {
  Table table;
  add_log(table);
  add_sql(table);
  add_fs(table);
  add_window(table);
  add_webview(table);
  add_app(table);
  add_process(table);
  add_opener(table);
  add_notification(table);
  add_screenshots(table);
  add_updater(table);
  return table;
}

bool handle(const std::shared_ptr<const Environment>& env, const Table& table, const InvokeHandler& previous,
            Invocation&& invocation) {
  const std::string label = invocation.window ? invocation.window->label() : std::string();
  // The check comes before every route below, so event commands and those of the previous hook
  // pass it too. A call without a window is checked with an empty label and as not local.
  auto scopes = context::check_plugin_command(invocation.command, label, origin_is_local(invocation));
  if (!scopes) {
    plugins_log().debug("refused {} from window `{}`", invocation.command, label);
    invocation.resolver.reject_text(scopes.error().message);
    return true;
  }
  if (handle_event_plugin(invocation)) return true;
  auto it = table.find(invocation.command);
  if (it == table.end()) return previous ? previous(std::move(invocation)) : false;

  // The payload is moved out, so nothing after this line may read it from the invocation. The
  // resolver is left behind for the branches below.
  Call call{
      invocation.app, invocation.command, std::move(invocation.payload), invocation.window, *scopes, env};
  const Entry& entry = it->second;
  try {
    if (entry.main) {
      answer(invocation.resolver, entry.main(call));
    } else if (entry.deferred) {
      entry.deferred(call, std::move(invocation.resolver));
    } else {
      // An entry with neither a main nor a deferred body is taken to be async, so a table entry
      // must set one of the three.
      runtime::spawn(run_async(entry.async, std::move(call), std::move(invocation.resolver)));
    }
  } catch (const std::exception& e) {
    plugins_log().error("a plugin command failed: {}", e.what());
    invocation.resolver.reject_text(std::string("plugin command failed: ") + e.what());
  }
  return true;
}

}  // namespace

// The pointer refers into this call's payload and is valid only while that payload is kept. A
// member that is present but JSON null gives a non-null pointer, so callers test is_null()
// themselves.
const boost::json::value* Call::member(std::string_view name) const {
  const boost::json::value* v = payload.json();
  const boost::json::object* object = v ? v->if_object() : nullptr;
  if (!object) return nullptr;
  auto it = object->find(name);
  return it == object->end() ? nullptr : &it->value();
}

void answer(InvokeResolver& resolver, const Answer& a) {
  if (a.ok) {
    resolver.resolve(a.json);
  } else {
    resolver.reject(a.json);
  }
}

Answer json_value(const boost::json::value& value) {
  return Answer::value_json(json::write(value));
}

context::ScopeDirs scope_dirs(const App& app) {
  const Directories& d = app.dirs();
  const char* home = std::getenv("HOME");
  context::ScopeDirs dirs;
  dirs.vars = {
      {"$APPCONFIG", d.app_config},
      {"$APPDATA", d.app_data},
      // Linux keeps no separate local data: the application data directory serves both.
      {"$APPLOCALDATA", d.app_data},
      {"$APPCACHE", d.app_cache},
      {"$APPLOG", d.app_log},
      {"$DOWNLOAD", platform::download_dir()},
      {"$HOME", home && *home ? std::filesystem::path(home) : std::filesystem::path{}},
      // The program carries its resources inside itself and has no resource folder; the folder of
      // the executable (/usr/bin once installed) must not stand in for one.
      {"$RESOURCE", {}},
  };
  return dirs;
}

Plugin page_plugins(Settings settings) {
  auto shared = std::make_shared<Settings>(std::move(settings));
  return Plugin{
      .name = "page-plugins",
      .initialize = [shared](App& app) -> Result<> {
        auto env = std::make_shared<Environment>(Environment{*shared, scope_dirs(app)});
        auto table = std::make_shared<const Table>(build_table());
        App::Inner& inner = app.inner();
        // The old hook is taken out before the new one is assigned over it; the new one owns it
        // from then on.
        InvokeHandler previous = std::move(inner.plugin_invoke_handler);
        inner.plugin_invoke_handler = [env = std::shared_ptr<const Environment>(env), table,
                                       previous = std::move(previous)](Invocation&& invocation) {
          return handle(env, *table, previous, std::move(invocation));
        };
        return {};
      },
      .page_scripts = {os_page_script()},
  };
}

}  // namespace kovraplus::framework::plugins
