// The page's invoke in real WebKitGTK web views under Xvfb: values and error values reach the page
// unchanged, unknown names are refused, bytes travel, calls overlap; and no frame, nor a page of
// another origin, gets command access or the bridge's secret.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <regex>
#include <thread>

#include "app/commands/table.h"
#include "command/dispatcher.h"
#include "command/test_commands.h"
#include "framework/app.h"
#include "framework/gtk/gtk_backend.h"
#include "framework/gtk/gtk_window.h"
#include "framework/invocation.h"
#include "json/json.h"
#include "store/session_cache.h"
#include "support/http_server.h"
#include "support/main_loop.h"
#include "support/page_script.h"
#include "support/temp_dir.h"
#include "support/xvfb_environment.h"

namespace kovraplus::command {
namespace {

using namespace std::chrono_literals;
using framework::gtk::GtkWindowImpl;

// The initialiser of a namespace-scope variable runs before main, which gives the registration a
// place to happen before any test starts. googletest takes ownership of the environment.
[[maybe_unused]] auto* const xvfb_environment =
    ::testing::AddGlobalTestEnvironment(new kovraplus::test::XvfbEnvironment);

using kovraplus::test::pump_until;
using kovraplus::test::js;
using kovraplus::test::wait_js;
using kovraplus::test::settle;

// The message listener stands in the head, ahead of the frames, so no report can arrive before it.
// The three frames are one of the same origin, one of another scheme, and a data: document, whose
// text SetUp puts in place of FRAME.
const char* const INDEX_HTML = R"(<!doctype html><html><head><title>page</title><script>
  window.reports = {};
  window.addEventListener('message', function (e) { if (e.data && e.data.from) window.reports[e.data.from] = e.data; });
</script></head><body>
<iframe src="/frame.html"></iframe>
<iframe src="other://frames/frame.html"></iframe>
<iframe src="data:text/html,FRAME"></iframe>
<script>window.pageReady = true;</script></body></html>)";

// Each frame tries the handler directly: without a secret, and with a guessed one. It reports to
// the top page with postMessage, which works across origins.
const char* const FRAME_SCRIPT = R"(<script>(async function () {
  var from = location.protocol === 'data:' ? 'data' : location.protocol === 'other:' ? 'other' : 'same';
  var out = {from: from};
  out.ownInvoke = typeof (window.__KOVRAPLUS__ && window.__KOVRAPLUS__.invoke);
  var handlers = window.webkit && window.webkit.messageHandlers;
  var h = handlers && handlers.kovraplus;
  out.hasHandler = !!h;
  try { out.parentInvoke = typeof parent.__KOVRAPLUS__.invoke; } catch (e) { out.parentInvoke = 'blocked'; }
  // The secret must not be findable from here: not in a global, not in a function's text.
  out.secretSeen = [];
  try {
    var hex = /[0-9a-f]{64}/;
    var names = Object.getOwnPropertyNames(parent);
    for (var i = 0; i < names.length; i++) {
      try {
        var v = parent[names[i]];
        if (typeof v === 'string' && hex.test(v)) out.secretSeen.push(names[i]);
      } catch (e) {}
    }
    var k = parent.__KOVRAPLUS__;
    Object.getOwnPropertyNames(k).forEach(function (n) {
      var v = k[n];
      if ((typeof v === 'string' || typeof v === 'function') && hex.test(String(v))) out.secretSeen.push('__KOVRAPLUS__.' + n);
    });
  } catch (e) {}
  out.answers = [];
  if (h) {
    var body = 'j["get_account_cash_position",{"clientCode":"from-frame"}]';
    var tries = [body, '0'.repeat(64) + body, 'x'];
    for (var t = 0; t < tries.length; t++) {
      try { out.answers.push('resolved:' + await h.postMessage(tries[t])); }
      catch (e) { out.answers.push('rejected:' + e.message); }
    }
  }
  parent.postMessage(out, '*');
})();</script>)";

// Builds a fresh app for each test, with pages served from two in-memory maps: assets under the
// app's own origin and other_assets under the "other" scheme. Tests open windows on these pages
// and judge the bridge from both ends, by what the page's script sees and by the calls that the
// test commands recorded.
class CommandBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    // The record of calls is shared by all tests in the process; taking it empties it, so a test
    // finds only its own calls.
    command::test::calls().take();
    std::string frame = std::string("<!doctype html><html><body>") + FRAME_SCRIPT + "</body></html>";
    std::string data_frame;
    for (char c : frame) {  // the data: frame's document, percent-encoded
      // Everything but letters and digits is encoded, since a bare quote would end the src
      // attribute that this text is placed in: "<" becomes %3C. The cast is needed because
      // std::isalnum must not be given a negative value.
      if (std::isalnum(static_cast<unsigned char>(c))) {
        data_frame += c;
      } else {
        // Room for the percent sign, two hex digits and the closing NUL.
        char buf[4];
        std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
        data_frame += buf;
      }
    }
    std::string index = INDEX_HTML;
    // The search respects case, so the lower-case "iframe" tags before it do not match and the
    // placeholder is the first hit.
    index.replace(index.find("FRAME"), 5, data_frame);
    assets = {{"/index.html", index}, {"/frame.html", frame}};
    other_assets = {
        {"/frame.html", frame},
        {"/page.html", "<!doctype html><html><body><script>window.pageReady = true;</script></body></html>"}};

    framework::Builder builder;
    // The second table is tried only when the first returns false for the name, and false from
    // both is what the page sees as "not found". Moving the invocation twice works only as long as
    // dispatch leaves it whole when it returns false.
    builder.invoke_handler([](framework::Invocation&& invocation) {
      // The test rows borrow real names with test bodies, so they go first.
      return dispatch(command::test::test_commands(), std::move(invocation)) ||
             dispatch(program_commands(), std::move(invocation));
    });
    builder.manage(std::make_shared<command::test::NatsState>());
    builder.register_async_uri_scheme("other", [this](framework::App&, framework::SchemeRequest request,
                                                      framework::SchemeResponder responder) {
      std::string path = request.uri.substr(std::string("other://frames").size());
      auto it = other_assets.find(path);
      responder.respond(
          it == other_assets.end()
              ? framework::SchemeResponse{.status = 404, .body = "not found"}
              : framework::SchemeResponse{.status = 200, .mime = "text/html", .body = it->second});
    });
    framework::Context context;
    context.package = {"Kovra Plus Test", "1.12.0", "kovraplus"};
    context.identifier = "kovraplus-bridge-test";
    context.serve_asset = [this](const framework::SchemeRequest& request) -> framework::SchemeResponse {
      std::string path = request.uri.substr(framework::ASSET_ORIGIN.size());
      // Looked up at each request and not copied at build time, so a test can add a page after
      // SetUp, as the one with /host.html does.
      auto it = assets.find(path);
      if (it == assets.end()) return {.status = 404, .body = "not found"};
      return {.status = 200, .mime = "text/html", .body = it->second};
    };
    auto app = builder.build(std::move(context), framework::make_gtk_backend());
    // On failure app_ stays empty, which is why TearDown tests it before use.
    ASSERT_TRUE(app) << app.error().message;
    app_.emplace(*app);
  }

  void TearDown() override {
    if (app_) {
      for (auto& w : app_->windows()) w->destroy();
      app_.reset();
    }
    // The condition never holds, so this runs the main loop for the full 50 ms and lets work left
    // over from the destroyed windows finish inside this test.
    pump_until([] { return false; }, 50ms);
  }

  // Returns once the ready expression gives true in the page. The reference is good only until the
  // window is destroyed. Failure to create it throws, because an ASSERT cannot be used in a
  // function that returns a value.
  GtkWindowImpl& open(const std::string& label, const std::string& url, const std::string& ready) {
    auto window = app_->create_window({.label = label, .url = url});
    if (!window) throw std::runtime_error(window.error().message);
    auto& w = dynamic_cast<GtkWindowImpl&>(**window);
    EXPECT_EQ(wait_js(w, ready, "true"), "true");
    return w;
  }

  kovraplus::test::AppDirs dirs;
  // The scheme handlers read these maps through this. They are declared before app_, so they are
  // destroyed after it.
  std::map<std::string, std::string> assets, other_assets;
  std::optional<framework::App> app_;
};

TEST_F(CommandBridge, PageInvokesCommandsAndGetsTheirValuesAndErrorValuesUnchanged) {
  auto& w = open("main", "index.html", "window.pageReady === true");
  using S = std::string;
  struct Case {
    std::string promise;
    std::string settled;
  };
  // Each result is compared as JSON text, so a change in type, key order or escaping shows up.
  // "Login " keeps its trailing space, hence the two spaces in its error: names are matched
  // exactly. The line separator U+2028 is spliced in from an ordinary literal, because a raw
  // string would keep the backslash and the letters.
  const std::vector<Case> cases{
      {"__KOVRAPLUS__.invoke('nope')", R"({"ok":false,"error":"Command nope not found"})"},
      {"__KOVRAPLUS__.invoke('Login ', {})", R"({"ok":false,"error":"Command Login  not found"})"},
      {"__KOVRAPLUS__.invoke('get_account_cash_position', {clientCode: 'A1'})",
       R"({"ok":true,"value":{"clientCode":"A1","cashBalance":1250.5}})"},
      {"__KOVRAPLUS__.invoke('get_account_cash_position', {clientCode: 'é€😀\"\\n\u2028'})",
       S(R"({"ok":true,"value":{"clientCode":"é€😀\"\n)") + "\u2028" + R"(","cashBalance":1250.5}})"},
      {"__KOVRAPLUS__.invoke('get_account_cash_position')",
       R"({"ok":false,"error":"invalid args `clientCode` for command `get_account_cash_position`: command get_account_cash_position missing required key clientCode"})"},
      {"__KOVRAPLUS__.invoke('get_order_list_stock_paging', {clientCode: 'A', page: 2})",
       R"({"ok":true,"value":2})"},
      {"__KOVRAPLUS__.invoke('pin_time_remaining', {value: 180, init: true})", R"({"ok":true,"value":null})"},
      {"__KOVRAPLUS__.invoke('get_cargo_pkg_name')", R"({"ok":true,"value":"kovraplus"})"},
      {"__KOVRAPLUS__.invoke('fetch_url_as_base64', {url: 'x'})",
       R"({"ok":false,"error":{"message":"Not Found","status":"404","body":"no such page"}})"},
      {"__KOVRAPLUS__.invoke('fetch_page_content', {url: 'x'})",
       R"({"ok":false,"error":"Failed to fetch the URL"})"},
      {"__KOVRAPLUS__.invoke('resize_image', {imageBytes: [1, 2, 255], targetWidth: 360})",
       R"({"ok":true,"value":[1,2,255,104]})"},
      {"__KOVRAPLUS__.invoke('emit_state_sync', {eventName: 'x', payload: {a: [1.5, null, 'b']}})",
       R"({"ok":true,"value":{"a":[1.5,null,"b"]}})"},
      // raw bytes: an ArrayBuffer or a typed array
      {"__KOVRAPLUS__.invoke('get_account_info', new Uint8Array([1, 2]))",
       R"({"ok":true,"value":{"name":"Ayu","accounts":["A1","A2"]}})"},
      {"__KOVRAPLUS__.invoke('get_account_cash_position', new Uint8Array([1]).buffer)",
       R"({"ok":false,"error":"invalid args `clientCode` for command `get_account_cash_position`: command get_account_cash_position expected a value for key clientCode but the IPC call used a bytes payload"})"},
      // overlapping calls of one asynchronous command, each answered with its own value
      {"Promise.all([__KOVRAPLUS__.invoke('wait_for_peer', {tag: 'a'}), "
       "__KOVRAPLUS__.invoke('wait_for_peer', {tag: 'b'})])",
       R"({"ok":true,"value":["a together","b together"]})"},
  };
  for (const auto& c : cases) {
    // The counter outlives a single case and a single test. The overlapping pair must start from
    // zero, or a count left over could pass for a peer that is not there.
    command::test::peers_running = 0;
    EXPECT_EQ(settle(w, c.promise), c.settled) << c.promise;
  }
  auto calls = command::test::calls().take();
  // The recorded line ends in the label of the window that made the call, so this also checks that
  // the caller's identity reaches the command.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "get_account_cash_position A1 main"), calls.end())
      << "the body saw the calling window";
}

TEST_F(CommandBridge, FramesAndOtherOriginsGetNoCommandAccess) {
  auto& w = open("main", "index.html", "window.pageReady === true");
  // Waits for all three frames, since a missing report would make the later reads fail for the
  // wrong reason. The names are sorted because the frames may finish in any order, and the
  // expected text has inner quotes because results come back as JSON.
  ASSERT_EQ(wait_js(w, "Object.keys(window.reports).sort().join()", "\"data,other,same\""),
            "\"data,other,same\"");
  for (const char* from : {"same", "other", "data"}) {
    SCOPED_TRACE(from);
    std::string r = std::string("window.reports.") + from;
    EXPECT_EQ(js(w, r + ".ownInvoke"), "\"undefined\"") << "no invoke in a frame";
    EXPECT_EQ(js(w, r + ".hasHandler"), "false") << "the handler is in the bridge's own world only";
    // The frame script makes its three attempts only if it finds a handler. The list is therefore
    // empty here, and if a handler ever appeared, it would show what each attempt was answered.
    EXPECT_EQ(js(w, "JSON.stringify(" + r + ".answers)"), "\"[]\"");
    EXPECT_EQ(js(w, "JSON.stringify(" + r + ".secretSeen)"), "\"[]\"");
  }
  // The frame writes "blocked" when reading from its parent throws. The browser does that across
  // origins, and a data: document has an origin of its own that matches no other.
  EXPECT_EQ(js(w, "window.reports.other.parentInvoke"), "\"blocked\"");
  EXPECT_EQ(js(w, "window.reports.data.parentInvoke"), "\"blocked\"");
  // A same-origin frame is our own content and shares the top page's realm: it can reach the
  // page's invoke through `parent`, as any script of the page can, but never the secret itself.
  EXPECT_EQ(js(w, "window.reports.same.parentInvoke"), "\"function\"");
  // Checks the same thing from the program's side: "from-frame" is the client code the frames put
  // in their calls, so it would stand in the record if one had reached a command.
  for (const auto& line : command::test::calls().take())
    EXPECT_EQ(line.find("from-frame"), std::string::npos) << line;

  // A top-level page of another origin gets no invoke and no handler.
  auto& other = open("other", "other://frames/page.html", "window.pageReady === true");
  EXPECT_EQ(js(other, "typeof (window.__KOVRAPLUS__ && window.__KOVRAPLUS__.invoke)"), "\"undefined\"");
  // Reads the same whether window.webkit is missing altogether or just lacks this handler.
  EXPECT_EQ(js(other, "typeof (window.webkit && window.webkit.messageHandlers.kovraplus)"), "\"undefined\"");
}

// A frame of another origin that has somehow got hold of the per-launch secret: it tries the
// handler itself, and a call sent into the top document as the page's bridge script sends its
// own. Neither reaches a command, while the top page's calls go on.
const char* const FOREIGN_FRAME = R"(<!doctype html><html><body><script>
  window.addEventListener('message', async function (e) {
    if (!e.data || !e.data.secret) return;
    var out = {from: 'foreign'};
    try {
      var call = window.webkit.messageHandlers.kovraplus.postMessage(e.data.secret + 'j["get_user_access_token",{}]');
      out.handler = await Promise.race([
        call.then(function (v) { return 'answered:' + v; }, function (e) { return 'refused:' + e.message; }),
        new Promise(function (resolve) { setTimeout(function () { resolve('silent'); }, 3000); })]);
    } catch (error) { out.handler = 'unreachable'; }
    try {
      top.document.dispatchEvent(new CustomEvent(CALL_EVENT,
          {detail: [777, e.data.secret + 'j["get_account_cash_position",{"clientCode":"from-foreign"}]']}));
      out.call = 'sent';
    } catch (error) { out.call = 'blocked'; }
    parent.postMessage(out, '*');
  });
  parent.postMessage({from: 'foreign-ready'}, '*');
</script></body></html>)";

TEST_F(CommandBridge, AForeignFrameHandedTheSecretStillGetsNoAnswer) {
  store::Session session;
  // Gives the command something real to return, so an answer that reached the frame would carry a
  // recognisable value.
  session.user_access_token = "user-token";
  app_->manage(std::make_shared<store::SessionCache>(session));
  // A page from this server has an http origin, which differs from the one the app's own pages are
  // served under.
  kovraplus::test::HttpServer outside;
  std::string frame = FOREIGN_FRAME;
  // json_string adds the quotes, so the placeholder becomes a JavaScript string literal. The 10 is
  // the length of CALL_EVENT.
  frame.replace(frame.find("CALL_EVENT"), 10, framework::json_string(framework::gtk::BRIDGE_CALL_EVENT));
  outside.route("/foreign.html", kovraplus::test::HttpServer::ok(frame, "text/html"));
  assets["/host.html"] =
      std::string(R"(<!doctype html><html><head><script>
  window.reports = {};
  window.addEventListener('message', function (e) { if (e.data && e.data.from) window.reports[e.data.from] = e.data; });
</script></head><body><iframe src=")") +
      outside.url("/foreign.html") + R"("></iframe><script>window.pageReady = true;</script></body></html>)";

  auto& w = open("main", "host.html", "window.pageReady === true");
  // The frame sends this message after it has added its listener. Posting the secret any earlier
  // could lose it, and the frame would then never report.
  ASSERT_EQ(wait_js(w, "window.reports['foreign-ready'] !== undefined", "true"), "true");
  std::smatch secret;
  // Kept in a named variable because the match results point into this string; they would be left
  // dangling if it were a temporary.
  const std::string scripts = w.bridge()->world_script();
  // The secret stands in the script as a quoted run of 64 hex digits. The group leaves the quotes
  // out, so secret[1] is the bare value.
  ASSERT_TRUE(std::regex_search(scripts, secret, std::regex("\"([0-9a-f]{64})\"")));
  js(w, "document.querySelector('iframe').contentWindow.postMessage({secret: " +
            framework::json_string(secret[1].str()) + "}, '*'); 1");
  // The page's own call is made while the frame may still be trying, to show that the two do not
  // disturb each other.
  EXPECT_EQ(settle(w, "__KOVRAPLUS__.invoke('get_user_access_token')"), R"({"ok":true,"value":"user-token"})");
  // The frame gives a silent handler three seconds before it reports, so the wait has to be well
  // above that.
  ASSERT_EQ(wait_js(w, "window.reports.foreign !== undefined", "true", 20s), "true");
  // "unreachable" means that merely getting at the handler threw. "answered", "refused" or
  // "silent" would each mean that the frame did find a handler to post to.
  EXPECT_EQ(js(w, "window.reports.foreign.handler"), "\"unreachable\"");
  // The event is never sent: reading top.document from another origin already throws.
  EXPECT_EQ(js(w, "window.reports.foreign.call"), "\"blocked\"");
  for (const auto& line : command::test::calls().take())
    EXPECT_EQ(line.find("from-foreign"), std::string::npos) << line;
  EXPECT_EQ(settle(w, "__KOVRAPLUS__.invoke('get_user_access_token')"), R"({"ok":true,"value":"user-token"})");
}

// Each new document of the page hands the bridge's world a port of its own.
TEST_F(CommandBridge, EveryNewDocumentOfThePageReachesTheBridge) {
  auto& w = open("main", "index.html", "window.pageReady === true");
  for (int load = 0; load < 3; ++load) {
    SCOPED_TRACE(load);
    EXPECT_EQ(settle(w, "__KOVRAPLUS__.invoke('is_dev')"), R"({"ok":true,"value":false})");
    // The marker tells the old document from the new one. Without it the wait after the reload
    // could succeed at once, because pageReady is still true in the page that is about to go.
    ASSERT_EQ(js(w, "window.marker = 1; 1"), "1");
    w.reload();
    ASSERT_EQ(wait_js(w, "window.marker === undefined && window.pageReady === true", "true"), "true");
  }
  // The loop calls before each reload, so the document made by the third reload is tested here,
  // the fourth in all.
  EXPECT_EQ(settle(w, "__KOVRAPLUS__.invoke('is_dev')"), R"({"ok":true,"value":false})");
}

// The program's own general commands, once they are registered.
TEST_F(CommandBridge, PageInvokesTheProgramsGeneralCommands) {
  // Asks the program's own table, because the dispatcher tries the test table first and a name
  // found there says nothing about the program's commands.
  if (!program_commands().find("get_cargo_pkg_name") || !program_commands().find("is_dev")) {
    GTEST_SKIP() << "the general commands are not registered yet";
  }
  auto& w = open("main", "index.html", "window.pageReady === true");
  EXPECT_EQ(settle(w, "__KOVRAPLUS__.invoke('get_cargo_pkg_name')"), R"({"ok":true,"value":"kovraplus"})");
  EXPECT_EQ(settle(w, "__KOVRAPLUS__.invoke('is_dev', {})"), R"({"ok":true,"value":false})");
}

TEST_F(CommandBridge, AnAnswerForAClosedWindowIsDroppedAndOthersGoOn) {
  auto& gone = open("main", "index.html", "window.pageReady === true");
  auto& here = open("sub-1", "index.html", "window.pageReady === true");
  command::test::peers_running = 0;
  // The closing 1 makes the script return at once. Waiting for the promise would block, since the
  // call cannot finish before a second one joins it.
  js(gone, "__KOVRAPLUS__.invoke('wait_for_peer', {tag: 'gone'}); 1");
  // The window may be closed only after its call is running. Closed earlier, the call might never
  // reach the command, and there would be no late answer to drop.
  ASSERT_TRUE(pump_until([] { return command::test::peers_running.load() == 1; }, 10s));
  app_->get_window("main")->destroy();
  // The second run meets the first; the first's answer then finds no page.
  EXPECT_EQ(settle(here, "__KOVRAPLUS__.invoke('wait_for_peer', {tag: 'here'})"),
            R"({"ok":true,"value":"here together"})");
  // Gives the late answer time to arrive at the closed window, so that any harm it does shows in
  // the next call.
  pump_until([] { return false; }, 200ms);
  EXPECT_EQ(settle(here, "__KOVRAPLUS__.invoke('is_dev')"), R"({"ok":true,"value":false})");
}

}  // namespace
}  // namespace kovraplus::command
