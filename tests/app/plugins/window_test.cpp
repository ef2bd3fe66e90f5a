// Window and web-view operations as the page performs them, on the headless backend.
#include <gtest/gtest.h>

#include "app/plugins/plugin_fixture.h"
#include "framework/app_inner.h"

namespace kovraplus::framework::plugins::test {
namespace {

TEST(WindowPlugin, OperationsActOnTheCallingWindowOrTheNamedOne) {
  PluginApp app;
  // These references are also read after a window has closed: `sub.destroyed` is checked at the
  // end of the test.
  HeadlessWindow& main = app.window("main");
  HeadlessWindow& sub = app.window("sub-1");
  // A scale other than 1 makes logical and physical sizes differ, so mixing up the two units would
  // show in the checks below.
  main.scale = 2.0;

  EXPECT_EQ(app.call("main", "plugin:window|is_maximized").json, "false");
  EXPECT_TRUE(app.call("main", "plugin:window|maximize").ok);
  EXPECT_TRUE(main.maximized);
  EXPECT_EQ(app.call("main", "plugin:window|is_maximized").json, "true");
  EXPECT_TRUE(app.call("main", "plugin:window|toggle_maximize").ok);
  EXPECT_FALSE(main.maximized);
  // Without a label an operation acts on the window that called; with one it acts on the window
  // named. Both windows are checked, so acting on the caller as well would be noticed.
  EXPECT_TRUE(app.call("main", "plugin:window|minimize", R"({"label":"sub-1"})").ok);
  EXPECT_TRUE(sub.minimized);
  EXPECT_FALSE(main.minimized);

  // The splash: 900 x 720 logical at least, 1366 x 768 physical, frameless.
  EXPECT_TRUE(app.call("main", "plugin:window|set_min_size",
                       R"({"value":{"type":"Logical","width":900,"height":720}})")
                  .ok);
  EXPECT_EQ(main.min_size, (LogicalSize{900, 720}));
  EXPECT_TRUE(
      app.call("main", "plugin:window|set_size", R"({"value":{"type":"Physical","width":1366,"height":768}})")
          .ok);
  // 1366 x 768 physical at scale 2 is 683 x 384 logical. That is below the minimum of 900 x 720
  // set just before, so the headless window records the minimum without enforcing it.
  EXPECT_EQ(main.inner_size(), (LogicalSize{683, 384}));
  EXPECT_TRUE(app.call("main", "plugin:window|set_decorations", R"({"value":false})").ok);
  EXPECT_FALSE(main.decorations);
  EXPECT_TRUE(app.call("main", "plugin:window|set_title_bar_style", R"({"value":"overlay"})").ok);
  EXPECT_TRUE(app.call("main", "plugin:window|start_dragging").ok);
  EXPECT_EQ(main.drags, 1);

  // The monitor reports its own scale of 1.0, although the window's scale was set to 2.
  EXPECT_EQ(
      app.call("main", "plugin:window|current_monitor").json,
      R"({"name":"headless-0","position":{"x":0,"y":0},"size":{"width":1920,"height":1080},"scaleFactor":1.0})");
  // The y position is left at its default and has to appear in the answer as 0.
  main.monitors.push_back(
      Monitor{.name = "right", .x = 1920, .width = 2560, .height = 1440, .scale_factor = 2});
  Answer monitors = app.call("main", "plugin:window|available_monitors");
  EXPECT_NE(monitors.json.find(R"("name":"right","position":{"x":1920,"y":0})"), std::string::npos)
      << monitors.json;

  // The four windows come from the fixture, and the answer lists their labels in sorted order.
  EXPECT_EQ(app.call("main", "plugin:window|get_all_windows").json, R"(["about","main","popup","sub-1"])");
  Answer missing = app.call("main", "plugin:window|maximize", R"({"label":"sub-9"})");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.text(), "window not found: sub-9");
  // The value has no type, and its width is text, so it can't be read as a size.
  Answer bad = app.call("main", "plugin:window|set_size", R"({"value":{"width":"wide"}})");
  EXPECT_FALSE(bad.ok);

  EXPECT_TRUE(app.call("main", "plugin:window|set_focus", R"({"label":"sub-1"})").ok);
  EXPECT_TRUE(sub.focused);
  // No label is given, so "sub-1" closes itself. It must then be both marked destroyed and gone
  // from the list of windows.
  EXPECT_TRUE(app.call("sub-1", "plugin:window|close").ok);
  EXPECT_TRUE(sub.destroyed);
  EXPECT_EQ(app.call("main", "plugin:window|get_all_windows").json, R"(["about","main","popup"])");
}

TEST(WebviewPlugin, APageOpensSubWindowsThatMayCallPluginCommands) {
  PluginApp app;
  Answer created = app.call(
      "main", "plugin:webview|create_webview_window",
      R"({"options":{"label":"sub-2","url":"/stock","title":"Kovra Plus Desktop  - sub-2","width":960,"height":540,"center":true}})");
  ASSERT_TRUE(created.ok) << created.json;
  HeadlessWindow& sub = app.window("sub-2");
  // The path given by the page is resolved against the application's own origin.
  EXPECT_EQ(sub.url(), "app://localhost/stock");
  EXPECT_EQ(sub.title(), "Kovra Plus Desktop  - sub-2");
  EXPECT_EQ(sub.inner_size(), (LogicalSize{960, 540}));
  // The new window may call plugin commands straight away; "report" below, created the same way,
  // may not.
  EXPECT_TRUE(app.call("sub-2", "plugin:window|set_focus").ok);

  // Labels identify windows, so a second window can't take one in use. The next case shows that a
  // label with a space is refused as well.
  Answer again = app.call("main", "plugin:webview|create_webview_window", R"({"options":{"label":"sub-2"}})");
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.text(), "a window with label `sub-2` already exists");
  Answer odd = app.call("main", "plugin:webview|create_webview_window", R"({"options":{"label":"sub 3"}})");
  EXPECT_FALSE(odd.ok);

  // A window of any other label opens, but its page gets no plugin command.
  ASSERT_TRUE(
      app.call("main", "plugin:webview|create_webview_window", R"({"options":{"label":"report"}})").ok);
  EXPECT_EQ(app.call("report", "plugin:window|set_focus").text(),
            "Command plugin:window|set_focus not allowed by ACL");

  // "report" is listed although its page was denied the command: the rule limits what a page may
  // call, not which windows exist.
  EXPECT_EQ(app.call("sub-2", "plugin:webview|get_all_webviews").json,
            R"(["about","main","popup","report","sub-1","sub-2"])");
  EXPECT_TRUE(app.call("main", "plugin:webview|clear_all_browsing_data").ok);
  EXPECT_EQ(app.window("main").browsing_data_clears, 1);
}

TEST(AppPlugins, NameVersionProcessUpdaterAndLog) {
  int restarts = 0;
  Settings settings;
  // Counting calls in place of a real restart keeps the test process running.
  settings.restart = [&](App&) { ++restarts; };
  PluginApp app(std::move(settings));
  EXPECT_EQ(app.call("about", "plugin:app|name").json, R"("Kovra Plus")");
  EXPECT_EQ(app.call("about", "plugin:app|version").json, R"("1.12.0")");

  // These settings supply no update source. A check then answers null, which means no update,
  // while an install is an error.
  EXPECT_EQ(app.call("main", "plugin:updater|check", "{}").json, "null");
  Answer install = app.call("main", "plugin:updater|download_and_install", "{}");
  EXPECT_FALSE(install.ok);
  EXPECT_EQ(install.text(), "no update is available to install");

  EXPECT_TRUE(app.call("main", "plugin:log|log", R"({"level":3,"message":"page started"})").ok);
  Answer bad_log = app.call("main", "plugin:log|log", R"({"message":"no level"})");
  EXPECT_FALSE(bad_log.ok);
  // The message names the argument and the command, so the page's author can tell which key was
  // left out.
  EXPECT_EQ(bad_log.text(), "invalid args `level` for command `log`: command log missing required key level");

  EXPECT_TRUE(app.call("main", "plugin:process|restart").ok);
  EXPECT_EQ(restarts, 1);
  EXPECT_TRUE(app.call("main", "plugin:process|exit", R"({"code":3})").ok);
  // The exit code is read after a pump, which gives the backend's loop the chance to carry out the
  // request.
  app.backend().pump();
  EXPECT_EQ(app.app().inner().exit_code, 3);
}

TEST(OsPlugin, EveryWindowCarriesTheOsValues) {
  PluginApp app;
  const auto& scripts = app.window("sub-1").scripts();
  // The script is found by the assignment it contains, because its place among the window's
  // scripts is not fixed.
  auto os = std::find_if(scripts.begin(), scripts.end(), [](const std::string& s) {
    return s.find("k.os = Object.freeze(") != std::string::npos;
  });
  ASSERT_NE(os, scripts.end());
  EXPECT_NE(os->find(R"(platform:"linux",family:"unix",type:"linux",exe_extension:"")"), std::string::npos)
      << *os;
  // The architecture depends on the machine the test is built for, so only its presence is
  // checked.
  EXPECT_NE(os->find("arch:\""), std::string::npos);
}

TEST(ScreenshotsPlugin, OnlyTheProgramsOwnWindowsAreCaptured) {
  PluginApp app;
  // Headless windows have no native window: none is offered, and no other id is taken.
  EXPECT_EQ(app.call("main", "plugin:screenshots|get_screenshotable_windows").json, "[]");
  // An id that belongs to none of the application's windows is refused by name, so a page can't
  // capture another program's window by guessing ids.
  Answer other = app.call("main", "plugin:screenshots|get_window_screenshot", R"({"id":4242})");
  EXPECT_FALSE(other.ok);
  EXPECT_EQ(other.text(), "window 4242 is not a window of this application");
  // The file is put there first so that clearing has something to remove.
  write_text(app.app_cache() / "screenshots" / "window-1.png", "old");
  EXPECT_TRUE(app.call("main", "plugin:screenshots|clear_screenshots").ok);
  EXPECT_FALSE(std::filesystem::exists(app.app_cache() / "screenshots" / "window-1.png"));
}

}  // namespace
}  // namespace kovraplus::framework::plugins::test
