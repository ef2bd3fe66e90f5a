/*
 * Prepares the application once the main loop is ready: it resolves the database, wires the
 * session code, starts the slow initialisation in the background and opens the main window. Only
 * the database address and the window can make setup fail; the spawned initialisation reports
 * nothing back to it. The window helpers are pure functions of the package and device data.
 */
#include "app/setup.h"

#include "app/app_log.h"
#include "app/session_wiring.h"
#include "command/general/commands.h"
#include "log/log.h"
#include "platform/device_info.h"
#include "runtime/runtime.h"
#include "store/database.h"
#include "store/startup.h"

namespace kovraplus::app {

std::string main_window_user_agent(const framework::PackageInfo& package, const std::string& device_series) {
  return std::string(command::general::PRODUCT_TITLE) + " x86_64 windows " + package.package_name + " " + package.version + " " +
         device_series;
}

framework::WindowConfig main_window_config(const framework::PackageInfo& package, const std::string& device_series) {
  return framework::WindowConfig{
      .label = MAIN_WINDOW,
      .url = "index.html",
      .title = std::string(command::general::PRODUCT_TITLE) + " v" + package.version,
      .user_agent = main_window_user_agent(package, device_series),
      .init_scripts = {command::general::WINDOW_INIT_SCRIPT},
      .min_inner_size = framework::LogicalSize{940, 690},
      .decorations = false,
      .resizable = true,
      .visible = true,
      .focused = true,
      .maximized = false,
      .centered = true,
      .drag_drop = false,
      .clipboard = true,
      .accept_first_mouse = true,
  };
}

// The wiring must come before the spawn, since the background task can use the hooks and the key
// store settings as soon as it runs.
Result<> setup_app(framework::App& app, runtime::CancellationToken loop_stop_token) {
  // Also creates the data directory; failing here ends the program at start.
  auto database_url = store::database_url(app, true);
  if (!database_url) return fail(std::move(database_url).error());
  // Nobody waits for it: the window opens while the database and the session are being prepared.
  install_session_wiring(app);
  // The address and the stop token are moved into the task, so neither may be used after this
  // line.
  runtime::spawn(store::init_database_and_session(app, std::move(*database_url), std::move(loop_stop_token),
                                                  startup_services()));

  app_log().debug("Creating main application window");
  // Kept in a variable because its title is applied a second time once the window exists.
  auto config = main_window_config(app.package(), platform::device_info_or_unknown().series);
  auto window = app.create_window(config);
  if (!window) return fail("error while creating window: " + window.error().message);
  if (auto r = (*window)->set_title(config.title); !r) {
    return fail("error while setting window title: " + r.error().message);
  }
  return {};
}

}  // namespace kovraplus::app
