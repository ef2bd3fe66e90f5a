// The application menu on the headless backend: its layout, and what each own item does.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/menu.h"
#include "context/deployment.h"
#include "framework/headless/headless_backend.h"
#include "support/headless_app.h"

namespace kovraplus::app {
namespace {

using framework::MenuEntry;
using framework::MenuEntryKind;
using framework::StandardItemKind;
using framework::headless::HeadlessBackend;
using framework::headless::HeadlessWindow;

// One line per entry: "item <id> <label>", "standard <label> <shortcut>", "separator".
std::vector<std::string> describe(const MenuEntry& submenu) {
  // The shortcut of a standard item comes from its kind, not from the menu entry. A kind without a
  // shortcut leaves the line ending in a space, as in "standard Toggle Full Screen ".
  std::vector<std::string> out;
  for (const auto& e : submenu.entries) {
    switch (e.kind) {
      case MenuEntryKind::Item: out.push_back("item " + e.id + " " + e.label); break;
      case MenuEntryKind::Standard:
        out.push_back("standard " + e.label + " " + std::string(framework::standard_shortcut(e.standard)));
        break;
      case MenuEntryKind::Separator: out.push_back("separator"); break;
      case MenuEntryKind::Submenu: out.push_back("submenu " + e.label); break;
    }
  }
  return out;
}

// Wires the real menu and its handler into a headless application, with a browser opener and a
// restart that only record the call. A test clicks an item by its id, the handler notes the id and
// runs the action, and the test then reads the recorded effects.
class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless.emplace(test::HeadlessAppOptions{.configure = [this](framework::Builder& builder) {
      builder.menu(build_app_menu);
      // The handler reads actions when an item is clicked, not when it is registered, so filling
      // them in further down, after the application is built, is early enough.
      builder.on_menu_event([this](framework::App& app, const framework::MenuEvent& event) {
        handled.push_back(event.id);
        handle_menu_event(app, event, actions);
      });
    }});
    backend = &headless->backend();
    app.emplace(headless->app());
    actions.open_url = [this](const std::string& url) -> Result<> {
      opened.push_back(url);
      return {};
    };
    actions.restart = [this](framework::App&) { ++restarts; };
    app->listen("show-whats-new", [this](const std::string& payload) { whats_new.push_back(payload); });
  }

  HeadlessWindow& open(const std::string& label) {
    auto w = app->create_window({.label = label});
    EXPECT_TRUE(w);
    // The cast to a reference throws if the window is not a headless one. The reference outlives
    // w, so it holds only while the application side keeps the window object.
    return dynamic_cast<HeadlessWindow&>(**w);
  }

  std::optional<test::HeadlessApp> headless;
  // Points into headless, so it is usable only after SetUp has built the application.
  HeadlessBackend* backend = nullptr;
  std::optional<framework::App> app;
  MenuActions actions;
  std::vector<std::string> handled, opened, whats_new;
  int restarts = 0;
};

TEST_F(MenuTest, FourSubmenusWithTheirEntriesInOrder) {
  const framework::Menu* menu = app->menu();
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> titles;
  for (const auto& s : menu->submenus) titles.push_back(s.label);
  EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "Window", "Help"}));
  // The check on the titles lets the test go on after a mismatch, so this one must stop it before
  // the submenus are indexed.
  ASSERT_EQ(menu->submenus.size(), 4u);
  EXPECT_EQ(describe(menu->submenus[0]), (std::vector<std::string>{"item quit Quit"}));
  EXPECT_EQ(describe(menu->submenus[1]),
            (std::vector<std::string>{"standard Undo Ctrl+Z", "standard Redo Ctrl+Y", "separator",
                                      "standard Cu&t Ctrl+X", "standard &Copy Ctrl+C", "standard &Paste Ctrl+V",
                                      "standard Select &All Ctrl+A"}));
  EXPECT_EQ(describe(menu->submenus[2]),
            (std::vector<std::string>{"item reload Reload", "separator", "standard &Minimize Ctrl+M", "separator",
                                      "standard Toggle Full Screen "}));
  EXPECT_EQ(describe(menu->submenus[3]),
            (std::vector<std::string>{"item about What's New", "item clear-browser-data Clear Data",
                                      "item kovraplus-website Kovra Website", "separator",
                                      "item shortcut-info Shorcut Information"}));
  for (const auto& s : menu->submenus) {
    EXPECT_TRUE(s.enabled);
    for (const auto& e : s.entries) EXPECT_TRUE(e.enabled) << e.label;
  }
}

TEST_F(MenuTest, EachOwnItemDoesItsAction) {
  // The defaults mean that nothing happened. A row names only what its item changes, and the loop
  // checks that all the other effects stay absent.
  struct Case {
    std::string id;
    // What the windows and the outside world went through afterwards.
    bool main_destroyed = false;
    int main_reloads = 0;
    int clears = 0;
    int restarts = 0;
    std::vector<std::string> opened;
    int whats_new = 0;
    int dialogs = 0;
  };
  // The fixture passes no deployment, so the application runs on the embedded one and the expected
  // address is built from the same source.
  const std::string website = "https://" + context::embedded_deployment()->website_host + "/";
  std::vector<Case> cases{
      {.id = "quit", .main_destroyed = true},
      {.id = "reload", .main_reloads = 1},
      {.id = "about", .whats_new = 1},
      {.id = "clear-browser-data", .clears = 1, .restarts = 1},
      {.id = "kovraplus-website", .opened = {website}},
      {.id = "shortcut-info", .dialogs = 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // The rows share one application, so the windows of the row before must go before "main" and
    // "sub-1" are opened again, and the records below must be emptied for the counts to belong to
    // one click.
    for (auto& w : app->windows()) w->destroy();
    opened.clear();
    whats_new.clear();
    restarts = 0;
    backend->dialogs.clear();
    auto& main = open("main");
    // A second window shows that window actions reach only the main one.
    auto& other = open("sub-1");
    ASSERT_TRUE(backend->click_menu_item("main", c.id));
    // Runs the work waiting for the main thread, so that the checks below see the finished result.
    backend->pump();
    EXPECT_EQ(main.destroyed, c.main_destroyed);
    EXPECT_FALSE(other.destroyed);
    EXPECT_EQ(main.reloads, c.main_reloads);
    EXPECT_EQ(other.reloads, 0);
    EXPECT_EQ(main.browsing_data_clears, c.clears);
    EXPECT_EQ(other.browsing_data_clears, 0);
    EXPECT_EQ(restarts, c.restarts);
    EXPECT_EQ(opened, c.opened);
    EXPECT_EQ(static_cast<int>(whats_new.size()), c.whats_new);
    EXPECT_EQ(static_cast<int>(backend->dialogs.size()), c.dialogs);
    if (c.whats_new) {
      // The event carries no data, and a listener receives that as the JSON text "null".
      EXPECT_EQ(whats_new[0], "null");
      // Every window's page hears it, not only the main one.
      for (const HeadlessWindow* w : {&main, &other}) {
        // A page gets an event as a script run in its window, so delivery is checked by looking
        // for the event name and payload among the scripts.
        bool delivered = false;
        for (const auto& script : w->evals) delivered |= script.find("\"show-whats-new\",null") != std::string::npos;
        EXPECT_TRUE(delivered) << w->label();
      }
    }
  }
}

TEST_F(MenuTest, ShortcutInformationDialogText) {
  open("main");
  ASSERT_TRUE(backend->click_menu_item("main", "shortcut-info"));
  backend->pump();
  ASSERT_EQ(backend->dialogs.size(), 1u);
  const auto& d = backend->dialogs[0].dialog;
  EXPECT_EQ(d.title, "Shortcut Information");
  EXPECT_EQ(d.message,
            "Ctrl + F\t: Open Global Search \n Ctrl + L\t: Close All Tabs \t\t\n Ctrl + 0\t: Reset Zoom \t\t\n"
            " Ctrl + -\t: Zoom Out \t\t\n Ctrl + =\t: Zoom in\t\t\t");
  // With tabs and line breaks the five lines have 31, 30, 26, 24 and 22 characters, 133 in all.
  // Trimming a trailing space or tab would change the sum.
  EXPECT_EQ(d.message.size(), 133u);
  EXPECT_EQ(d.parent_label, "");
}

TEST_F(MenuTest, ClearDataThatFailsRestartsNothing) {
  auto& main = open("main");
  // Makes the clear call fail. The counter still goes up because it counts attempts, while the
  // restart depends on the clear having succeeded.
  main.fail_clear = "the data store is busy";
  ASSERT_TRUE(backend->click_menu_item("main", "clear-browser-data"));
  EXPECT_EQ(main.browsing_data_clears, 1);
  EXPECT_EQ(restarts, 0);
}

TEST_F(MenuTest, WithoutTheMainWindowTheWindowActionsDoNothing) {
  // The click comes from "sub-1" and no main window exists. The actions look for the main window
  // and do not fall back to the one clicked, so this window stays as it was. The clicks themselves
  // still succeed, as the items are in the menu.
  auto& other = open("sub-1");
  for (const char* id : {"quit", "reload", "clear-browser-data"}) {
    ASSERT_TRUE(backend->click_menu_item("sub-1", id));
  }
  backend->pump();
  EXPECT_FALSE(other.destroyed);
  EXPECT_EQ(other.browsing_data_clears, 0);
  EXPECT_EQ(restarts, 0);
  EXPECT_EQ(other.reloads, 0);
}

TEST_F(MenuTest, StandardItemsActWithoutTheHandler) {
  auto& main = open("main");
  // Standard items are carried out by the framework on the clicked window, so the application's
  // handler never hears of them.
  for (auto kind : {StandardItemKind::Copy, StandardItemKind::Paste, StandardItemKind::SelectAll,
                    StandardItemKind::Undo, StandardItemKind::Redo, StandardItemKind::Cut}) {
    ASSERT_TRUE(backend->click_standard_item("main", kind));
  }
  ASSERT_TRUE(backend->click_standard_item("main", StandardItemKind::Minimize));
  ASSERT_TRUE(backend->click_standard_item("main", StandardItemKind::Fullscreen));
  EXPECT_TRUE(main.minimized);
  EXPECT_TRUE(main.fullscreen);
  // Full screen is a toggle: the second click turns it off again.
  ASSERT_TRUE(backend->click_standard_item("main", StandardItemKind::Fullscreen));
  EXPECT_FALSE(main.fullscreen);
  // One command for each of the six editing kinds in the loop; minimize and full screen are not
  // counted here.
  EXPECT_EQ(main.edit_commands.size(), 6u);
  EXPECT_TRUE(handled.empty());
  // Ids the menu does not have never reach the handler.
  EXPECT_FALSE(backend->click_menu_item("main", "no-such-item"));
  EXPECT_TRUE(handled.empty());
}

TEST_F(MenuTest, UnknownIdIsIgnored) {
  auto& main = open("main");
  // Called directly because a click on an id the menu lacks is turned down before it reaches the
  // handler.
  handle_menu_event(*app, {"no-such-item"}, actions);
  backend->pump();
  EXPECT_FALSE(main.destroyed);
  EXPECT_TRUE(main.evals.empty());
  EXPECT_TRUE(opened.empty());
}

TEST(OpenInBrowser, OnlyWebAddressesReachTheOpener) {
  std::vector<std::string> seen;
  // Stands in for the system's opener and records each address that gets through.
  auto opener = [&](const std::string& url) -> Result<> {
    seen.push_back(url);
    return {};
  };
  // The scheme is matched without regard to case.
  for (const char* url : {"https://www.example.test/", "HTTP://www.example.test/a?b=c"}) {
    EXPECT_TRUE(open_in_browser(url, opener)) << url;
  }
  for (const char* url : {"file:///etc/passwd", "-h", "javascript:alert(1)", "https://", "", "mailto:a@b.c",
                          "/usr/bin/xterm"}) {
    auto r = open_in_browser(url, opener);
    ASSERT_FALSE(r) << url;
    EXPECT_EQ(r.error().message, "failed to open browser");
  }
  // Only the two accepted addresses were passed on; none of the seven refused ones reached the
  // opener.
  EXPECT_EQ(seen.size(), 2u);
  // When the opener itself fails, its own reason is replaced by the same general message that a
  // refused address gets.
  auto broken = open_in_browser("https://x.test/", [](const std::string&) -> Result<> { return fail("no xdg-open"); });
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message, "failed to open browser");
}

}  // namespace
}  // namespace kovraplus::app
