// Real windows and web views under Xvfb: content served from the context, init scripts, the shared
// web context, asynchronous scheme answers, event delivery, window attributes and the frameless
// window's native move and resize.
#include <gtest/gtest.h>
#include <signal.h>
#include <linux/kcmp.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "framework/app.h"
#include "framework/app_inner.h"
#include "framework/gtk/gtk_backend.h"
#include "framework/gtk/gtk_window.h"
#include "framework/event_plugin.h"
#include "support/descriptors.h"
#include "support/http_server.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/main_loop.h"
#include "support/page_script.h"
#include "support/xvfb_environment.h"

// X11 last: its macros (None, Status, Bool) must not meet the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace kovraplus::framework {
namespace {

using namespace std::chrono_literals;
using gtk::GtkWindowImpl;

[[maybe_unused]] auto* const xvfb_environment =
    ::testing::AddGlobalTestEnvironment(new kovraplus::test::XvfbEnvironment);

using kovraplus::test::pump_until;
using kovraplus::test::js;
using kovraplus::test::wait_js;
using kovraplus::test::eval_js;
using kovraplus::test::open_descriptors;

void pump_for(std::chrono::milliseconds duration) {
  auto deadline = std::chrono::steady_clock::now() + duration;
  pump_until([&] { return std::chrono::steady_clock::now() >= deadline; }, duration + 1s);
}

const char* const INDEX_HTML = R"(<!doctype html><html><head><title>page</title>
<script>
  window.sawInitFirst = window.__initMarker === true;
  window.bc = new BroadcastChannel('kovraplus');
  window.heard = [];
  window.bc.onmessage = function (e) { window.heard.push(e.data); };
</script></head>
<body><input id="field"><iframe id="frame" src="/frame.html"></iframe>
<script>window.pageReady = true;</script></body></html>)";

// Same origin as the top document, so it can write into its parent.
const char* const FRAME_HTML = R"(<!doctype html><html><body><script>
  parent.frameSawInit = (window.__initMarker === true);
  parent.frameHasEvents = (window.__KOVRAPLUS__ !== undefined);
  parent.frameReady = true;
</script></body></html>)";

const char* const INIT_SCRIPT = "window.__initMarker = true;";

class GtkWindowTest : public ::testing::Test {
 protected:
  void build(Builder builder = {}) {
    builder.on_window_event(
        [this](Window& w, const WindowEvent& e) { window_events.emplace_back(w.label(), e.kind); });
    Context context;
    context.package = {"Kovra Plus Test", "1.12.0", "kovraplus"};
    context.identifier = "kovraplus-gtk-test";
    context.serve_asset = [this](const SchemeRequest& request) -> SchemeResponse {
      asset_requests.push_back(request);
      if (on_asset) on_asset(request);
      std::string path = request.uri.substr(std::string(ASSET_ORIGIN).size());
      if (auto q = path.find('?'); q != std::string::npos) path.resize(q);
      auto it = assets.find(path);
      if (it == assets.end()) return {.status = 404, .body = "not found"};
      return {.status = 200, .mime = "text/html", .body = it->second};
    };
    auto app = builder.build(std::move(context), make_gtk_backend());
    ASSERT_TRUE(app) << app.error().message;
    app_.emplace(*app);
  }

  GtkWindowImpl& open(WindowConfig config) {
    if (config.init_scripts.empty()) config.init_scripts = {INIT_SCRIPT};
    auto window = app_->create_window(config);
    EXPECT_TRUE(window) << (window ? "" : window.error().message);
    if (!window) throw std::runtime_error("no window");
    return dynamic_cast<GtkWindowImpl&>(**window);
  }

  GtkWindowImpl& open_loaded(WindowConfig config) {
    auto& window = open(std::move(config));
    EXPECT_EQ(wait_js(window, "window.pageReady === true && window.frameReady === true", "true"), "true");
    return window;
  }

  // A window opened on a page of another origin, and one navigated there from ours.
  std::pair<GtkWindowImpl*, GtkWindowImpl*> open_outside_pages() {
    auto& outside = outside_.emplace();
    outside.route("/outside.html",
                  test::HttpServer::ok("<!doctype html><body><script>window.pageReady = true;</script></body>",
                                       "text/html"));
    auto& opened = open({.label = "opened", .url = outside.url("/outside.html")});
    EXPECT_EQ(wait_js(opened, "window.pageReady === true", "true"), "true");
    auto& navigated = open_loaded({.label = "navigated"});
    js(navigated, "location.href = " + json_string(outside.url("/outside.html")) + "; 1");
    EXPECT_EQ(wait_js(navigated, "location.protocol === 'http:' && window.pageReady === true", "true"), "true");
    return {&opened, &navigated};
  }

  void TearDown() override {
    for (auto& t : threads) t.join();
    if (app_) {
      for (auto& w : app_->windows()) w->destroy();
      app_.reset();
    }
    pump_for(50ms);
  }

  std::optional<test::HttpServer> outside_;
  test::AppDirs dirs;  // before the app: the web context writes under it until the app is gone
  std::map<std::string, std::string> assets{{"/index.html", INDEX_HTML}, {"/frame.html", FRAME_HTML}};
  std::vector<SchemeRequest> asset_requests;
  std::function<void(const SchemeRequest&)> on_asset;
  std::vector<std::pair<std::string, WindowEventKind>> window_events;
  std::vector<std::thread> threads;
  std::optional<App> app_;
};

// ---------------------------------------------------------------- content and scripts

TEST_F(GtkWindowTest, PageFromTheContextLoadsWithInitScriptsInTheTopFrameOnly) {
  build();
  auto& window = open_loaded({.label = "main", .url = "index.html", .title = "Kovra Plus Desktop v1.12.0"});

  EXPECT_EQ(window.url(), "app://localhost/index.html");
  EXPECT_EQ(js(window, "location.origin"), "\"app://localhost\"");
  EXPECT_EQ(js(window, "window.sawInitFirst"), "true")
      << "the init script runs before the page's scripts";
  EXPECT_EQ(js(window, "window.frameSawInit"), "false") << "no init script in frames";
  EXPECT_EQ(js(window, "window.frameHasEvents"), "false") << "no event script in frames";
  EXPECT_EQ(js(window, "typeof window.__KOVRAPLUS__.deliver"), "\"function\"");
  EXPECT_EQ(window.title(), "Kovra Plus Desktop v1.12.0");

  ASSERT_GE(asset_requests.size(), 2u);
  EXPECT_EQ(asset_requests[0].uri, "app://localhost/index.html");
  EXPECT_EQ(asset_requests[0].method, "GET");
  EXPECT_EQ(asset_requests[0].window_label, "main");
  EXPECT_EQ(asset_requests[1].uri, "app://localhost/frame.html");
}

TEST_F(GtkWindowTest, ContentPathsResolveUnderTheAssetOrigin) {
  struct Case {
    std::string url, expected;
  };
  for (const auto& c : std::vector<Case>{{"index.html", "app://localhost/index.html"},
                                         {"/index.html", "app://localhost/index.html"},
                                         {"//index.html", "app://localhost/index.html"},
                                         {"", "app://localhost/"},
                                         {"about:blank", "about:blank"},
                                         {"app://localhost/x?y=1", "app://localhost/x?y=1"},
                                         {"https://example.test/a", "https://example.test/a"},
                                         {"a:b/c", "a:b/c"},
                                         {"dir/a:b", "app://localhost/dir/a:b"}}) {
    EXPECT_EQ(gtk::resolve_content_url(c.url), c.expected) << c.url;
  }
}

TEST_F(GtkWindowTest, UserAgentIsReplacedEntirely) {
  build();
  const std::string agent = "Kovra Plus Desktop x86_64 windows kovraplus 1.12.0 Unknown";
  auto& window = open_loaded({.label = "main", .user_agent = agent});
  EXPECT_EQ(js(window, "navigator.userAgent"), "\"" + agent + "\"");
}

// ---------------------------------------------------------------- shared web context

TEST_F(GtkWindowTest, WindowsShareLocalStorageAndBroadcastChannel) {
  build();
  auto& first = open_loaded({.label = "main"});
  auto& second = open_loaded({.label = "sub-1"});

  EXPECT_EQ(js(first, "localStorage.setItem('session', 'abc'); 1"), "1");
  EXPECT_EQ(wait_js(second, "localStorage.getItem('session')", "\"abc\""), "\"abc\"");

  EXPECT_EQ(js(first, "window.bc.postMessage({n: 1}); 1"), "1");
  EXPECT_EQ(wait_js(second, "JSON.stringify(window.heard)", "\"[{\\\"n\\\":1}]\""), "\"[{\\\"n\\\":1}]\"");
  EXPECT_EQ(js(first, "window.heard.length"), "0") << "a channel does not hear itself";

  // The website data lives under the application's own directories.
  auto data = app_->dirs().app_data / "webview";
  EXPECT_TRUE(pump_until([&] { return std::filesystem::exists(data); }, 10s)) << data;
}

// The page's placements take an engine lock of all windows (navigator.locks), so that a form in one
// window cannot send while another window's order is on its way: the lock must be one across views.
TEST_F(GtkWindowTest, WindowsShareTheEnginesLocks) {
  build();
  auto& first = open_loaded({.label = "main"});
  auto& second = open_loaded({.label = "sub-1"});
  ASSERT_EQ(js(first, "typeof navigator.locks?.request"), "\"function\"");
  EXPECT_EQ(js(first, "navigator.locks.request('order', () => new Promise((r) => { window.release = r; window.held = true; })); 1"),
            "1");
  ASSERT_EQ(wait_js(first, "window.held === true", "true"), "true");
  EXPECT_EQ(js(second, "navigator.locks.request('order', {ifAvailable: true}, (l) => { window.got = l !== null; }); 1"), "1");
  EXPECT_EQ(wait_js(second, "window.got", "false"), "false") << "the other window took the lock the first holds";

  // Once released, the other window's waiting request has it.
  EXPECT_EQ(js(second, "window.got = undefined; navigator.locks.request('order', () => { window.got = true; }); 1"), "1");
  EXPECT_EQ(js(first, "window.release(); 1"), "1");
  EXPECT_EQ(wait_js(second, "window.got === true", "true"), "true") << "the lock was not free once released";
}

// ---------------------------------------------------------------- custom schemes

TEST_F(GtkWindowTest, AsyncSchemeAnswersFromAnotherThreadReachThePage) {
  std::mutex mutex;
  std::vector<SchemeRequest> seen;
  Builder builder;
  builder.register_async_uri_scheme("ipo", [&](App&, SchemeRequest request, SchemeResponder responder) {
    {
      std::lock_guard lock(mutex);
      seen.push_back(request);
    }
    const Headers cors{{"Access-Control-Allow-Origin", "*"},
                       {"Access-Control-Allow-Headers", "x-req"},
                       {"Access-Control-Allow-Methods", "POST"},
                       {"Access-Control-Expose-Headers", "x-answer, x-split"}};
    if (request.method == "OPTIONS") {
      responder.respond({.status = 204, .headers = cors});
      return;
    }
    if (request.uri == "ipo://localhost/page") {
      responder.respond(
          {.status = 200, .mime = "text/html", .body = "<script>window.pageReady = true</script>"});
      return;
    }
    bool drop = request.uri.ends_with("/drop");
    // Answered late, from a thread of its own; the dropping case lets the last copy go unanswered.
    threads.emplace_back([responder = std::move(responder), drop, cors, body = request.body]() mutable {
      std::this_thread::sleep_for(300ms);
      if (drop) return;
      auto headers = cors;
      headers.emplace_back("X-Answer", "late");
      headers.emplace_back("X-Bad\r\nInjected", "1");  // refused, not sent
      headers.emplace_back("X-Split", "a\r\nSet-Cookie: b");
      responder.respond({.status = 201,
                         .mime = "application/json",
                         .headers = headers,
                         .body = "{\"echo\":\"" + body + "\"}"});
    });
  });
  build(std::move(builder));
  auto& window = open_loaded({.label = "main"});

  // From our own origin: a cross-origin POST with a body and a header of its own.
  EXPECT_EQ(js(window, R"(
    fetch('ipo://localhost/order?id=7', {method: 'POST', body: 'abc', headers: {'X-Req': '1'}})
      .then(r => r.text().then(t => { window.answer = [r.status, r.headers.get('x-answer'), r.headers.get('x-split'), t]; }))
      .catch(e => { window.answer = String(e); });
    1)"),
            "1");
  const std::string late = R"("[201,\"late\",null,\"{\\\"echo\\\":\\\"abc\\\"}\"]")";
  EXPECT_EQ(wait_js(window, "JSON.stringify(window.answer)", late), late);

  // A page of the custom scheme itself; there the unanswered request is seen as the core's 500.
  auto& ipo = open({.label = "ipo", .url = "ipo://localhost/page"});
  ASSERT_EQ(wait_js(ipo, "window.pageReady === true", "true"), "true");
  EXPECT_EQ(js(ipo, R"(
    fetch('/drop').then(r => r.text().then(t => { window.dropped = [r.status, t]; }))
      .catch(e => { window.dropped = String(e); });
    1)"),
            "1");
  const std::string dropped = R"("[500,\"no response\"]")";
  EXPECT_EQ(wait_js(ipo, "JSON.stringify(window.dropped)", dropped), dropped);

  std::lock_guard lock(mutex);
  auto post = std::find_if(seen.begin(), seen.end(), [](auto& r) { return r.method == "POST"; });
  ASSERT_NE(post, seen.end());
  EXPECT_EQ(post->uri, "ipo://localhost/order?id=7");
  EXPECT_EQ(post->body, "abc");
  EXPECT_EQ(post->window_label, "main");
  auto header = std::find_if(post->headers.begin(), post->headers.end(),
                             [](auto& h) { return g_ascii_strcasecmp(h.first.c_str(), "X-Req") == 0; });
  ASSERT_NE(header, post->headers.end());
  EXPECT_EQ(header->second, "1");
  auto drop = std::find_if(seen.begin(), seen.end(), [](auto& r) { return r.uri == "ipo://localhost/drop"; });
  ASSERT_NE(drop, seen.end());
  EXPECT_EQ(drop->window_label, "ipo");
}

TEST_F(GtkWindowTest, SchemesOfTheWebEngineAreRefused) {
  Builder builder;
  builder.register_async_uri_scheme("https", [](App&, SchemeRequest, SchemeResponder) {});
  Context context;
  context.identifier = "kovraplus-gtk-test";
  auto app = builder.build(std::move(context), make_gtk_backend());
  ASSERT_FALSE(app);
  EXPECT_EQ(app.error().message, "URI scheme `https` belongs to the web engine");
}

// ---------------------------------------------------------------- events

TEST_F(GtkWindowTest, EmittedEventsReachThePageInOrder) {
  build();
  auto& main = open_loaded({.label = "main"});
  auto& other = open_loaded({.label = "sub-1"});
  const char* listen =
      "window.got = []; window.__KOVRAPLUS__.listen('tick', e => window.got.push(e.payload)); 1";
  ASSERT_EQ(js(main, listen), "1");
  ASSERT_EQ(js(other, listen), "1");

  constexpr int N = 300;
  App app = *app_;
  std::thread emitter([app]() mutable {
    for (int i = 0; i < N; ++i) {
      if (i == N / 2) app.emit_to("sub-1", "tick", "\"only sub-1\"");
      app.emit("tick", std::to_string(i));
    }
    app.emit("tick", R"("quote \" newline \n line-sep )"
                     "\xE2\x80\xA8"
                     R"( end")");
  });
  emitter.join();

  std::string expected = "[";
  for (int i = 0; i < N; ++i) expected += std::to_string(i) + ",";
  expected += R"("quote \" newline \n line-sep \u2028 end"])";
  EXPECT_EQ(wait_js(main, "window.got.length", std::to_string(N + 1)), std::to_string(N + 1));
  EXPECT_EQ(js(main, "JSON.stringify(window.got) === JSON.stringify(" + expected + ")"), "true")
      << js(main, "JSON.stringify(window.got.slice(-3))");
  EXPECT_EQ(wait_js(other, "window.got.length", std::to_string(N + 2)), std::to_string(N + 2));
  EXPECT_EQ(js(other, "window.got[" + std::to_string(N / 2) + "]"), "\"only sub-1\"");
}

// A feed's events go to the page a frame at a time, not one script each, still in order; and an
// answer given after some events reaches the page after them, though their frame had not come yet.
TEST_F(GtkWindowTest, AFeedsEventsReachThePageAFrameAtATimeAndBeforeALaterAnswer) {
  constexpr int N = 60;
  std::thread feed;
  Builder builder;
  builder.invoke_handler([&feed](Invocation&& invocation) {
    if (invocation.command != "feed") return false;
    feed = std::thread([app = invocation.app, resolver = std::move(invocation.resolver)]() mutable {
      for (int i = 0; i < N; ++i) {
        if (i > 0) std::this_thread::sleep_for(2ms);
        app.emit("tick", std::to_string(i));
      }
      // At once: the last events' frame is still to come.
      resolver.resolve("null");
    });
    return true;
  });
  build(std::move(builder));
  auto& main = open_loaded({.label = "main"});
  ASSERT_EQ(js(main,
               "window.got = []; window.batches = 0; var deliver = window.__KOVRAPLUS__.deliver;"
               "window.__KOVRAPLUS__.deliver = function (b) { window.batches++; deliver(b); };"
               "window.__KOVRAPLUS__.listen('tick', e => window.got.push(e.payload)); 1"),
            "1");

  std::string expected = "[";
  for (int i = 0; i < N; ++i) expected += (i ? "," : "") + std::to_string(i);
  expected += "]";
  const std::string seen = test::settle(main, "__KOVRAPLUS__.invoke('feed').then(() => JSON.stringify(window.got))");
  if (feed.joinable()) feed.join();
  EXPECT_EQ(seen, R"({"ok":true,"value":")" + expected + R"("})");
  // One script a message would be N; a slower machine only makes the batches bigger.
  EXPECT_LE(std::stoi(js(main, "window.batches")), N / 2);
}

// Broadcasts carry tokens: a window showing another origin's page, opened there or navigated there
// from our own, hears none of them, even when that page sets up a receiver where ours would be.
TEST_F(GtkWindowTest, PagesOfAnotherOriginHearNoEvents) {
  build();
  auto& own = open_loaded({.label = "main"});
  auto [opened, navigated] = open_outside_pages();

  const char* listen =
      "window.got = []; ['tick', 'update_user_tokens_in_db'].forEach(n =>"
      " window.__KOVRAPLUS__.listen(n, e => window.got.push(e.payload.user_access_token || e.payload))); 1";
  const char* imitate =
      "window.got = []; window.__KOVRAPLUS__ = {deliver: batch => batch.forEach(e =>"
      " window.got.push(e[1].user_access_token || e[1]))}; 1";
  ASSERT_EQ(js(own, listen), "1");
  for (GtkWindowImpl* w : {opened, navigated}) ASSERT_EQ(js(*w, imitate), "1") << w->label();

  app_->emit("update_user_tokens_in_db", R"({"user_access_token":"secret"})");
  app_->emit_to("opened", "tick", "1");
  app_->emit_to("navigated", "tick", "2");
  pump_for(100ms);
  app_->emit("tick", "3");
  // Our own page heard the last batch, so the outside windows' scripts of both batches have run.
  EXPECT_EQ(wait_js(own, "window.got.join()", R"("secret,3")"), R"("secret,3")");
  pump_for(200ms);
  EXPECT_EQ(js(*opened, "window.got.join()"), R"("")");
  EXPECT_EQ(js(*navigated, "window.got.join()"), R"("")");
}

// The page scripts carry the machine's details (host name, kernel, architecture among them) and the
// page's hooks: a page of another origin, opened there or navigated there, gets none of them.
TEST_F(GtkWindowTest, PageScriptsRunInPagesOfOurOwnOriginOnly) {
  build();
  ASSERT_TRUE(app_->plugin(Plugin{
      .name = "details", .page_scripts = {"window.__KOVRAPLUS__.os = {hostname: 'host-1', arch: 'x86_64'};"}}));
  auto& own = open_loaded({.label = "main"});
  auto [opened, navigated] = open_outside_pages();

  const char* seen =
      "JSON.stringify([typeof window.__KOVRAPLUS__, window.__KOVRAPLUS__ && window.__KOVRAPLUS__.os,"
      " window.__initMarker === true])";
  struct Case {
    GtkWindowImpl* window;
    std::string expected;
  };
  for (const auto& c : std::vector<Case>{
           {&own, R"("[\"object\",{\"hostname\":\"host-1\",\"arch\":\"x86_64\"},true]")"},
           {opened, R"("[\"undefined\",null,false]")"},
           {navigated, R"("[\"undefined\",null,false]")"}}) {
    EXPECT_EQ(js(*c.window, seen), c.expected) << c.window->label();
  }
}

// WebKit makes its storage files with the umask's modes; the folders keep them from other users.
TEST_F(GtkWindowTest, TheWebViewsStorageFoldersAreTheUsersAlone) {
  build();
  auto& window = open_loaded({.label = "main"});
  ASSERT_EQ(js(window, "localStorage.setItem('k', 'v'); 1"), "1");
  for (const auto& folder : {app_->dirs().app_data, app_->dirs().app_data / "webview",
                             app_->dirs().app_cache / "webview"}) {
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
  }
}

// ---------------------------------------------------------------- window attributes

::Display* xdisplay() {
  return GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
}
::Window xid(GtkWindowImpl& w) {
  return GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(w.native_window())));
}

// One field of the window's Motif hints, when the window sets it: flag bit 1 marks the functions
// field (index 1), flag bit 2 the decorations field (index 2).
std::optional<long> motif_field(GtkWindowImpl& w, int index) {
  Atom atom = XInternAtom(xdisplay(), "_MOTIF_WM_HINTS", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::optional<long> out;
  if (XGetWindowProperty(xdisplay(), xid(w), atom, 0, 5, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) == Success &&
      data && format == 32 && count > static_cast<unsigned long>(index)) {
    auto* hints = reinterpret_cast<long*>(data);
    if (hints[0] & (1L << (index - 1))) out = hints[index];
  }
  if (data) XFree(data);
  return out;
}
std::optional<long> motif_decorations(GtkWindowImpl& w) { return motif_field(w, 2); }
std::optional<long> motif_functions(GtkWindowImpl& w) { return motif_field(w, 1); }

bool mapped_with_geometry(GtkWindowImpl& w) {
  return w.native_window() && gtk_widget_get_mapped(GTK_WIDGET(w.native_window()));
}

std::pair<int, int> origin(GtkWindowImpl& w) {
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(w.native_window())), &x, &y);
  return {x, y};
}

TEST_F(GtkWindowTest, FramelessWindowHasNoDecorationsAndKeepsItsMinimumSize) {
  build();
  auto& frameless = open_loaded({.label = "main",
                                 .min_inner_size = LogicalSize{940, 690},
                                 .decorations = false,
                                 .centered = true,
                                 .clipboard = true});
  auto& framed = open_loaded({.label = "about", .inner_size = LogicalSize{400, 300}});
  ASSERT_TRUE(pump_until([&] { return mapped_with_geometry(frameless) && mapped_with_geometry(framed); }));

  EXPECT_FALSE(gtk_window_get_decorated(frameless.native_window()));
  EXPECT_EQ(motif_decorations(frameless), 0L) << "the X window asks for no decorations";
  EXPECT_TRUE(gtk_window_get_decorated(framed.native_window()));
  EXPECT_NE(motif_decorations(framed), 0L);

  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(xdisplay(), xid(frameless), &hints, &supplied));
  EXPECT_TRUE(hints.flags & PMinSize);
  EXPECT_EQ(hints.min_width, 940);
  EXPECT_EQ(hints.min_height, 690);

  // Without a size of its own it opens at its minimum, centred on the 1280x1024 screen.
  EXPECT_TRUE(pump_until(
      [&] {
        return frameless.inner_size() == LogicalSize{940, 690};
      },
      5s))
      << frameless.inner_size().width << "x" << frameless.inner_size().height;
  EXPECT_TRUE(pump_until(
      [&] {
        return origin(frameless) == std::pair{(1280 - 940) / 2, (1024 - 690) / 2};
      },
      5s))
      << origin(frameless).first << "," << origin(frameless).second;

  // Asked to shrink below the minimum, it stays at the minimum.
  frameless.set_inner_size({300, 200});
  pump_for(300ms);
  EXPECT_EQ(frameless.inner_size(), (LogicalSize{940, 690}));
  EXPECT_EQ(js(frameless, "[innerWidth, innerHeight].join('x')"), "\"940x690\"");

  framed.set_inner_size({500, 350});
  EXPECT_TRUE(pump_until([&] { return framed.inner_size() == LogicalSize{500, 350}; }, 5s));

  auto saw = [&](const char* label, WindowEventKind kind) {
    return std::find(window_events.begin(), window_events.end(),
                     std::pair<std::string, WindowEventKind>{label, kind}) != window_events.end();
  };
  EXPECT_TRUE(saw("about", WindowEventKind::Resized));
  EXPECT_TRUE(saw("main", WindowEventKind::Moved));
  EXPECT_TRUE(saw("main", WindowEventKind::Focused)) << "a focused window takes the focus when it opens";

  // center() on a window that is already shown.
  gtk_window_move(frameless.native_window(), 0, 0);
  ASSERT_TRUE(pump_until([&] { return origin(frameless) == std::pair{0, 0}; }, 5s));
  frameless.center();
  EXPECT_TRUE(pump_until(
      [&] {
        return origin(frameless) == std::pair{(1280 - 940) / 2, (1024 - 690) / 2};
      },
      5s))
      << origin(frameless).first << "," << origin(frameless).second;
}

bool has_net_wm_state(GtkWindowImpl& w, const char* state) {
  Atom property = XInternAtom(xdisplay(), "_NET_WM_STATE", False);
  Atom wanted = XInternAtom(xdisplay(), state, False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(xdisplay(), xid(w), property, 0, 32, False, XA_ATOM, &type, &format, &count, &after,
                         &data) == Success &&
      data && format == 32) {
    auto* atoms = reinterpret_cast<Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == wanted;
  }
  if (data) XFree(data);
  return found;
}

TEST_F(GtkWindowTest, AlwaysOnTopAndWithoutMinimizeOrMaximize) {
  build();
  auto& about = open_loaded({.label = "about",
                             .inner_size = LogicalSize{460, 300},
                             .centered = true,
                             .always_on_top = true,
                             .minimizable = false,
                             .maximizable = false});
  auto& plain = open_loaded({.label = "main"});
  auto& no_maximize = open_loaded({.label = "sub-1", .maximizable = false});
  ASSERT_TRUE(pump_until([&] {
    return mapped_with_geometry(about) && mapped_with_geometry(plain) && mapped_with_geometry(no_maximize);
  }));

  // MWM_FUNC_ALL (1) with exceptions: minimize (8) and maximize (16).
  EXPECT_EQ(motif_functions(about), 1L | 8L | 16L);
  EXPECT_EQ(motif_functions(no_maximize), 1L | 16L);
  EXPECT_EQ(motif_functions(plain), std::nullopt) << "every action stays offered";
  EXPECT_NE(motif_decorations(about), 0L) << "the title bar stays";

  EXPECT_TRUE(has_net_wm_state(about, "_NET_WM_STATE_ABOVE"));
  EXPECT_FALSE(has_net_wm_state(plain, "_NET_WM_STATE_ABOVE"));
  EXPECT_FALSE(has_net_wm_state(no_maximize, "_NET_WM_STATE_ABOVE"));

  // A focused window gives its web view the keyboard focus.
  EXPECT_EQ(gtk_window_get_focus(plain.native_window()), GTK_WIDGET(plain.web_view()));
}

TEST_F(GtkWindowTest, OnlyAFramelessResizableWindowGetsResizeEdges) {
  build();
  struct Case {
    const char* label;
    bool decorations, resizable, edges;
  };
  for (const auto& c : std::vector<Case>{
           {"framed", true, true, false}, {"fixed", false, false, false}, {"frameless", false, true, true}}) {
    auto& window = open({.label = c.label, .decorations = c.decorations, .resizable = c.resizable});
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(window.native_window()));
    EXPECT_EQ(GTK_IS_OVERLAY(child), c.edges) << c.label;
    EXPECT_EQ(gtk_window_get_resizable(window.native_window()), c.resizable) << c.label;
  }
}

TEST_F(GtkWindowTest, HiddenWindowLoadsAndShowsLater) {
  build();
  auto& window = open_loaded({.label = "main", .visible = false});
  pump_for(200ms);
  EXPECT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(window.native_window())));
  window.show();
  EXPECT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window.native_window())); }, 5s));
  window.hide();
  EXPECT_TRUE(pump_until([&] { return !gtk_widget_get_mapped(GTK_WIDGET(window.native_window())); }, 5s));
}

TEST_F(GtkWindowTest, ReloadRunsThePageAndItsInitScriptsAgain) {
  build();
  auto& window = open_loaded({.label = "main"});
  ASSERT_EQ(js(window, "window.marker = 1; window.__initMarker = 'changed'; 1"), "1");
  window.reload();
  EXPECT_EQ(wait_js(window, "window.marker === undefined && window.pageReady === true && window.sawInitFirst",
                    "true"),
            "true");
}

// A document the window navigated away from is not kept for going back: a sign-out loads the
// sign-in anew, and each kept signed-in document held its memory.
TEST_F(GtkWindowTest, ADocumentLeftBehindIsNotKeptForGoingBack) {
  assets["/plain.html"] = "<!doctype html><html><body><script>window.pageReady = true;</script></body></html>";
  assets["/next.html"] = "<!doctype html><html><body><script>window.nextReady = true;</script></body></html>";
  build();
  auto& window = open({.label = "main", .url = "plain.html"});
  ASSERT_EQ(wait_js(window, "window.pageReady === true", "true"), "true");
  ASSERT_EQ(js(window, "window.marker = 1; location.assign('next.html'); 1"), "1");
  ASSERT_EQ(wait_js(window, "window.nextReady === true", "true"), "true");
  ASSERT_EQ(js(window, "history.back(); 1"), "1");
  ASSERT_EQ(wait_js(window, "window.pageReady === true", "true"), "true");
  EXPECT_EQ(js(window, "String(window.marker)"), "\"undefined\"")
      << "the earlier document came back from a cache with its state";
}

// A page that listened for close requests is gone once its window loads a new document, so a
// close after a reload no longer waits for it.
TEST_F(GtkWindowTest, ANewDocumentForgetsThePagesCloseListener) {
  build();
  open_loaded({.label = "main"});  // stays, so the application does not end with the other window
  auto& window = open_loaded({.label = "sub-1"});
  app_->inner().close_listeners["sub-1"] = 1;
  window.close();
  pump_for(100ms);
  ASSERT_NE(app_->get_window("sub-1"), nullptr) << "the listening page decides";

  ASSERT_EQ(js(window, "window.marker = 1; 1"), "1");
  window.reload();
  ASSERT_EQ(wait_js(window, "window.marker === undefined && window.pageReady === true", "true"), "true");
  EXPECT_FALSE(app_->inner().close_listeners.contains("sub-1"));
  window.close();
  EXPECT_TRUE(pump_until([&] { return app_->get_window("sub-1") == nullptr; }, 5s));
}

// The helpers WebKit runs whose names start with `prefix`, which are children of ours:
// "WebKitWebProces" for the pages' web processes, "WebKit" for every helper.
std::vector<pid_t> helper_processes(std::string_view prefix = "WebKitWebProces") {
  std::vector<pid_t> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    if (!std::getline(stat, text)) continue;
    auto open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == ::getpid() && text.substr(open + 1, close - open - 1).starts_with(prefix))
      out.push_back(static_cast<pid_t>(std::stol(text.substr(0, open))));
  }
  return out;
}

void listen_for_close(GtkWindowImpl& window) {
  js(window, "window.closeListened = false; __KOVRAPLUS__.invoke('plugin:event|listen', {event: " +
                 json_string(CLOSE_REQUESTED_EVENT) + "}).then(() => { window.closeListened = true; }); 1");
  ASSERT_EQ(wait_js(window, "window.closeListened", "true"), "true");
}

// A page whose web process ends is loaded again, and a window never waits for a page that is dead
// or does not answer: a close it held goes through.
TEST_F(GtkWindowTest, AnEndedPageIsLoadedAgainAndACloseNeverWaitsForADeadOrHungPage) {
  test::LogCapture::install({"kovraplus::framework"});
  test::LogCapture log("kovraplus::framework");
  build();
  open_loaded({.label = "keep"});  // so that the application does not end with the others
  auto& window = open_loaded({.label = "main"});
  auto ended = [&] {
    int n = 0;
    for (const auto& line : log.lines()) n += line.find("the page of window `main` has ended") != std::string::npos;
    return n;
  };
  auto kill_pages = [] {
    auto pids = helper_processes();
    for (pid_t pid : pids) ::kill(pid, SIGKILL);
    return pids.size();
  };

  // Ended: the page comes back with its scripts, and its calls are answered.
  ASSERT_EQ(js(window, "window.marker = 1; 1"), "1");
  ASSERT_GT(kill_pages(), 0u);
  ASSERT_TRUE(pump_until([&] { return ended() == 1; }, 20s));
  EXPECT_EQ(wait_js(window, "window.marker === undefined && window.pageReady === true && window.sawInitFirst",
                    "true"),
            "true");
  EXPECT_EQ(test::settle(window, "__KOVRAPLUS__.invoke('ping_page')"),
            R"({"ok":false,"error":"Command ping_page not found"})");
  EXPECT_TRUE(log.has("the page of window `main` has ended (crashed); loading it again"))
      << (log.lines().empty() ? "" : log.lines().back());

  // Dead: the close its page held is dropped with it.
  listen_for_close(window);
  ASSERT_GT(kill_pages(), 0u);
  ASSERT_TRUE(pump_until([&] { return ended() == 2; }, 20s));
  window.close();
  EXPECT_TRUE(pump_until([&] { return app_->get_window("main") == nullptr; }, 10s))
      << "the window waits for its dead page";

  // Live: the page that holds the close decides, however long it takes.
  auto& hung = open_loaded({.label = "sub-1"});
  listen_for_close(hung);
  hung.close();
  pump_for(gtk::PAGE_ANSWER_TIMEOUT + 1s);
  ASSERT_NE(app_->get_window("sub-1"), nullptr) << "a live page that holds the close decides";

  // Hung: the page no longer answers anything, and the close goes through.
  hung.eval("while (true) {}");
  hung.close();
  EXPECT_TRUE(pump_until([&] { return app_->get_window("sub-1") == nullptr; }, gtk::PAGE_ANSWER_TIMEOUT + 10s))
      << "the window waits for its hung page";
}

// The descriptors above standard error that `helper` inherited from us: the same open file at the
// same number, not just the same path (a helper opens /dev/urandom of its own too), nor one handed
// over on purpose (shared memory comes under another number). As "fd -> target" lines.
std::string descriptors_inherited_by(pid_t helper) {
  std::string inherited;
  const auto folder = std::filesystem::path("/proc") / std::to_string(helper) / "fd";
  for (int fd : open_descriptors(false)) {
    long same = ::syscall(SYS_kcmp, ::getpid(), helper, KCMP_FILE, fd, fd);
    if (same < 0 && errno != EBADF) ADD_FAILURE() << "kcmp: " << std::strerror(errno);
    if (same != 0) continue;
    std::error_code ec;
    inherited += std::to_string(fd) + " -> " + std::filesystem::read_symlink(folder / std::to_string(fd), ec).string() + "\n";
  }
  return inherited;
}

// WebKit starts its helpers with every descriptor of ours that is not close-on-exec, and its
// JavaScript engine opens /dev/urandom without it: the helpers, those started later included
// (a second window's, one that replaces an ended page), hold none of ours.
TEST_F(GtkWindowTest, TheWebViewsHelpersHoldNoDescriptorOfOurs) {
  // As a library would leave one.
  const int library_fd = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(library_fd, 0);
  build();
  open_loaded({.label = "main"});
  auto& later = open_loaded({.label = "later"});
  ASSERT_EQ(js(later, "window.marker = 1; 1"), "1");
  auto before = helper_processes();
  for (pid_t pid : before) ::kill(pid, SIGKILL);
  ASSERT_EQ(wait_js(later, "window.marker === undefined && window.pageReady === true", "true"), "true");

  const auto helpers = helper_processes("WebKit");
  ASSERT_GE(helpers.size(), 2u) << "a network process and a web process at least";
  for (pid_t helper : helpers) {
    std::ifstream comm("/proc/" + std::to_string(helper) + "/comm");
    std::string name;
    std::getline(comm, name);
    EXPECT_EQ(descriptors_inherited_by(helper), "") << name << " " << helper;
  }
  ::close(library_fd);
}

TEST_F(GtkWindowTest, ScriptsReachTheClipboardOnlyWhenAllowed) {
  build();
  for (bool allowed : {true, false}) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, "before", -1);
    std::string label = allowed ? "allowed" : "refused";
    auto& window = open_loaded({.label = label, .clipboard = allowed});
    // A script evaluated through the view counts as a user gesture; the page's own code after a
    // network answer does not, and only that is gated by the setting.
    ASSERT_EQ(js(window,
                       "fetch('/frame.html').then(() => { const f = document.getElementById('field'); "
                       "f.value = 'ORDER-7'; f.focus(); f.select(); "
                       "window.copied = document.execCommand('copy'); }); 1"),
              "1");
    EXPECT_EQ(wait_js(window, "window.copied", allowed ? "true" : "false"), allowed ? "true" : "false")
        << label;
    pump_for(100ms);
    gchar* text = gtk_clipboard_wait_for_text(clipboard);
    EXPECT_STREQ(text, allowed ? "ORDER-7" : "before") << label;
    g_free(text);
  }
}

TEST_F(GtkWindowTest, TitleCanBeChangedAndAGoneWindowRefusesIt) {
  build();
  auto& window = open({.label = "main", .title = "first"});
  EXPECT_EQ(window.title(), "first");
  ASSERT_TRUE(window.set_title("Kovra Plus Desktop v1.12.0"));
  EXPECT_EQ(window.title(), "Kovra Plus Desktop v1.12.0");
  auto keep = app_->get_window("main");
  window.destroy();
  EXPECT_EQ(app_->get_window("main"), nullptr);
  EXPECT_FALSE(keep->set_title("late"));
  keep->eval("1");  // no-ops once gone
  keep->start_dragging();
  EXPECT_EQ(keep->url(), "");
}

TEST_F(GtkWindowTest, NoNativeContextMenuOpens) {
  build();
  auto& window = open_loaded({.label = "main", .decorations = false});
  ASSERT_TRUE(pump_until([&] { return mapped_with_geometry(window); }));
  bool menu = false;
  gulong id = g_signal_connect_after(window.web_view(), "context-menu",
                                     G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                                    WebKitHitTestResult*, gpointer data) -> gboolean {
                                       *static_cast<bool*>(data) = true;
                                       return FALSE;
                                     }),
                                     &menu);
  // A real right click on the input field.
  auto [x, y] = origin(window);
  EXPECT_EQ(
      js(window, "window.menus = 0; document.addEventListener('contextmenu', () => window.menus++); 1"),
      "1");
  auto field = js(window,
                        "(r => [Math.round(r.left + 5), Math.round(r.top + 5)].join(','))"
                        "(document.getElementById('field').getBoundingClientRect())");
  int fx = 0, fy = 0;
  ASSERT_EQ(std::sscanf(field.c_str(), "\"%d,%d\"", &fx, &fy), 2) << field;
  XTestFakeMotionEvent(xdisplay(), -1, x + fx, y + fy, 0);
  XTestFakeButtonEvent(xdisplay(), 3, True, 0);
  XTestFakeButtonEvent(xdisplay(), 3, False, 0);
  XFlush(xdisplay());
  EXPECT_EQ(wait_js(window, "window.menus", "1"), "1") << "the page sees the right click";
  pump_for(200ms);
  EXPECT_FALSE(menu) << "the native menu was stopped before any later handler";
  g_signal_handler_disconnect(window.web_view(), id);
}

// ---------------------------------------------------------------- native move and resize

// XSync, not XFlush: the server has made the event before the pump starts, so a loaded machine
// cannot leave a press or a release for after the step that depends on it.
void pointer_to(int x, int y) {
  XTestFakeMotionEvent(xdisplay(), -1, x, y, 0);
  XSync(xdisplay(), False);
  pump_for(30ms);
}
void button(bool down) {
  XTestFakeButtonEvent(xdisplay(), 1, down ? True : False, 0);
  XSync(xdisplay(), False);
  pump_for(60ms);
}
// Moves the pointer in steps, as a hand would, pumping in between.
void drag_pointer(int x0, int y0, int x1, int y1, int steps = 10) {
  for (int i = 1; i <= steps; ++i) pointer_to(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
}

TEST_F(GtkWindowTest, FramelessWindowResizesFromItsEdgesAndMovesWhenThePageAsks) {
  build();
  auto& window = open_loaded(
      {.label = "main", .inner_size = LogicalSize{600, 400}, .decorations = false, .centered = true});
  ASSERT_TRUE(pump_until([&] { return mapped_with_geometry(window) && origin(window).first > 0; }));
  pump_for(200ms);
  auto [x, y] = origin(window);

  // The grab strips cover only the edges: the east strip's own window is RESIZE_BORDER wide.
  GtkWidget* overlay = gtk_bin_get_child(GTK_BIN(window.native_window()));
  ASSERT_TRUE(GTK_IS_OVERLAY(overlay));
  GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
  int narrow = 0;
  for (GList* c = children; c; c = c->next) {
    auto* child = GTK_WIDGET(c->data);
    if (child == GTK_WIDGET(window.web_view())) continue;
    GdkWindow* strip = gtk_widget_get_window(child);
    EXPECT_NE(strip, gtk_widget_get_window(overlay)) << "a cursor set on the strip would cover the page";
    if (gdk_window_get_width(strip) == gtk::RESIZE_BORDER) ++narrow;
  }
  g_list_free(children);
  EXPECT_EQ(narrow, 2) << "west and east strips";

  // East edge: press on the strip and pull 150 px to the right.
  int ex = x + 600 - 2, ey = y + 200;
  pointer_to(ex, ey);
  button(true);
  drag_pointer(ex, ey, ex + 150, ey);
  button(false);
  EXPECT_TRUE(pump_until([&] { return window.inner_size().width >= 740; }, 5s)) << window.inner_size().width;
  EXPECT_EQ(window.inner_size().height, 400);

  // South-west corner: pull down and to the left; the origin follows the west side.
  auto [x1, y1] = origin(window);
  int w1 = static_cast<int>(window.inner_size().width);
  int cx = x1 + 2, cy = y1 + 400 - 2;
  pointer_to(cx, cy);
  button(true);
  drag_pointer(cx, cy, cx - 50, cy + 60);
  button(false);
  EXPECT_TRUE(pump_until([&] { return window.inner_size().height >= 455; }, 5s))
      << window.inner_size().height;
  EXPECT_GE(window.inner_size().width, w1 + 45);
  EXPECT_LE(origin(window).first, x1 - 45);

  // A press in the page that asks to drag the window: it follows the pointer until the release.
  auto [x2, y2] = origin(window);
  int px = x2 + 300, py = y2 + 200;
  pointer_to(px, py);
  button(true);
  window.start_dragging();
  drag_pointer(px, py, px + 80, py + 50);
  button(false);
  EXPECT_TRUE(pump_until(
      [&] {
        return origin(window) == std::pair{x2 + 80, y2 + 50};
      },
      5s))
      << origin(window).first - x2 << "," << origin(window).second - y2;

  // Asked only after the release, the window stays where it is.
  auto [x3, y3] = origin(window);
  pointer_to(x3 + 300, y3 + 200);
  button(true);
  button(false);
  window.start_dragging();
  drag_pointer(x3 + 300, y3 + 200, x3 + 400, y3 + 300);
  pump_for(200ms);
  EXPECT_EQ(origin(window), (std::pair{x3, y3}));

  auto count = [&](WindowEventKind kind) {
    return std::count(window_events.begin(), window_events.end(),
                      std::pair<std::string, WindowEventKind>{"main", kind});
  };
  EXPECT_GE(count(WindowEventKind::Resized), 3) << "opening and the two edge drags";
  EXPECT_GE(count(WindowEventKind::Moved), 3);
}

// ---------------------------------------------------------------- drag and drop

TEST_F(GtkWindowTest, AFileDraggedOntoTheViewReachesThePageAsDragEvents) {
  build();
  test::TempDir dir;
  auto file = dir.path() / "statement.csv";
  std::ofstream(file) << "a,b\n";
  auto& window = open_loaded(
      {.label = "main", .inner_size = LogicalSize{500, 400}, .decorations = false, .drag_drop = false});
  ASSERT_EQ(js(window, R"(
    window.dnd = [];
    document.addEventListener('dragenter', e => { e.preventDefault(); if (!dnd.includes('enter')) dnd.push('enter'); });
    document.addEventListener('dragover', e => { e.preventDefault(); if (!dnd.includes('over')) dnd.push('over'); });
    document.addEventListener('drop', e => { e.preventDefault(); dnd.push('drop'); });
    1)"),
            "1");

  // A drag source window beside it, offering the file as a URI list, as a file manager would.
  GtkWidget* source = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(source), 120, 120);
  gtk_window_move(GTK_WINDOW(source), 0, 0);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(source), box);
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_source_add_uri_targets(box);
  std::string uri = "file://" + file.string();
  g_signal_connect(
      box, "drag-data-get",
      G_CALLBACK((+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer uri) {
        const gchar* uris[] = {static_cast<const std::string*>(uri)->c_str(), nullptr};
        gtk_selection_data_set_uris(data, const_cast<gchar**>(uris));
      })),
      &uri);
  gtk_widget_show_all(source);
  gtk_window_move(window.native_window(), 400, 300);
  ASSERT_TRUE(pump_until([&] {
    return gtk_widget_get_mapped(source) && mapped_with_geometry(window) &&
           origin(window) == std::pair{400, 300};
  }));
  pump_for(200ms);

  pointer_to(60, 60);
  button(true);
  drag_pointer(60, 60, 650, 500, 30);
  pump_for(300ms);
  drag_pointer(650, 500, 655, 505, 2);
  button(false);
  EXPECT_EQ(wait_js(window, "dnd.join(' ')", "\"enter over drop\""), "\"enter over drop\"");
  EXPECT_EQ(window.url(), "app://localhost/index.html") << "the drop did not navigate away";
  gtk_widget_destroy(source);
}

// ---------------------------------------------------------------- the loop

TEST_F(GtkWindowTest, RunCallsSetupInsideTheLoopAndEndsWhenTheLastWindowCloses) {
  Builder builder;
  std::vector<std::string> order;
  builder.setup([&](App& app) -> Result<> {
    order.push_back(gtk_main_level() > 0 ? "setup in loop" : "setup outside loop");
    auto window = app.create_window({.label = "main", .url = "index.html", .init_scripts = {INIT_SCRIPT}});
    if (!window) return fail("error while creating window");
    return {};
  });
  assets["/index.html"] = std::string(INDEX_HTML) + "<script>fetch('/loaded')</script>";
  assets["/loaded"] = "ok";
  // Once the page is up, the window is closed the way a window manager closes it.
  on_asset = [this](const SchemeRequest& request) {
    if (!request.uri.ends_with("/loaded")) return;
    auto window = app_->get_window("main");
    app_->post_to_main([window] { gtk_window_close(dynamic_cast<GtkWindowImpl&>(*window).native_window()); });
  };
  build(std::move(builder));
  int code = run(*app_, [&](App&, const RunEvent& e) {
    order.push_back(e.kind == RunEventKind::Ready           ? "ready"
                    : e.kind == RunEventKind::ExitRequested ? "exit requested"
                                                            : "exit");
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(order, (std::vector<std::string>{"setup in loop", "ready", "exit requested", "exit"}));
  std::vector<WindowEventKind> closing;
  for (auto& [label, kind] : window_events) {
    if (kind == WindowEventKind::CloseRequested || kind == WindowEventKind::Destroyed)
      closing.push_back(kind);
  }
  EXPECT_EQ(closing,
            (std::vector<WindowEventKind>{WindowEventKind::CloseRequested, WindowEventKind::Destroyed}));
  EXPECT_TRUE(app_->windows().empty());
}

TEST_F(GtkWindowTest, WorkPostedFromOtherThreadsRunsOnTheMainThreadInOrder) {
  build();
  const auto main_thread = std::this_thread::get_id();
  std::vector<int> ran;
  std::atomic<bool> off_main{false};
  constexpr int PER_THREAD = 500;
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < PER_THREAD; ++i) {
        int v = t * PER_THREAD + i;
        app_->post_to_main([&, v] {
          if (std::this_thread::get_id() != main_thread) off_main = true;
          ran.push_back(v);
        });
      }
    });
  }
  for (auto& p : posters) p.join();
  ASSERT_TRUE(pump_until([&] { return ran.size() == 4 * PER_THREAD; }, 10s)) << ran.size();
  EXPECT_FALSE(off_main);
  // Each thread's posts keep their order.
  std::vector<int> last(4, -1);
  for (int v : ran) {
    int t = v / PER_THREAD;
    EXPECT_GT(v, last[t]);
    last[t] = v;
  }
}

}  // namespace
}  // namespace kovraplus::framework
