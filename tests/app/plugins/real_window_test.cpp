// Plugin commands called by a real page in WebKitGTK under Xvfb: the screenshot helper's flow,
// window operations reaching the native window, and clearing the site data.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>

#include "app/plugins/plugins.h"
#include "common/base64.h"
#include "framework/app.h"
#include "framework/gtk/gtk_backend.h"
#include "framework/gtk/gtk_window.h"
#include "json/json.h"
#include "support/main_loop.h"
#include "support/page_script.h"
#include "support/temp_dir.h"
#include "support/xvfb_environment.h"

namespace kovraplus::framework::plugins {
namespace {

using namespace std::chrono_literals;
using gtk::GtkWindowImpl;
using kovraplus::test::pump_until;
using kovraplus::test::js;
using kovraplus::test::wait_js;

// Drives plugin commands from a real WebKitGTK page on an Xvfb display and checks their effect on
// the native window, the files and the page's storage. The fixture's SetUp builds the app with one
// window and waits until its page has run its script; call() then invokes a key in that page and
// runs the main loop until the promise settles. The page and the test meet in the global
// window.out, so calls go one at a time. Registering the environment here, during static
// initialisation, puts it in place before any test runs.
[[maybe_unused]] auto* const xvfb_environment =
    ::testing::AddGlobalTestEnvironment(new kovraplus::test::XvfbEnvironment);

struct PageAnswer {
  bool ok = false;
  boost::json::value value;  // the value, or the error value
};

class PluginsInARealWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    Context context;
    context.package = {"Kovra Plus", "1.12.0", "kovraplus"};
    context.identifier = "kovraplus-plugins-window-test";
    context.serve_asset = [](const SchemeRequest&) -> SchemeResponse {
      // Answers each request with the same page, whatever its path. Its script sets pageReady,
      // which SetUp and the reloads wait for.
      return {.status = 200,
              .mime = "text/html",
              .body =
                  "<!doctype html><html><body style='background:#0b6e4f'><script>window.pageReady = true;"
                  "</script></body></html>"};
    };
    auto app = Builder().build(std::move(context), make_gtk_backend());
    ASSERT_TRUE(app) << app.error().message;
    app_.emplace(*app);
    ASSERT_TRUE(app_->plugin(page_plugins()));
    auto window =
        app_->create_window({.label = "main", .url = "index.html", .inner_size = LogicalSize{640, 480}});
    ASSERT_TRUE(window) << window.error().message;
    main_ = &dynamic_cast<GtkWindowImpl&>(**window);
    ASSERT_TRUE(pump_until([&] { return js(*main_, "window.pageReady === true") == "true"; }));
  }

  void TearDown() override {
    // app_ is still empty when building it failed, because the ASSERT leaves SetUp early and
    // TearDown runs all the same.
    if (app_) {
      for (auto& w : app_->windows()) w->destroy();
      app_.reset();
    }
    // The condition is never true, so this simply runs the main loop for 50 ms and lets events
    // left over from destroying the windows be handled.
    pump_until([] { return false; }, 50ms);
  }

  // Calls the key from the page with the arguments (a JS expression) and waits for the answer.
  PageAnswer call(const std::string& key, const std::string& args = "{}") {
    // window.out is cleared first, so an earlier answer cannot be taken for this one. Both promise
    // outcomes are stored as JSON text, and the trailing true keeps the promise from being the
    // script's result.
    js(*main_, "window.out = undefined; __KOVRAPLUS__.invoke(" + json_string(key) + ", " + args +
                         ").then(function (v) { window.out = JSON.stringify({ok: true, v: v}); },"
                         " function (e) { window.out = JSON.stringify({ok: false, v: e}); }); true");
    std::string out;
    pump_until([&] {
      out = js(*main_, "window.out === undefined ? null : window.out");
      return out != "null";
    });
    // The answer is encoded twice: the page stores JSON text, and js() returns that text as a JSON
    // string. The first parse removes the outer quotes and the second reads ok and v. After a
    // timeout out is still "null", which is not a string and ends as "no answer".
    auto text = json::parse(out);
    if (!text || !text->is_string()) return {false, boost::json::string("no answer: " + out)};
    auto answer = json::parse(std::string(text->get_string()));
    if (!answer) return {false, boost::json::string("bad answer")};
    return {answer->at("ok").as_bool(), answer->at("v")};
  }

  kovraplus::test::AppDirs dirs;
  std::optional<App> app_;
  GtkWindowImpl* main_ = nullptr;
};

TEST_F(PluginsInARealWindow, TheScreenshotHelperCapturesItsOwnWindowAndReadsTheFile) {
  // A window has no contents to capture until it is mapped, which happens some time after its
  // creation.
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(main_->native_window())); }));
  PageAnswer windows = call("plugin:screenshots|get_screenshotable_windows");
  ASSERT_TRUE(windows.ok) << json::write(windows.value);
  ASSERT_EQ(windows.value.as_array().size(), 1u);
  const auto& entry = windows.value.as_array()[0].as_object();
  EXPECT_EQ(entry.at("label").as_string(), "main");
  EXPECT_EQ(entry.at("appName").as_string(), "kovraplus");
  const std::string id = json::write(entry.at("id"));

  PageAnswer shot = call("plugin:screenshots|get_window_screenshot", "{id: " + id + "}");
  ASSERT_TRUE(shot.ok) << json::write(shot.value);
  std::filesystem::path file(std::string(shot.value.as_string()));
  EXPECT_EQ(file.parent_path(), app_->dirs().app_cache / "screenshots");

  PageAnswer read = call("plugin:fs|read_file", "{path: " + json_string(file.string()) + "}");
  ASSERT_TRUE(read.ok) << json::write(read.value);
  auto png = base64_decode_lenient(std::string(read.value.as_string()));
  ASSERT_TRUE(png);
  // Width and height end at byte 24 of a PNG: 8 bytes of signature, 4 of chunk length, 4 of chunk
  // type, then 4 for each dimension.
  ASSERT_GT(png->size(), 24u);
  EXPECT_EQ(png->substr(1, 3), "PNG");
  auto be32 = [&](std::size_t at) {
    auto b = [&](std::size_t i) {
      // The cast to unsigned char comes first because char may be signed. A width of 640 is stored
      // as 00 00 02 80, giving 2 x 256 + 128; sign extension of the 80 byte would set all the
      // upper bits.
      return static_cast<std::uint32_t>(static_cast<unsigned char>((*png)[at + i]));
    };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
  };
  EXPECT_GE(be32(16), 640u);  // IHDR width: the window with its frame
  EXPECT_GE(be32(20), 480u);

  EXPECT_TRUE(call("plugin:screenshots|clear_screenshots").ok);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(call("plugin:fs|read_file", "{path: " + json_string(file.string()) + "}").ok);
}

TEST_F(PluginsInARealWindow, WindowOperationsReachTheNativeWindow) {
  GtkWindow* native = main_->native_window();
  EXPECT_TRUE(call("plugin:window|set_decorations", "{value: false}").ok);
  EXPECT_FALSE(gtk_window_get_decorated(native));
  // The window starts at 640x480, below the new minimum, so it has to grow to 700x500 without a
  // resize request.
  EXPECT_TRUE(call("plugin:window|set_min_size", "{value: {type: 'Logical', width: 700, height: 500}}").ok);
  EXPECT_TRUE(pump_until(
      [&] {
        return main_->inner_size() == LogicalSize{700, 500};
      },
      5s))
      << main_->inner_size().width << "x" << main_->inner_size().height;
  EXPECT_TRUE(call("plugin:window|set_size", "{value: {type: 'Physical', width: 900, height: 600}}").ok);
  // A physical size equal to the logical one holds because the scale factor is 1 on this display.
  // The resize is asynchronous, hence the wait.
  EXPECT_TRUE(pump_until([&] { return main_->inner_size() == LogicalSize{900, 600}; }, 5s));

  PageAnswer monitor = call("plugin:window|current_monitor");
  ASSERT_TRUE(monitor.ok) << json::write(monitor.value);
  EXPECT_EQ(json::write(monitor.value.at("size")), R"({"width":1280,"height":1024})");
  PageAnswer all = call("plugin:window|available_monitors");
  ASSERT_TRUE(all.ok);
  EXPECT_EQ(all.value.as_array().size(), 1u);
}

TEST_F(PluginsInARealWindow, ClearingTheBrowsingDataEmptiesLocalStorage) {
  js(*main_, "localStorage.setItem('auth', 'signed-in'); true");
  ASSERT_EQ(js(*main_, "localStorage.getItem('auth')"), "\"signed-in\"");
  // The old document says it is ready until the new one replaces it: wait for the new one.
  ASSERT_EQ(js(*main_, "window.marker = 1; 1"), "1");
  main_->reload();
  ASSERT_TRUE(pump_until([&] { return js(*main_, "window.marker === undefined && window.pageReady === true") == "true"; }));
  // This is the control: since the entry survives a plain reload, its absence at the end must come
  // from the clearing command.
  ASSERT_EQ(js(*main_, "localStorage.getItem('auth')"), "\"signed-in\"") << "a reload alone keeps it";
  // A call made in a document that a reload then replaces answers into that document alone; every
  // call here is made in the document that waits for it.
  PageAnswer cleared = call("plugin:webview|clear_all_browsing_data");
  ASSERT_TRUE(cleared.ok) << json::write(cleared.value);
  PageAnswer after = call("plugin:webview|get_all_webviews");
  EXPECT_TRUE(after.ok) << "the bridge still answers the page that cleared: " << json::write(after.value);
  ASSERT_EQ(js(*main_, "window.marker = 2; 2"), "2");
  main_->reload();
  ASSERT_TRUE(pump_until([&] { return js(*main_, "window.marker === undefined && window.pageReady === true") == "true"; }));
  // getItem returns null for a missing key, and reading it in a newly loaded document shows that
  // the stored data is gone, not just the old page's view of it.
  EXPECT_EQ(js(*main_, "localStorage.getItem('auth')"), "null");
  PageAnswer reloaded = call("plugin:webview|get_all_webviews");
  EXPECT_TRUE(reloaded.ok) << "and the page loaded after it: " << json::write(reloaded.value);
}

}  // namespace
}  // namespace kovraplus::framework::plugins
