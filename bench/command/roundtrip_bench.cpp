// The page's invoke round trip (page -> core -> page) in a real WebKitGTK window under Xvfb, against
// an empty script-message round trip in the same window. The page times batches of sequential
// calls (its clock is too coarse for single calls); the medians of the per-call times are printed
// with their ratio to the empty round trip.
//
//   bench_invoke_roundtrip [batches=40] [calls per batch=100]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "command/dispatcher.h"
#include "command/row.h"
#include "framework/app.h"
#include "framework/gtk/gtk_backend.h"
#include "framework/gtk/gtk_window.h"
#include "framework/invocation.h"
#include "json/json.h"
#include "runtime/runtime.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace kovraplus::command {
namespace {

// A script in the page awaits one call after another and sends its timings back over the same echo
// channel that it measures. run() sets up the display, the app and the echo handler, reloads the
// page, waits until it is ready and only then starts the script. From there the GTK loop does the
// work: dispatch answers the invokes, while on_echo answers the empty messages and stores the
// final timings in result. pump_until runs that loop until result is filled, after which run()
// prints the medians.
bool is_dev() {
  return false;
}
void pin_time_remaining(std::int32_t) {}
// The code goes through json::encode so that it arrives quoted and escaped: A1 gives
// {"clientCode":"A1","cashBalance":1250.5}. Nothing is awaited, so the measured cost is that of
// the call path and this small encoding.
asio::awaitable<Answer> get_account_cash_position(std::string clientCode) {
  co_return Answer::value_json(R"({"clientCode":)" + json::encode(clientCode) + R"(,"cashBalance":1250.5})");
}

constexpr auto TABLE = table({
    SYNC("is_dev", is_dev),
    SYNC("pin_time_remaining", pin_time_remaining, Arg<std::int32_t>{"value"}),
    ASYNC("get_account_cash_position", get_account_cash_position, Arg<std::string>{"clientCode"}),
});
constexpr CommandSet COMMANDS = TABLE.set();

const char* const PAGE = "<!doctype html><html><body><script>window.pageReady = true;</script></body></html>";

// A function expression without its call: run() appends the arguments, for example (40,100). 200
// untimed rounds over all kinds come first. Each batch then times every kind in turn, which
// spreads a change in machine load over all of them. A batch of 100 calls that takes 30 ms gives
// 30 * 1000 / 100 = 300 us per call. The first kind becomes the baseline in run(), which also
// looks two kinds up by name, so order and names must stay in step with it.
const char* const BENCH_SCRIPT = R"JS((async function (batches, per) {
  var k = window.__KOVRAPLUS__, echo = window.webkit.messageHandlers.echo;
  var kinds = {
    "empty script message": function () { return echo.postMessage(""); },
    "empty script message, answered a loop turn later": function () { return echo.postMessage("later"); },
    "empty script message, answered via a runtime worker": function () { return echo.postMessage("worker"); },
    "invoke is_dev (sync, no arguments)": function () { return k.invoke("is_dev"); },
    "invoke pin_time_remaining (sync, one argument)": function () { return k.invoke("pin_time_remaining", {value: 180}); },
    "invoke get_account_cash_position (async)": function () { return k.invoke("get_account_cash_position", {clientCode: "A1"}); }
  };
  var names = Object.keys(kinds), per_kind = {};
  names.forEach(function (n) { per_kind[n] = []; });
  for (var w = 0; w < 200; w++) for (var n of names) await kinds[n]();
  for (var b = 0; b < batches; b++) {
    for (var n of names) {
      var f = kinds[n], t0 = performance.now();
      for (var i = 0; i < per; i++) await f();
      per_kind[n].push((performance.now() - t0) * 1000 / per);
    }
  }
  echo.postMessage("done:" + JSON.stringify(per_kind));
}))JS";

// Runs the loop as the program's gtk_main does, blocking in its poll, so work posted from other
// threads wakes it at once; a periodic tick bounds every wait.
bool pump_until(const std::function<bool()>& done, std::chrono::seconds timeout) {
  guint tick = g_timeout_add(
      50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  auto deadline = std::chrono::steady_clock::now() + timeout;
  bool ok = true;
  // done is tested before the deadline, so a condition that already holds succeeds even when the
  // time is up.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ok = false;
      break;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  // Each call removes only its own tick, so the nested call in run()'s readiness check leaves the
  // outer one running.
  g_source_remove(tick);
  return ok;
}

// Set by on_echo and polled by run(), both on the GTK loop's thread, so it needs no lock.
std::optional<std::string> result;

void reply_empty(JSCContext* context, WebKitScriptMessageReply* reply) {
  JSCValue* empty = jsc_value_new_string(context, "");
  webkit_script_message_reply_return_value(reply, empty);
  g_object_unref(empty);
}

gboolean on_echo(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  bool later = false, worker = false;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    std::string_view s(text);
    if (s.starts_with("done:")) result = std::string(s.substr(5));
    later = s == "later";
    worker = s == "worker";
    // s is a view into text, so whatever is needed from it must be taken before this.
    g_free(text);
  }
  if (!later && !worker) {
    reply_empty(jsc_value_get_context(value), reply);
    return TRUE;
  }
  // As an asynchronous command's answer comes: from the main queue, in a later loop turn.
  struct Held {
    JSCContext* context;
    WebKitScriptMessageReply* reply;
  };
  // The two references keep the context and the reply alive after this handler returns. The idle
  // callback releases both and deletes the struct.
  auto* held = new Held{JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))),
                        webkit_script_message_reply_ref(reply)};
  // g_idle_add_full may be called from any thread, so this serves both the loop's thread and a
  // runtime worker, while the reply itself is sent on the main loop. The default priority, higher
  // than the usual idle one, keeps the answer from waiting behind other sources. The callback must
  // return G_SOURCE_REMOVE, since h is gone after its first run.
  auto answer = [](Held* h) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* h = static_cast<Held*>(data);
          reply_empty(h->context, h->reply);
          webkit_script_message_reply_unref(h->reply);
          g_object_unref(h->context);
          delete h;
          return G_SOURCE_REMOVE;
        },
        h, nullptr);
  };
  if (later) {
    answer(held);
  } else {
    // The two thread hand-offs of an asynchronous command, with nothing else.
    runtime::spawn([](Held* h, auto answer) -> asio::awaitable<void> {
      // h and answer are parameters, not captures: a coroutine copies its parameters into its
      // frame, while captures stay in the lambda object, which may be destroyed before the body
      // runs.
      answer(h);
      co_return;
    }(held, answer));
  }
  return TRUE;
}

// Takes a copy because it sorts. An even count averages the middle two, so 1, 2, 4, 8 gives 3; an
// empty list gives 0.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int run(int batches, int per) {
  // Declared before the app so that it is destroyed after it and the display outlasts the window.
  kovraplus::test::Xvfb xvfb;
  if (auto r = xvfb.start(); !r) {
    std::fprintf(stderr, "no display: %s\n", r.error().message.c_str());
    return 1;
  }
  ::setenv("NO_AT_BRIDGE", "1", 1);
  kovraplus::test::AppDirs dirs;

  framework::Builder builder;
  builder.invoke_handler([](framework::Invocation&& i) { return dispatch(COMMANDS, std::move(i)); });
  framework::Context context;
  context.package = {"Kovra Plus Bench", "1.12.0", "kovraplus"};
  context.identifier = "kovraplus-invoke-bench";
  context.serve_asset = [](const framework::SchemeRequest&) {
    return framework::SchemeResponse{.status = 200, .mime = "text/html", .body = PAGE};
  };
  auto app = builder.build(std::move(context), framework::make_gtk_backend());
  if (!app) {
    std::fprintf(stderr, "%s\n", app.error().message.c_str());
    return 1;
  }
  auto created = app->create_window({.label = "main", .url = "index.html"});
  if (!created) return 1;
  // The concrete type is needed for web_view(). A cast to a reference throws std::bad_cast if the
  // window is of another type.
  auto& window = dynamic_cast<framework::gtk::GtkWindowImpl&>(**created);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(window.web_view());
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "echo", nullptr);
  // The detail after the double colon must equal the name registered above, or on_echo is not
  // called.
  g_signal_connect(content, "script-message-with-reply-received::echo", G_CALLBACK(on_echo), nullptr);
  window.reload();  // the page sees the new handler from its next load

  bool ready = false;
  pump_until(
      [&] {
        // The answer may come after this attempt gave up waiting: it must not outlive its slot.
        auto r = std::make_shared<std::optional<std::string>>();
        window.eval_with_result("window.pageReady === true && !!window.__KOVRAPLUS__.invoke",
                                [r](Result<std::string> v) { *r = v ? *v : "false"; });
        pump_until([&] { return r->has_value(); }, std::chrono::seconds(5));
        // A failed evaluation stores "false", and an attempt that times out leaves *r empty, which
        // also differs from "true". Either way the outer loop tries again until its 30 seconds are
        // over.
        return ready = (*r == "true");
      },
      std::chrono::seconds(30));
  if (!ready) {
    std::fprintf(stderr, "the page did not load\n");
    return 1;
  }
  window.eval(std::string(BENCH_SCRIPT) + "(" + std::to_string(batches) + "," + std::to_string(per) + ");");
  // The limit covers the whole script: with the defaults, 1,200 warm-up calls and 24,000 timed
  // ones.
  if (!pump_until([] { return result.has_value(); }, std::chrono::seconds(600))) {
    std::fprintf(stderr, "the page did not finish\n");
    return 1;
  }
  auto parsed = json::parse(*result);
  if (!parsed || !parsed->is_object()) return 1;

  std::printf("round trip page -> core -> page, %d batches of %d sequential calls, median per call:\n",
              batches, per);
  std::map<std::string, double> medians;
  double baseline = 0;
  for (const auto& kind : parsed->get_object()) {
    std::vector<double> times;
    for (const auto& t : kind.value().get_array()) times.push_back(t.to_number<double>());
    double m = median(times);
    // Zero means not set yet, so the first kind listed, the plain empty message, becomes the
    // baseline. With a baseline of 200 us, a median of 300 us prints as 1.50x.
    if (baseline == 0) baseline = m;
    medians[std::string(kind.key())] = m;
    std::printf("  %-52s %8.1f us   %5.2fx\n", std::string(kind.key()).c_str(), m, m / baseline);
  }
  // operator[] yields 0 for a name that is not in the map, and the check below then skips the
  // ratio instead of dividing by zero.
  double hops = medians["empty script message, answered via a runtime worker"];
  if (hops > 0) {
    std::printf("asynchronous invoke against the empty message with the same thread hand-offs: %.2fx\n",
                medians["invoke get_account_cash_position (async)"] / hops);
  }
  for (auto& w : app->windows()) w->destroy();
  pump_until([] { return false; }, std::chrono::seconds(0));
  return 0;
}

}  // namespace
}  // namespace kovraplus::command

int main(int argc, char** argv) {
  int batches = argc > 1 ? std::atoi(argv[1]) : 40;
  int per = argc > 2 ? std::atoi(argv[2]) : 100;
  // atoi gives 0 for text that is not a number. Raising both values to at least 1 keeps the script
  // from dividing by zero calls.
  return kovraplus::command::run(std::max(batches, 1), std::max(per, 1));
}
