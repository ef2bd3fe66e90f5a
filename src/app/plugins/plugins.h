// The plugin commands the page calls ("plugin:<module>|<command>"): log, sql, fs, window,
// webview, app, os, process, opener, notification, screenshots and updater. Every call passes the
// permission set's check (context/permissions.h) before its command runs.
//
// Threads: page_plugins() anywhere; the plugin initialises on the main thread like any other.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "common/result.h"
#include "context/app_context.h"
#include "framework/app.h"

namespace kovraplus::framework::plugins {

struct Settings {
  // The updater's configuration from the application context.
  context::UpdaterSettings updater;
  // Opens an address with the desktop's handler; platform::open_in_browser when empty. Any thread.
  std::function<Result<>(const std::string& url)> open_url;
  // Starts the program anew; App::restart when empty. Main thread.
  std::function<void(App&)> restart;
  // The update source behind plugin:updater; with none, no update is offered. `check_update`
  // answers the JSON of the offered release ({"rid", "version", "currentVersion", "date", "body"})
  // or "null"; `install_update` downloads, verifies and installs the checked release `rid`. Both
  // run on the shared runtime.
  std::function<boost::asio::awaitable<Result<std::string>>()> check_update;
  std::function<boost::asio::awaitable<Result<>>(std::uint64_t rid)> install_update;
};

// The framework plugin that serves the page's plugin commands, registered with Builder::plugin.
// It takes over the framework's plugin hook; commands it does not serve go on to the hook that was
// installed before it (after the same permission check), so it is registered after any plugin that
// installs framework commands of its own.
Plugin page_plugins(Settings settings = {});

}  // namespace kovraplus::framework::plugins
