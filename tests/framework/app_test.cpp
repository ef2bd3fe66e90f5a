/*
 * Drives the application core through a headless backend, from building to the exit code. A
 * Builder collects plugins, setup, state and schemes; build turns them into an App or an error,
 * and run delivers the run events until an exit. Copies of an App act on the same application,
 * which is why posted callbacks capture one by value and can still end the run. Tests that open
 * windows do so from setup or from the Ready event, and look at the recorded scripts during the
 * run or after it.
 */
#include "framework/app.h"

#include <gtest/gtest.h>

#include <thread>

#include "framework/event_plugin.h"
#include "framework/headless/headless_backend.h"
#include "support/temp_dir.h"

namespace kovraplus::framework {
namespace {

using headless::HeadlessBackend;
using headless::HeadlessWindow;

struct Built {
  App app;
  // Not owned here: build took the backend over, so this pointer is for use while the app is
  // alive.
  HeadlessBackend* backend;
};

// Throws when the build fails, because gtest's ASSERT macros cannot be used in a function that
// returns a value. Tests that expect a failed build call Builder::build themselves.
Built build(Builder builder, Context context = {}) {
  auto backend = std::make_unique<HeadlessBackend>();
  // Taken before the move below, which leaves the unique_ptr empty.
  auto* raw = backend.get();
  auto app = builder.build(std::move(context), std::move(backend));
  if (!app) throw std::runtime_error(app.error().message);
  return {*app, raw};
}

// The label has to name an existing window, as the pointer is dereferenced unchecked. A window of
// another type would make the cast throw std::bad_cast.
HeadlessWindow& headless_window(App& app, std::string_view label) {
  return dynamic_cast<HeadlessWindow&>(*app.get_window(label));
}

TEST(Run, PluginsInRegistrationOrderThenSetupThenReady) {
  std::vector<std::string> order;
  Builder b;
  for (const char* name : {"opener", "fs", "log"}) {
    // `name` is captured by value because the loop variable is gone by the time the plugin is
    // initialized; `order` outlives the run and is shared by reference.
    b.plugin(Plugin{.name = name, .initialize = [&order, name](App&) -> Result<> {
                      order.push_back(name);
                      return {};
                    }});
  }
  b.setup([&](App& app) -> Result<> {
    order.push_back("setup");
    // An exit asked for during setup does not cut the start short: Ready is still delivered,
    // followed by the exit request and the exit, both with code 7.
    app.exit(7);
    return {};
  });
  auto [app, backend] = build(std::move(b));
  int code = run(app, [&](App&, const RunEvent& e) {
    // A kind other than Ready and ExitRequested is logged as "exit:", so an unexpected event would
    // show up as an extra entry in the comparison.
    order.push_back(e.kind == RunEventKind::Ready           ? "ready"
                    : e.kind == RunEventKind::ExitRequested ? "exit-requested:" + std::to_string(e.exit_code)
                                                            : "exit:" + std::to_string(e.exit_code));
  });
  EXPECT_EQ(code, 7);
  EXPECT_EQ(order, (std::vector<std::string>{"opener", "fs", "log", "setup", "ready", "exit-requested:7", "exit:7"}));
}

// Kept out of the EXPECT_EXIT call because the comma in the structured binding would split the
// macro's arguments.
void run_with_failing_setup() {
  Builder b;
  b.setup([](App&) -> Result<> { return fail("error while creating window"); });
  auto [app, backend] = build(std::move(b));
  run(app, {});
}

TEST(Run, AFailingSetupEndsTheProgramWithItsError) {
  // gtest runs the statement in a child process, so ending the program there leaves the test
  // alive. Both the exit code and the text on stderr have to match.
  EXPECT_EXIT(run_with_failing_setup(), ::testing::ExitedWithCode(1),
              "Failed to setup app: error while creating window");
}

TEST(ManagedState, ASecondRegistrationOfOneTypeIsRefused) {
  struct NatsLike {
    int status = 0;
  };
  Builder b;
  b.manage(std::make_shared<NatsLike>());
  auto [app, backend] = build(std::move(b));
  EXPECT_EQ(app.state<NatsLike>().status, 0);
  // State is found by its type, so a second NatsLike is refused while an int is accepted.
  // try_state answers a type that was not registered with null.
  EXPECT_FALSE(app.manage(std::make_shared<NatsLike>()));
  EXPECT_TRUE(app.manage(std::make_shared<int>(3)));
  EXPECT_EQ(app.state<int>(), 3);
  EXPECT_EQ(app.try_state<double>(), nullptr);

  // The builder's manage returns the builder for chaining and reports nothing, so the duplicate
  // surfaces when build fails.
  Builder twice;
  twice.manage(std::make_shared<NatsLike>()).manage(std::make_shared<NatsLike>());
  EXPECT_FALSE(twice.build({}, std::make_unique<HeadlessBackend>()));
}

TEST(Windows, CreatedByLabelWithFrameworkScriptsFirstAndLabelsUnique) {
  Builder b;
  b.plugin(Plugin{.name = "p", .page_scripts = {"/*plugin*/"}});
  auto [app, backend] = build(std::move(b));
  run(app, [&](App& a, const RunEvent& e) {
    // The exit at the end sends further events through this same callback; without the check they
    // would try to create the window again.
    if (e.kind != RunEventKind::Ready) return;
    auto w = a.create_window({.label = "main", .url = "index.html", .init_scripts = {"/*own*/"}});
    ASSERT_TRUE(w);
    EXPECT_EQ((*w)->url(), "app://localhost/index.html");
    auto& hw = headless_window(a, "main");
    // Asserted before the indexing below. The order matters to pages: the framework's script comes
    // first, so plugin and window scripts can rely on the object it defines.
    ASSERT_EQ(hw.scripts().size(), 3u);
    EXPECT_NE(hw.scripts()[0].find("__KOVRAPLUS__"), std::string::npos);
    EXPECT_EQ(hw.scripts()[1], "/*plugin*/");
    EXPECT_EQ(hw.scripts()[2], "/*own*/");
    EXPECT_FALSE(a.create_window({.label = "main"}));
    EXPECT_FALSE(a.create_window({.label = ""}));
    // "main" is still open, so the run would not end by itself.
    a.exit();
  });
}

TEST(Windows, ClosingTheLastWindowExitsAndEveryWindowEventIsHeard) {
  std::vector<std::pair<std::string, WindowEventKind>> events;
  Builder b;
  b.on_window_event([&](Window& w, const WindowEvent& e) { events.emplace_back(w.label(), e.kind); });
  b.setup([](App& app) -> Result<> {
    (void)app.create_window({.label = "main"});
    (void)app.create_window({.label = "sub-1"});
    // Posted so that the windows close once the loop handles posted work, not inside setup.
    // "sub-1" goes first and leaves one window, so the run goes on; closing "main" leaves none and
    // ends it with code 0. The lambda is mutable because its captured copy of the app would
    // otherwise be const.
    app.post_to_main([app]() mutable {
      app.get_window("sub-1")->close();
      EXPECT_EQ(app.windows().size(), 1u);
      app.get_window("main")->close();
    });
    return {};
  });
  auto [app, backend] = build(std::move(b));
  EXPECT_EQ(run(app, {}), 0);
  using K = WindowEventKind;
  EXPECT_EQ(events, (std::vector<std::pair<std::string, K>>{{"sub-1", K::CloseRequested},
                                                           {"sub-1", K::Destroyed},
                                                           {"main", K::CloseRequested},
                                                           {"main", K::Destroyed}}));
}

TEST(Windows, ADestroyedWindowIsAnnouncedAndItsListenersEndWithIt) {
  Builder b;
  auto [app, backend] = build(std::move(b));
  std::vector<std::string> destroyed;
  int owned_heard = 0;
  app.listen(WINDOW_DESTROYED_EVENT, [&](const std::string& payload) { destroyed.push_back(payload); });
  run(app, [&](App& a, const RunEvent& e) {
    if (e.kind != RunEventKind::Ready) return;
    ASSERT_TRUE(a.create_window({.label = "main"}));
    ASSERT_TRUE(a.create_window({.label = "sub-1"}));
    // This listener belongs to "sub-1", so it hears the first ping but not the one sent after the
    // window is destroyed.
    a.listen_while_open("sub-1", "ping", [&](const std::string&) { ++owned_heard; });
    a.emit("ping");
    a.get_window("sub-1")->destroy();
    a.emit("ping");
    a.post_to_main([a]() mutable { a.exit(); });
  });
  EXPECT_EQ(owned_heard, 1);
  // Payloads are JSON text, so the label arrives with its quotes.
  EXPECT_EQ(destroyed, std::vector<std::string>{R"("sub-1")"});
  auto& main = headless_window(app, "main");
  ASSERT_FALSE(main.evals.empty());
  // The remaining page is told as well, in the last script it received.
  EXPECT_NE(main.evals.back().find(R"(["kovraplus://destroyed","sub-1"])"), std::string::npos) << main.evals.back();
}

TEST(Events, BatchedIntoOneScriptPerWindowPerTurnInOrder) {
  Builder b;
  auto [app, backend] = build(std::move(b));
  std::vector<std::string> heard;
  app.listen("SystemHealth", [&](const std::string& payload) { heard.push_back(payload); });
  run(app, [&](App& a, const RunEvent& e) {
    if (e.kind != RunEventKind::Ready) return;
    ASSERT_TRUE(a.create_window({.label = "main"}));
    ASSERT_TRUE(a.create_window({.label = "about"}));
    std::thread emitter([&] {
      a.emit("SystemHealth", R"({"cpu":1})");
      a.emit_to("main", "online-status");
      a.emit("say", "\"</script>\\u2028\"");
    });
    // Joining here means all three emits are queued, in order, before the exit is posted.
    emitter.join();
    a.post_to_main([a]() mutable { a.exit(); });
  });
  auto& main = headless_window(app, "main");
  auto& about = headless_window(app, "about");
  ASSERT_EQ(main.evals.size(), 1u) << "one script for the whole turn";
  EXPECT_EQ(main.evals[0],
            R"(location.origin==="app://localhost"&&window.__KOVRAPLUS__&&window.__KOVRAPLUS__.deliver([["SystemHealth",{"cpu":1}],["online-status",null],["say","</script>\u2028"]]);)");
  ASSERT_EQ(about.evals.size(), 1u);
  EXPECT_EQ(about.evals[0].find("online-status"), std::string::npos) << "emit_to reaches only its window";
  EXPECT_EQ(heard, std::vector<std::string>{R"({"cpu":1})"});
}

TEST(Schemes, AnsweredExactlyOnceAnd500WhenDropped) {
  Builder b;
  b.register_async_uri_scheme("ipo", [](App&, SchemeRequest req, SchemeResponder res) {
    // Returning drops the responder unanswered, which the waiting side sees as a 500.
    if (req.uri.ends_with("/drop")) return;  // never answers
    // The answer comes from another thread, possibly after the handler has returned, so request
    // and responder are captured by value. The second respond has no effect: the caller gets 201,
    // not 418.
    std::thread([req, res] {
      res.respond({.status = 201, .mime = "application/json", .body = req.method + " " + req.uri});
      res.respond({.status = 418});
    }).detach();
  });
  Context ctx;
  // Serves the built-in "app" scheme, which needs no registration and is not listed by schemes().
  ctx.serve_asset = [](const SchemeRequest& r) { return SchemeResponse{.mime = "text/html", .body = "asset " + r.uri}; };
  auto [app, backend] = build(std::move(b), std::move(ctx));
  EXPECT_EQ(backend->schemes(), std::vector<std::string>{"ipo"});

  auto late = backend->request("ipo", {.uri = "ipo://x/a", .method = "POST"});
  EXPECT_EQ(late.status, 201);
  EXPECT_EQ(late.body, "POST ipo://x/a");
  EXPECT_EQ(backend->request("ipo", {.uri = "ipo://x/drop"}).status, 500);
  EXPECT_EQ(backend->request("app", {.uri = "app://localhost/"}).body, "asset app://localhost/");
  EXPECT_EQ(backend->request("nope", {.uri = "nope://"}).status, 404);

  // Registering the reserved name is not refused on the spot; the build fails instead.
  Builder clash;
  clash.register_async_uri_scheme("app", [](App&, SchemeRequest, SchemeResponder) {});
  EXPECT_FALSE(clash.build({}, std::make_unique<HeadlessBackend>())) << "the asset scheme is the framework's";
}

TEST(Directories, FollowXdgWithTheIdentifier) {
  test::AppDirs dirs;
  Context ctx;
  ctx.identifier = "id.quendral.kovra";
  auto [app, backend] = build(Builder{}, std::move(ctx));
  EXPECT_EQ(app.dirs().app_data, dirs.root() / "data" / "id.quendral.kovra");
  // Logs go inside the data directory, while config and cache have roots of their own.
  EXPECT_EQ(app.dirs().app_log, dirs.root() / "data" / "id.quendral.kovra" / "logs");
  EXPECT_EQ(app.dirs().app_config, dirs.root() / "config" / "id.quendral.kovra");
  EXPECT_EQ(app.dirs().app_cache, dirs.root() / "cache" / "id.quendral.kovra");
}

}  // namespace
}  // namespace kovraplus::framework
