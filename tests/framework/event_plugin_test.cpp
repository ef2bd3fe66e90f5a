// The page's event commands on the headless backend: an emit from one window reaches every window
// (the sender too) and the native listeners; emit_to reaches one window; arguments are checked
// before anything is sent.
#include "framework/event_plugin.h"

#include <gtest/gtest.h>

#include "framework/app_inner.h"
#include "framework/headless/headless_backend.h"
#include "framework/invocation.h"
#include "json/json.h"

namespace kovraplus::framework {
namespace {

using headless::HeadlessBackend;
using headless::HeadlessWindow;

// Builds an app without plugins and opens three windows, so the event commands are answered by the
// framework itself. The tests do not call run; the loop's queued work is done when the backend is
// pumped.
class EventPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto backend = std::make_unique<HeadlessBackend>();
    backend_ = backend.get();
    auto app = Builder{}.build({}, std::move(backend));
    ASSERT_TRUE(app) << app.error().message;
    app_.emplace(*app);
    for (const char* label : {"main", "sub-1", "about"}) ASSERT_TRUE(app_->create_window({.label = label}));
  }

  // Sends one command as the page in window `label` and returns its answer. Each call is a turn of
  // its own, so two calls that emit leave two scripts in a window instead of one batch.
  headless::InvokeAnswer call(std::string_view label, std::string command, std::string_view args) {
    auto parsed = json::parse(args);
    EXPECT_TRUE(parsed) << args;
    // Arguments that fail to parse are reported above and replaced by null, because a function
    // returning a value cannot stop the test with ASSERT.
    auto answer =
        backend_->invoke_and_wait(label, std::move(command), InvokePayload(parsed ? *parsed : nullptr));
    EXPECT_TRUE(answer) << "no answer";
    // Without this pump the emitted events would still be queued, and evals would not show them
    // yet.
    backend_->pump();  // the turn's events are flushed
    // When no answer came, a default one lets the caller go on after the failure has been
    // reported.
    return answer.value_or(headless::InvokeAnswer{});
  }

  // A reference to the window's own record, so a test can also clear it. The window has to exist,
  // as the pointer is not checked.
  std::vector<std::string>& evals(std::string_view label) {
    return dynamic_cast<HeadlessWindow&>(*app_->get_window(label)).evals;
  }

  // The exact script a window gets for one turn. `items` holds the [event,payload] pairs,
  // separated by commas when there are several. The script delivers nothing unless the page has
  // the app's origin and the framework's object.
  static std::string delivery(std::string_view items) {
    return R"(location.origin==="app://localhost"&&window.__KOVRAPLUS__&&window.__KOVRAPLUS__.deliver([)" +
           std::string(items) + "]);";
  }

  HeadlessBackend* backend_ = nullptr;
  // Empty until SetUp has a successful build to put in it.
  std::optional<App> app_;
};

TEST_F(EventPluginTest, EmitFromOneWindowReachesEveryWindowTheSenderAndNativeListeners) {
  std::vector<std::string> heard;
  app_->listen("RefreshPosition", [&](const std::string& payload) { heard.push_back(payload); });

  auto answer = call("sub-1", "plugin:event|emit", R"({"event":"RefreshPosition"})");
  EXPECT_TRUE(answer.ok) << answer.json;
  // The command answers null, whoever heard the event.
  EXPECT_EQ(answer.json, "null");
  answer = call("main", "plugin:event|emit",
                R"({"event":"focusWidget","payload":{"id":"stk-buy-order","n":[1,2.5]}})");
  EXPECT_TRUE(answer.ok) << answer.json;

  for (const char* label : {"main", "sub-1", "about"}) {
    // Two calls, hence two scripts, in the same order for all three windows. The event sent
    // without a payload arrives as null.
    EXPECT_EQ(evals(label),
              (std::vector<std::string>{delivery(R"(["RefreshPosition",null])"),
                                        delivery(R"(["focusWidget",{"id":"stk-buy-order","n":[1,2.5]}])")}))
        << label;
  }
  // The listener is bound to one event name, so focusWidget does not reach it.
  EXPECT_EQ(heard, std::vector<std::string>{"null"});
}

TEST_F(EventPluginTest, EmitToReachesOnlyTheWindowWithThatLabel) {
  std::vector<std::string> heard;
  app_->listen("chart_stock_changed", [&](const std::string& payload) { heard.push_back(payload); });

  auto answer = call("main", "plugin:event|emit_to",
                     R"({"label":"sub-1","event":"chart_stock_changed","payload":"BBCA"})");
  EXPECT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(evals("sub-1"), std::vector<std::string>{delivery(R"(["chart_stock_changed","BBCA"])")});
  EXPECT_TRUE(evals("main").empty()) << "not even the sender";
  EXPECT_TRUE(evals("about").empty());
  // Native listeners hear a targeted event as well; the label narrows down the pages alone. The
  // payload is JSON text, so its quotes are part of it.
  EXPECT_EQ(heard, std::vector<std::string>{"\"BBCA\""});

  answer = call("main", "plugin:event|emit_to", R"({"label":"sub-9","event":"chart_stock_changed"})");
  EXPECT_TRUE(answer.ok) << "a label without a window reaches no page: " << answer.json;
}

TEST_F(EventPluginTest, PayloadsEnterThePageScriptAsOurOwnJsonLiterals) {
  // The page's text comes back parsed and rewritten: line separators escaped, no raw text copied.
  auto answer =
      call("main", "plugin:event|emit",
           "{\"event\":\"tv_date_range\",\"payload\":{\"t\":\"a\xE2\x80\xA8</script>\",\"x\":1.0}}");
  ASSERT_TRUE(answer.ok) << answer.json;
  ASSERT_EQ(evals("main").size(), 1u);
  EXPECT_EQ(evals("main")[0], delivery(R"(["tv_date_range",{"t":"a\u2028</script>","x":1.0}])"));
}

TEST_F(EventPluginTest, ListenAndUnlistenCheckTheirArgumentsAndSendNothing) {
  // Both answer null, with no listener id for the page to keep.
  for (const char* command : {"plugin:event|listen", "plugin:event|unlisten"}) {
    auto answer = call("main", command, R"({"event":"SystemHealth"})");
    EXPECT_TRUE(answer.ok) << command << ": " << answer.json;
    EXPECT_EQ(answer.json, "null");
  }
  for (const char* label : {"main", "sub-1", "about"}) EXPECT_TRUE(evals(label).empty()) << label;
}

TEST_F(EventPluginTest, BadArgumentsAreRejectedWithTheirKeyAndNothingIsSent) {
  struct Case {
    std::string command, args, error;
  };
  // Errors are JSON strings naming the first key that fails. emit_to looks at the label first:
  // with both keys in doubt, it is the label that gets reported. Arguments given as an array count
  // as having no keys, so ["RefreshPosition"] fails like {}. An empty event name has its own
  // message, apart from the one for a wrong type.
  const std::vector<Case> cases{
      {"plugin:event|emit", R"({})",
       R"("invalid args `event` for command `emit`: command emit missing required key event")"},
      {"plugin:event|emit", R"({"event":3})",
       R"("invalid args `event` for command `emit`: invalid type: integer `3`, expected a string")"},
      {"plugin:event|emit", R"({"event":""})",
       R"("invalid args `event` for command `emit`: must not be empty")"},
      {"plugin:event|emit", R"(["RefreshPosition"])",
       R"("invalid args `event` for command `emit`: command emit missing required key event")"},
      {"plugin:event|emit_to", R"({"event":"x"})",
       R"("invalid args `label` for command `emit_to`: command emit_to missing required key label")"},
      {"plugin:event|emit_to", R"({"label":"main"})",
       R"("invalid args `event` for command `emit_to`: command emit_to missing required key event")"},
      {"plugin:event|listen", R"({"event":null})",
       R"("invalid args `event` for command `listen`: invalid type: null, expected a string")"},
  };
  for (const auto& c : cases) {
    auto answer = call("main", c.command, c.args);
    EXPECT_FALSE(answer.ok) << c.command << " " << c.args;
    EXPECT_EQ(answer.json, c.error) << c.command << " " << c.args;
  }
  // Sent directly, because call() takes JSON text and this payload is raw bytes. The test
  // therefore has to pump by itself before looking at the windows.
  auto bytes =
      backend_->invoke_and_wait("main", "plugin:event|emit", InvokePayload(std::vector<std::uint8_t>{1, 2}));
  ASSERT_TRUE(bytes);
  EXPECT_FALSE(bytes->ok);
  EXPECT_EQ(
      bytes->json,
      R"("invalid args `event` for command `emit`: command emit expected a value for key event but the IPC call used a bytes payload")");
  backend_->pump();
  // Checked after the pump, when an event queued by a rejected call would have reached the pages.
  for (const char* label : {"main", "sub-1", "about"}) EXPECT_TRUE(evals(label).empty()) << label;
}

TEST_F(EventPluginTest, TheFrameworkServesThemUntilAPluginTakesTheHookOver) {
  auto answer = call("main", "plugin:event|emit", R"({"event":"RefreshStockPos"})");
  EXPECT_TRUE(answer.ok) << answer.json;
  // A plugin command that nobody handles is still answered, with an error naming it, so the page
  // is not left waiting.
  answer = call("main", "plugin:window|close", "{}");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.json, R"("plugin command plugin:window|close is not available")");

  // A dispatcher that takes the hook decides first (here: refuses everything).
  app_->inner().plugin_invoke_handler = [](Invocation&& invocation) {
    invocation.resolver.reject_text("not allowed");
    // True marks the command as taken, so the framework's own event handler does not run after it.
    return true;
  };
  answer = call("sub-1", "plugin:event|emit", R"({"event":"RefreshStockPos"})");
  EXPECT_EQ(answer.json, R"("not allowed")");
  // The window has the script from the first emit, sent by "main"; the refused one added nothing.
  EXPECT_EQ(evals("sub-1").size(), 1u) << "only the first emit was sent";
}

TEST_F(EventPluginTest, OtherNamesAreLeftToTheirOwners) {
  for (const char* name : {"plugin:event|emit_all", "plugin:window|close", "emit", "plugin:event"}) {
    // Built by hand with a resolver that ignores its answer, so the handler can be asked directly.
    // The names come close without matching: an unknown event command, another plugin, no prefix,
    // and no command part.
    Invocation invocation(*app_, name, InvokePayload(), nullptr, InvokeResolver([](bool, std::string) {}));
    // False promises that the invocation is untouched. Had the handler answered it as well, the
    // next one could no longer do so.
    EXPECT_FALSE(handle_event_plugin(invocation)) << name;
    EXPECT_TRUE(invocation.resolver.pending()) << name << ": left unanswered for the next handler";
  }
}

// A close request goes to a page that listens for it and the window stays until the page destroys
// it; a page that does not listen (never did, stopped, or reloaded since) has its window closed.
TEST_F(EventPluginTest, CloseRequestGoesToAListeningPageWhichThenDestroysTheWindow) {
  const std::string listen_args = R"({"event":"kovraplus://close-requested"})";
  auto& sub = dynamic_cast<HeadlessWindow&>(*app_->get_window("sub-1"));
  auto& main = dynamic_cast<HeadlessWindow&>(*app_->get_window("main"));
  EXPECT_TRUE(call("sub-1", "plugin:event|listen", listen_args).ok);
  EXPECT_TRUE(call("main", "plugin:event|listen", listen_args).ok);
  // "main" listens and then stops, so it has to behave like a page that never listened.
  EXPECT_TRUE(call("main", "plugin:event|unlisten", listen_args).ok);
  // Starts from empty records, so that what follows holds just the effects of the close requests.
  evals("sub-1").clear();
  evals("main").clear();

  sub.close();
  backend_->pump();
  // The window is still there after the pump: the page has been asked, and the decision is left to
  // it.
  EXPECT_FALSE(sub.destroyed);
  EXPECT_EQ(evals("sub-1"), std::vector<std::string>{delivery(R"(["kovraplus://close-requested",null])")});
  EXPECT_TRUE(evals("main").empty());
  // Destroying asks nobody, which is how a listening page gets its window closed in the end.
  sub.destroy();
  EXPECT_EQ(app_->get_window("sub-1"), nullptr);

  main.close();
  EXPECT_TRUE(main.destroyed);

  auto& about = dynamic_cast<HeadlessWindow&>(*app_->get_window("about"));
  EXPECT_TRUE(call("about", "plugin:event|listen", listen_args).ok);
  // Stands for a reload: the new document has not asked to listen, so the earlier listen no longer
  // counts. If it did, the window would wait for a page that does not know about the request.
  app_->inner().page_loading(about);
  about.close();
  EXPECT_TRUE(about.destroyed);
}

}  // namespace
}  // namespace kovraplus::framework
