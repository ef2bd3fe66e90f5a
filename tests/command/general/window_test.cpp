// Window commands and the state-sync event, on the headless backend through the dispatcher.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "command/general/commands.h"
#include "general_fixture.h"
#include "support/log_capture.h"
#include "support/x11_probe.h"

namespace kovraplus::command::general::test {
namespace {

using WindowCommands = GeneralTest;

// Sends the window commands by name with JSON arguments, then compares two things: the answer,
// which shown() renders as "ok" or "error" followed by its JSON, and the state of the windows that
// the headless backend keeps. A refused command is checked for what it leaves behind as well as
// for its message, so the number of open windows is often counted afterwards. The event tests add
// a listener or a log capture before they emit, since they observe what arrives from then on.
TEST_F(WindowCommands, CreateNewWindowOpensAMaximizedApplicationWindow) {
  auto a = invoke("create_new_window", R"({"windowLabel":"sub-3","title":"Orders","url":"/stock"})");
  EXPECT_EQ(shown(a), "ok null");
  auto* w = window("sub-3");
  ASSERT_NE(w, nullptr);
  // The live title is built from the label, while the requested title "Orders" stays in the
  // config.
  EXPECT_EQ(w->title(), "Kovra Plus Desktop - sub-3");
  const auto& c = w->config();
  EXPECT_EQ(c.url, "/stock");
  EXPECT_EQ(c.title, "Orders");  // the title only until the window exists
  EXPECT_EQ(c.user_agent, "Mozilla/5.0 (KHTML, like Gecko) Version/16.2 kovraplus 1.12.0");
  EXPECT_EQ(c.init_scripts, std::vector<std::string>{WINDOW_INIT_SCRIPT});
  EXPECT_EQ(c.min_inner_size, (framework::LogicalSize{940, 690}));
  // No starting size is given because the window opens maximized; 940 by 690 is only the lower
  // limit for later resizing.
  EXPECT_EQ(c.inner_size, std::nullopt);
  EXPECT_TRUE(c.maximized);
  EXPECT_TRUE(c.centered);
  EXPECT_TRUE(c.resizable);
  EXPECT_TRUE(c.decorations);
  EXPECT_TRUE(c.visible);
  EXPECT_TRUE(c.focused);
  EXPECT_TRUE(c.clipboard);
  EXPECT_TRUE(c.accept_first_mouse);
  EXPECT_FALSE(w->always_on_top);
  EXPECT_TRUE(w->minimizable);
  EXPECT_TRUE(w->maximizable);
}

TEST_F(WindowCommands, ANewWindowLogsTheUpdatersStatusEventsWhileItIsOpen) {
  kovraplus::test::LogCapture::install({"kovraplus::utils"});
  kovraplus::test::LogCapture lines("kovraplus::utils");
  // The listener of a window ends with it: of two windows opened, one closed, one line per event.
  ASSERT_EQ(shown(invoke("create_new_window", R"({"windowLabel":"sub-5","title":"A","url":"/a"})")), "ok null");
  // Closing sub-5 before the event is what puts its listener to the test: if it outlived the
  // window, the event could be logged twice.
  window("sub-5")->destroy();
  ASSERT_EQ(window("sub-5"), nullptr);
  ASSERT_EQ(shown(invoke("create_new_window", R"({"windowLabel":"sub-4","title":"A","url":"/a"})")), "ok null");
  app().emit(framework::App::UPDATER_STATUS_EVENT, R"({"status":"PENDING","error":null})");
  std::vector<std::string> status;
  kovraplus::test::wait_until(std::chrono::seconds(5), [&] {
    // Each poll reads the captured lines from the start, so the list is emptied first; otherwise a
    // line seen by two polls would count twice.
    status.clear();
    for (auto& line : lines.lines())
      if (line.starts_with("Status: ")) status.push_back(line);
    return !status.empty();
  });
  ASSERT_EQ(status.size(), 1u);
  // The event id is not fixed, so only the text before it and the payload after it are compared.
  EXPECT_TRUE(status[0].starts_with("Status: Event { id: ")) << status[0];
  EXPECT_TRUE(status[0].ends_with(R"(, payload: {"status":"PENDING","error":null} })")) << status[0];
}

TEST_F(WindowCommands, CreateNewWindowFlags) {
  struct Case {
    // A fragment of JSON members, spliced in after the fixed ones and before the closing brace, so
    // it carries no comma at either end.
    std::string args;
    bool visible, decorations;
  };
  int n = 0;
  // Null counts as not given: the window is visible and decorated. The frameless flag is the
  // inverse of decorations, so true gives false, and each flag leaves the other at its default.
  for (const auto& c : std::vector<Case>{
           {R"("visible":null,"frameless":null)", true, true},
           {R"("visible":false)", false, true},
           {R"("frameless":true)", true, false},
           {R"("frameless":false,"visible":true)", true, true},
       }) {
    // Every case needs a fresh label, w0 to w3, because the earlier windows stay open and a label
    // in use is refused.
    std::string label = "w" + std::to_string(n++);
    auto a = invoke("create_new_window",
                    R"({"windowLabel":")" + label + R"(","title":"t","url":"/x",)" + c.args + "}");
    ASSERT_EQ(shown(a), "ok null") << c.args;
    EXPECT_EQ(window(label)->config().visible, c.visible) << c.args;
    EXPECT_EQ(window(label)->config().decorations, c.decorations) << c.args;
  }
}

TEST_F(WindowCommands, CreateNewWindowRefusals) {
  ASSERT_EQ(shown(invoke("create_new_window", R"({"windowLabel":"sub-1","title":"A","url":"/a"})")),
            "ok null");
  // A label that is open already: no second window, the first unchanged.
  EXPECT_EQ(shown(invoke("create_new_window", R"({"windowLabel":"sub-1","title":"B","url":"/b"})")),
            R"(error "error while creating window")");
  EXPECT_EQ(window("sub-1")->config().url, "/a");
  EXPECT_EQ(app().windows().size(), 1u);
  // Labels outside the naming rule.
  for (const char* label : {"sub 2", "sub.2", "", "a\\u00e9b c"}) {
    EXPECT_EQ(shown(invoke("create_new_window",
                           std::string(R"({"windowLabel":")") + label + R"(","title":"A","url":"/a"})")),
              R"(error "error while creating window")")
        << label;
  }
  EXPECT_EQ(app().windows().size(), 1u);
  // Makes the backend refuse the next window. Its reason does not reach the caller, who gets the
  // same message as for a bad label.
  backend_->fail_next_window = "the toolkit said no";
  EXPECT_EQ(shown(invoke("create_new_window", R"({"windowLabel":"sub-9","title":"A","url":"/a"})")),
            R"(error "error while creating window")");
  // Arguments are read in row order: the first bad one is named.
  EXPECT_EQ(
      shown(invoke("create_new_window", R"({"title":"A","visible":"yes"})")),
      R"(error "invalid args `windowLabel` for command `create_new_window`: command create_new_window missing required key windowLabel")");
  // With windowLabel present, reading gets as far as visible, whose string value is then the first
  // bad argument.
  auto bad_visible =
      invoke("create_new_window", R"({"windowLabel":"x","title":"A","visible":"yes","url":"/a"})");
  EXPECT_FALSE(bad_visible.ok);
  EXPECT_NE(bad_visible.json.find("invalid args `visible` for command `create_new_window`: invalid type"),
            std::string::npos)
      << bad_visible.json;
}

TEST_F(WindowCommands, ShowWhatsNewOpensOneAboutWindow) {
  EXPECT_EQ(shown(invoke("show_whats_new")), "ok null");
  auto* about = window("about");
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->config().url, "/about");
  EXPECT_EQ(about->title(), "What's New");
  EXPECT_EQ(about->config().inner_size, (framework::LogicalSize{460, 300}));
  EXPECT_TRUE(about->config().centered);
  EXPECT_FALSE(about->config().maximized);
  EXPECT_TRUE(about->always_on_top);
  EXPECT_FALSE(about->minimizable);
  EXPECT_FALSE(about->maximizable);
  EXPECT_TRUE(about->config().resizable);
  EXPECT_TRUE(about->decorations);
  // The first window still holds the label "about", so a second call is refused and no second
  // window opens.
  EXPECT_EQ(shown(invoke("show_whats_new")), R"(error "error while creating window")");
  EXPECT_EQ(app().windows().size(), 1u);
}

TEST_F(WindowCommands, MaximizeRefreshAndDevtoolsAnswerNullWithOrWithoutTheWindow) {
  // No window exists yet. These three commands treat that as success, whereas show_window_frame
  // reports an error.
  EXPECT_EQ(shown(invoke("maximize_window")), "ok null");
  EXPECT_EQ(shown(invoke("refresh_window", R"({"label":"main"})")), "ok null");
  EXPECT_EQ(shown(invoke("open_devtools", R"({"label":"main"})")), "ok null");
  EXPECT_EQ(shown(invoke("show_window_frame")), R"(error "no main window found")");

  ASSERT_TRUE(app().create_window(framework::WindowConfig{.label = "main"}));
  EXPECT_EQ(shown(invoke("maximize_window")), "ok null");
  EXPECT_TRUE(window("main")->maximized);
  EXPECT_EQ(shown(invoke("refresh_window", R"({"label":"main"})")), "ok null");
  // The reload is a script run in the page, and the headless window records each script it is
  // given.
  EXPECT_EQ(window("main")->evals, std::vector<std::string>{"window.location.reload();"});
  // A label that matches no window is still answered with null, and main must not be reloaded in
  // its place: its script count stays at 1.
  EXPECT_EQ(shown(invoke("refresh_window", R"({"label":"sub-7"})")), "ok null");
  EXPECT_EQ(window("main")->evals.size(), 1u);
  EXPECT_EQ(shown(invoke("open_devtools", R"({"label":"main"})")), "ok null");
  EXPECT_EQ(shown(invoke("show_window_frame")), "ok null");
  EXPECT_EQ(app().windows().size(), 1u);
  EXPECT_EQ(
      shown(invoke("refresh_window", "{}")),
      R"(error "invalid args `label` for command `refresh_window`: command refresh_window missing required key label")");
}

TEST_F(WindowCommands, EmitStateSyncSendsThePayloadUnchanged) {
  std::mutex m;
  std::vector<std::string> heard;
  app().listen("state-sync:ui", [&](const std::string& payload) {
    std::lock_guard lock(m);
    heard.push_back(payload);
  });
  EXPECT_EQ(
      shown(invoke("emit_state_sync", R"({"eventName":"state-sync:ui","payload":{"a":1,"b":[true,null]}})")),
      "ok null");
  // The list is read straight after invoke with no wait, so the event has to reach its listeners
  // before the command answers. Key order and the nested null must survive as sent.
  EXPECT_EQ(heard, std::vector<std::string>{R"({"a":1,"b":[true,null]})"});
  // Letters of any alphabet are letters.
  EXPECT_EQ(shown(invoke("emit_state_sync", R"({"eventName":"\u00e9tat/\u0662_x-1","payload":null})")),
            "ok null");

  // Colon, slash, underscore and hyphen were accepted above; space, dot and exclamation mark are
  // not. The no-break space shows that being outside ASCII is not enough, since only letters and
  // digits from there pass.
  for (const char* name : {"state sync", "a.b", "x\\u00a0y", "sync!"}) {
    auto a = invoke("emit_state_sync", std::string(R"({"eventName":")") + name + R"(","payload":{"a":1}})");
    EXPECT_FALSE(a.ok) << name;
    EXPECT_NE(a.json.find("invalid event name"), std::string::npos) << a.json;
  }
  EXPECT_EQ(heard.size(), 1u);
  // Leaving payload out is an error, although an explicit null was accepted above: null is a value
  // to send, absence is not.
  EXPECT_EQ(
      shown(invoke("emit_state_sync", R"({"eventName":"x"})")),
      R"(error "invalid args `payload` for command `emit_state_sync`: command emit_state_sync missing required key payload")");
}

TEST_F(WindowCommands, OpenUrlWindowOpensAWindowOfItsOwnEachCall) {
  // The same arguments are sent twice, so the two windows can differ only through the label made
  // for each call.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(shown(invoke("open_url_window",
                           R"({"url":"https://docs.example/prospectus.pdf","title":"Prospectus"})")),
              "ok null");
  }
  auto windows = app().windows();
  // Must be fatal, because the next line indexes both windows.
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_NE(windows[0]->label(), windows[1]->label());
  for (auto& w : windows) {
    EXPECT_EQ(w->title(), "Prospectus");
    EXPECT_EQ(w->url(), "https://docs.example/prospectus.pdf");
    // The label is a signed decimal.
    const auto& label = w->label();
    EXPECT_FALSE(label.empty());
    EXPECT_EQ(label.find_first_not_of("-0123456789"), std::string::npos) << label;
  }
  backend_->fail_next_window = "no";
  EXPECT_EQ(shown(invoke("open_url_window", R"({"url":"https://x.example/","title":"T"})")),
            R"(error "error while creating window")");
}

}  // namespace
}  // namespace kovraplus::command::general::test
