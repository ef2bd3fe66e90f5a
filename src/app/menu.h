// The application menu and what its own items do.
// Threads: main thread (the framework calls both handlers there), except open_in_browser (any).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "context/deployment.h"
#include "framework/app.h"
#include "framework/menu.h"

namespace kovraplus::app {

inline constexpr std::string_view SHORTCUT_INFO_TITLE = "Shortcut Information";
inline constexpr std::string_view SHORTCUT_INFO_MESSAGE =
    "Ctrl + F\t: Open Global Search \n Ctrl + L\t: Close All Tabs \t\t\n Ctrl + 0\t: Reset Zoom \t\t\n"
    " Ctrl + -\t: Zoom Out \t\t\n Ctrl + =\t: Zoom in\t\t\t";

// File, Edit, Window and Help with their items, ids and separators.
Result<framework::Menu> build_app_menu(framework::App& app);

// What the menu's actions reach outside the application; tests put stand-ins here.
struct MenuActions {
  // Opens a web address with the desktop's handler (platform::open_in_browser when empty).
  std::function<Result<>(const std::string& url)> open_url;
  // Starts the program anew without the shutdown steps (App::restart when empty).
  std::function<void(framework::App&)> restart;
};

void handle_menu_event(framework::App& app, const framework::MenuEvent& event, const MenuActions& actions = {});

// The maker's product website, from the deployment.
std::string website_url(const context::Deployment& deployment);

// Opens an http or https address with the desktop's handler, never through a shell. Fails with
// "failed to open browser" for any other address or when the handler cannot be started.
Result<> open_in_browser(const std::string& url,
                         const std::function<Result<>(const std::string&)>& opener = {});

}  // namespace kovraplus::app
