// What a plugin command receives, and the table the dispatcher selects commands from. Internal to
// the plugins library.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "app/plugins/plugins.h"
#include "command/answer.h"
#include "command/args.h"
#include "context/permissions.h"
#include "framework/app.h"
#include "framework/invocation.h"

namespace kovraplus::framework::plugins {

namespace asio = boost::asio;
using command::Answer;

// Fixed when the plugin initialises.
struct Environment {
  Settings settings;
  // "$APPDATA", "$DOWNLOAD", ... as directories of this user and program.
  context::ScopeDirs dirs;
};

struct Call {
  App app;
  std::string key;  // "plugin:fs|read_file"
  InvokePayload payload;
  std::shared_ptr<Window> window;  // the calling window
  context::Scopes scopes;
  std::shared_ptr<const Environment> env;

  // "read_file"
  std::string_view command() const { return std::string_view(key).substr(key.find('|') + 1); }

  // Reads argument `name` with the command layer's readers and texts; false with `error` set.
  template <class T>
  bool arg(std::string_view name, T& out, std::string& error) const {
    return command::read_arg(command::ArgRead{payload, command(), name, error}, out);
  }
  // The member `name` of the argument object, or null.
  const boost::json::value* member(std::string_view name) const;
};

// A command answers on the main thread at once (main), on the main thread later through the
// resolver (deferred), or from a task on the shared runtime (async).
using MainBody = Answer (*)(Call& call);
using DeferredBody = void (*)(Call& call, InvokeResolver resolver);
using AsyncBody = asio::awaitable<Answer> (*)(Call call);

struct Entry {
  MainBody main = nullptr;
  DeferredBody deferred = nullptr;
  AsyncBody async = nullptr;
};

using Table = std::map<std::string, Entry, std::less<>>;

// Answers the resolver with the answer's value or error.
void answer(InvokeResolver& resolver, const Answer& answer);
// An answer holding a JSON value.
Answer json_value(const boost::json::value& value);

// Each plugin file adds its commands.
void add_log(Table& table);
void add_sql(Table& table);
void add_fs(Table& table);
void add_window(Table& table);
void add_webview(Table& table);
void add_app(Table& table);
void add_process(Table& table);
void add_opener(Table& table);
void add_notification(Table& table);
void add_screenshots(Table& table);
void add_updater(Table& table);

// The page script that carries the OS values the page reads without a command.
std::string os_page_script();

// The directories behind the scope variables, for the application `app`.
context::ScopeDirs scope_dirs(const App& app);

}  // namespace kovraplus::framework::plugins
