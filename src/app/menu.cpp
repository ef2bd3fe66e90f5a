/*
 * Builds the menu bar and carries out the items that have an id of their own. build_app_menu and
 * handle_menu_event are tied together only by those id strings, so a changed id has to change in
 * both; an id without a branch is ignored. Undo, Copy, Minimize and the other standard items have
 * no branch here. Opening the browser and restarting go through MenuActions when it holds a
 * function, otherwise through the platform or the framework.
 */
#include "app/menu.h"

#include <cstdio>
#include <cstdlib>

#include "context/deployment.h"
#include "log/log.h"
#include "platform/browser.h"

namespace kovraplus::app {

namespace {

// Assembling the menu from our own constants cannot fail unless the program itself is broken.
template <class T>
T expect(Result<T> result, const char* message) {
  // A failure ends the process here, so build_app_menu can use each item without a check of its
  // own.
  if (!result) {
    log::get("kovraplus").error("{}: {}", message, result.error().message);
    std::fprintf(stderr, "%s: %s\n", message, result.error().message.c_str());
    std::abort();
  }
  return std::move(*result);
}

using framework::StandardItemKind;
using framework::standard_item;

bool has_web_scheme(std::string_view url) {
  auto starts = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      char c = url[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    return url.size() > prefix.size();
  };
  return starts("http://") || starts("https://");
}

}  // namespace

Result<framework::Menu> build_app_menu(framework::App&) {
  auto quit = expect(framework::menu_item("quit", "Quit"), "Error create Close Menu");
  auto file = expect(framework::submenu("File", {quit}), "Error Create Sub Menu");

  auto edit = expect(framework::submenu("Edit", {standard_item(StandardItemKind::Undo),
                                                 standard_item(StandardItemKind::Redo),
                                                 framework::separator_item(),
                                                 standard_item(StandardItemKind::Cut),
                                                 standard_item(StandardItemKind::Copy),
                                                 standard_item(StandardItemKind::Paste),
                                                 standard_item(StandardItemKind::SelectAll)}),
                     "Error Create Sub Menu");

  auto reload = expect(framework::menu_item("reload", "Reload"), "Error create Reload Menu");
  auto window = expect(framework::submenu("Window", {reload, framework::separator_item(),
                                                     standard_item(StandardItemKind::Minimize),
                                                     framework::separator_item(),
                                                     standard_item(StandardItemKind::Fullscreen)}),
                       "Error Create Sub Menu");

  auto website = expect(framework::menu_item("kovraplus-website", "Kovra Website"), "Error create Custom Menu");
  auto about = expect(framework::menu_item("about", "What's New"), "Error create About Menu");
  auto shortcuts = expect(framework::menu_item("shortcut-info", "Shorcut Information"), "Error create Custom Menu");
  auto clear = expect(framework::menu_item("clear-browser-data", "Clear Data"), "Error create Custom Menu");
  auto help = expect(framework::submenu("Help", {about, clear, website, framework::separator_item(), shortcuts}),
                     "Error Create Sub Menu");

  // This last step does not go through expect: its error is returned, and the caller has to handle
  // it.
  return framework::menu_with_items({file, edit, window, help});
}

std::string website_url(const context::Deployment& deployment) {
  // The scheme is added here, so the deployment must hold the bare host; open_in_browser refuses
  // an address without one.
  return "https://" + deployment.website_host + "/";
}

Result<> open_in_browser(const std::string& url, const std::function<Result<>(const std::string&)>& opener) {
  // Only web addresses: anything else could name a local file or a program for the handler.
  if (!has_web_scheme(url)) return fail("failed to open browser");
  auto opened = opener ? opener(url) : platform::open_in_browser(url);
  // The opener's own error is not passed on; a refused address and a failed start give the same
  // text.
  if (!opened) return fail("failed to open browser");
  return {};
}

void handle_menu_event(framework::App& app, const framework::MenuEvent& event, const MenuActions& actions) {
  auto& log = log::get("kovraplus::menu");
  const std::string& id = event.id;
  // Quit, Reload and Clear Data act on the main window; without it (other windows can outlive it)
  // they have nothing to act on.
  auto main = app.get_window("main");
  if (id == "quit") {
    if (main) main->close();
  } else if (id == "reload") {
    // The web view's own reload: a script would never run in a page that has ended or hangs.
    if (main) main->reload();
  } else if (id == "about") {
    app.emit("show-whats-new", "null");
  } else if (id == "clear-browser-data") {
    // Returning here also means no restart: without the window nothing has been cleared.
    if (!main) return;
    // The callback may run after this function has returned, when `actions`, a reference and
    // possibly the default temporary, is gone. It therefore owns a copy of the function, and of
    // `app` as well.
    auto restart = actions.restart;
    // `mutable` is needed because the captured copy of `app` is handed on as a non-const
    // reference.
    main->clear_browsing_data([app, restart](Result<> cleared) mutable {
      // The restart waits for a successful clearing; after a failure the application goes on
      // running, with the reason on standard error.
      if (!cleared) {
        std::fprintf(stderr, "%s\n", cleared.error().message.c_str());
        return;
      }
      if (restart) {
        restart(app);
      } else {
        app.restart();
      }
    });
  } else if (id == "kovraplus-website") {
    // A browser that cannot be started is no reason to end the application.
    if (auto opened = open_in_browser(website_url(*context::deployment(app)), actions.open_url); !opened) {
      log.error("{}", opened.error().message);
    }
  } else if (id == "shortcut-info") {
    log.debug("{}: {}", SHORTCUT_INFO_TITLE, SHORTCUT_INFO_MESSAGE);
    app.show_message_dialog(framework::MessageDialog{.title = std::string(SHORTCUT_INFO_TITLE),
                                                     .message = std::string(SHORTCUT_INFO_MESSAGE)});
  }
}

}  // namespace kovraplus::app
