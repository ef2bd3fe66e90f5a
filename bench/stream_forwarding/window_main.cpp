// bench_stream_forwarding_window: the forwarding path of bench_stream_forwarding, ending in a real
// WebKitGTK window under Xvfb. A page served by the asset scheme listens to the forwarded event
// through window.__KOVRAPLUS__ as the page's core module does, and records per event its arrival
// time against the send time in the payload (both CLOCK_REALTIME; the page reads it as
// performance.timeOrigin + performance.now()). The main thread runs the GLib loop as gtk_main does.
// Prints events per second received in the page, deliveries (scripts) per second, the
// publish-to-page delay (p50, p99, max) overall, over the last tenth of the arrivals and by tenth
// (a backlog shows as a growing delay), the core's share of it (publish -> script handed to the web
// view), the CPU of each process and thread, and whether every published message arrived once and
// in order.
//
//   bench_stream_forwarding_window [messages per second=10000] [seconds=5]
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "forwarding_harness.h"
#include "framework/app.h"
#include "framework/app_inner.h"
#include "framework/gtk/gtk_backend.h"
#include "framework/gtk/gtk_window.h"
#include "json/json.h"
#include "runtime/main_thread.h"
#include "support/page_script.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace kovraplus::bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The page keeps its per-event work to what the measure needs: parse the stamp, store the delay,
// mark the sequence number. A delivery (one script of the core) is counted when its first event
// arrives and closed by a microtask, which runs once the script has finished.
const char* const PAGE = R"HTML(<!doctype html><html><body><script>
(function () {
  var k = window.__KOVRAPLUS__;
  var b = window.bench = { listening: false, count: 0, error: null };
  var expected = 0, delays = null, seen = null, distinct = 0, duplicates = 0, foreign = 0;
  var outOfOrder = 0, lastSeq = -1, first = 0, last = 0, batches = 0, inBatch = false;
  var size = 0, largest = 0;
  function now() { return (performance.timeOrigin + performance.now()) * 1000; }
  function endBatch() { inBatch = false; if (size > largest) largest = size; size = 0; }
  function onEvent(e) {
    var t = now(), p = e.payload;
    var bar = typeof p === "string" && p.charAt(0) === "T" ? p.indexOf("|", 1) : -1;
    var end = bar > 0 ? p.indexOf("|", bar + 1) : -1;
    if (end < 0) { foreign++; return; }
    var sent = +p.substring(1, bar), seq = +p.substring(bar + 1, end);
    if (b.count < expected) delays[b.count] = Math.round(t - sent);
    b.count++;
    if (seq >= 0 && seq < expected) {
      if (seen[seq]) duplicates++; else { seen[seq] = 1; distinct++; }
    } else {
      foreign++;
    }
    if (seq < lastSeq) outOfOrder++;
    lastSeq = seq;
    if (!first) first = t;
    last = t;
    size++;
    if (!inBatch) { inBatch = true; batches++; queueMicrotask(endBatch); }
  }
  b.start = function (n, event) {
    expected = n;
    delays = new Float64Array(n);
    seen = new Uint8Array(n);
    k.listen(event, onEvent);
    k.invoke("plugin:event|listen", { event: event }).then(
      function () { b.listening = true; }, function (e) { b.error = String(e); });
    return true;
  };
  b.result = function () {
    return { count: b.count, distinct: distinct, duplicates: duplicates, foreign: foreign,
             outOfOrder: outOfOrder, batches: batches, largestBatch: largest, first: first, last: last,
             delays: Array.from(delays.subarray(0, Math.min(b.count, expected))) };
  };
  // The smallest step of the page's clock, in microseconds, sampled for at most 20 ms.
  b.clockStep = function () {
    var a = performance.now(), end = a + 20, step = Infinity;
    for (var i = 0; i < 10000000; i++) {
      var c = performance.now();
      if (c > a) { step = Math.min(step, c - a); a = c; }
      if (c > end) break;
    }
    return step * 1000;
  };
  b.ready = !!(k && k.listen && k.invoke);
})();
</script></body></html>)HTML";

// Runs the loop as the program's gtk_main does, blocking in its poll so that posted work wakes it
// at once; a periodic tick bounds every wait.
bool run_loop_until(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  guint tick = g_timeout_add(
      50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  const auto deadline = Clock::now() + bound;
  bool ok = true;
  while (!done()) {
    if (Clock::now() >= deadline) {
      ok = false;
      break;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return ok;
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// The page clock's offset from CLOCK_REALTIME (page minus native, µs). The page's clock moves in
// coarse steps, so the offset is the mean over reads with a short round trip: that also takes out
// the mean rounding of the page's reads of arrival times.
struct ClockCheck {
  double offset_us = 0;
  double round_trip_us = 0;  // the median round trip of a read
};
std::optional<ClockCheck> check_clock(framework::gtk::GtkWindowImpl& window) {
  struct Read {
    double round_trip;
    double offset;
  };
  std::vector<Read> reads;
  for (int i = 0; i < 200; ++i) {
    const auto before = realtime_us();
    auto page = test::eval_js(window, "(performance.timeOrigin + performance.now()) * 1000");
    const auto after = realtime_us();
    if (!page) return std::nullopt;
    reads.push_back({static_cast<double>(after - before),
                     std::strtod(page->c_str(), nullptr) - static_cast<double>(before + after) / 2});
  }
  std::sort(reads.begin(), reads.end(),
            [](const Read& a, const Read& b) { return a.round_trip < b.round_trip; });
  const std::size_t half = reads.size() / 2;
  double sum = 0;
  for (std::size_t i = 0; i < half; ++i) sum += reads[i].offset;
  return ClockCheck{sum / static_cast<double>(half), reads[half].round_trip};
}

// CPU seconds used so far by this process and by each of its children (the web view's processes,
// the X server, nats-server) by name, from /proc.
struct CpuUse {
  double own = 0;
  std::map<std::string, double> threads;  // of this process, by name
  std::map<std::string, double> children;
};
struct ProcStat {
  std::string name;
  long parent = 0;
  double cpu_seconds = 0;
};
std::optional<ProcStat> proc_stat(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  // The name, in parentheses, may hold spaces; the fields after it are separated by one space.
  const auto open = line.find('(');
  const auto close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  std::vector<std::string> fields;
  std::string field;
  for (std::size_t i = close + 2; i <= line.size() && fields.size() < 20; ++i) {
    if (i == line.size() || line[i] == ' ') {
      fields.push_back(std::move(field));
      field.clear();
    } else {
      field += line[i];
    }
  }
  if (fields.size() < 14) return std::nullopt;
  const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
  return ProcStat{line.substr(open + 1, close - open - 1), std::atol(fields[1].c_str()),
                  (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / ticks};
}
CpuUse cpu_use() {
  CpuUse use;
  if (auto own = proc_stat("/proc/self/stat")) use.own = own->cpu_seconds;
  const long self = static_cast<long>(::getpid());
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    auto thread = proc_stat(entry.path().string() + "/stat");
    if (!thread) continue;
    // The other threads of ours (runtime workers, the publisher) carry the program's name too.
    const bool main = entry.path().filename().string() == std::to_string(self);
    use.threads[main ? "main thread" : thread->name] += thread->cpu_seconds;
  }
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const auto name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    auto child = proc_stat(entry.path().string() + "/stat");
    if (child && child->parent == self) use.children[child->name] += child->cpu_seconds;
  }
  return use;
}

double number(const boost::json::object& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->value().is_number() ? it->value().to_number<double>() : 0;
}

// Publishes `rate` messages per second for `seconds` into the page and prints what it measured.
// 0 when every message arrived once and in order, 2 when not, 1 when the run could not be made.
int measure(framework::App& app, framework::gtk::GtkWindowImpl& window, const test::NatsServer& server,
            std::size_t rate, std::size_t seconds) {
  if (test::wait_js(window, "window.bench && window.bench.ready === true", "true") != "true") {
    std::fprintf(stderr, "the page did not load\n");
    return 1;
  }
  if (auto started = start_forwarding(app); !started) {
    std::fprintf(stderr, "%s\n", started.error().message.c_str());
    return 1;
  }
  const std::size_t messages = rate * seconds;
  test::js(window,
           "bench.start(" + std::to_string(messages) + ", " + json::write(boost::json::value(EVENT)) + ")");
  if (test::wait_js(window, "bench.listening", "true") != "true") {
    std::fprintf(stderr, "the page could not listen: %s\n", test::js(window, "bench.error").c_str());
    return 1;
  }
  auto clock = check_clock(window);
  const double step = std::strtod(test::js(window, "bench.clockStep()").c_str(), nullptr);
  const std::string load_before = load_average();

  // Where the time goes: each batch the core hands to the web view is seen here, right after its
  // script was passed on, so publish -> hand-over is the core's share of the delay.
  std::vector<std::int64_t> handed_over;
  handed_over.reserve(messages);
  std::size_t flushes = 0;
  auto& taps = app.inner().event_taps;
  const auto tap = app.inner().next_event_tap++;
  taps.emplace(tap, [&](const std::vector<framework::App::Inner::PendingEvent>& batch) {
    const auto t = realtime_us();
    std::vector<std::int64_t> stamps;
    for (const auto& e : batch) {
      if (e.event == EVENT) stamps_in(e.payload, stamps);
    }
    for (auto stamp : stamps) handed_over.push_back(t - stamp);
    if (!stamps.empty()) ++flushes;
  });

  // Publishing; the page is polled for its count a few times a second.
  const auto cpu_before = cpu_use();
  auto publisher = std::make_unique<Publisher>(server.tcp_url(), rate, messages);
  const auto t0 = Clock::now();
  std::optional<Clock::time_point> published_at;
  auto counted = std::make_shared<std::size_t>(0);
  auto polling = std::make_shared<bool>(false);
  auto next_poll = t0;
  run_loop_until(
      [&] {
        const auto now = Clock::now();
        if (publisher->finished() && !published_at) published_at = now;
        if (*counted >= messages) return true;
        // Whatever has not come 10 s after the last publish is not coming.
        if (published_at && now > *published_at + 10s) return true;
        if (!*polling && now >= next_poll) {
          *polling = true;
          next_poll = now + 250ms;
          window.eval_with_result("bench.count", [counted, polling](Result<std::string> r) {
            if (r) *counted = std::strtoull(r->c_str(), nullptr, 10);
            *polling = false;
          });
        }
        return false;
      },
      std::chrono::seconds(seconds + 60));
  const double run_s = std::chrono::duration<double>(Clock::now() - t0).count();
  taps.erase(tap);
  const auto cpu_after = cpu_use();
  publisher->join();
  const std::string load_after = load_average();
  if (!publisher->error().empty()) {
    std::fprintf(stderr, "publisher: %s\n", publisher->error().c_str());
    return 1;
  }

  auto raw = test::eval_js(window, "bench.result()");
  if (!raw) {
    std::fprintf(stderr, "no result from the page: %s\n", raw.error().message.c_str());
    return 1;
  }
  auto parsed = json::parse(*raw);
  if (!parsed || !parsed->is_object()) {
    std::fprintf(stderr, "the page's result is no object\n");
    return 1;
  }
  const auto& o = parsed->get_object();
  std::vector<std::int64_t> delays;
  if (auto it = o.find("delays"); it != o.end() && it->value().is_array()) {
    // Read on the page's clock; put on the native one.
    const double offset = clock ? clock->offset_us : 0;
    for (const auto& d : it->value().get_array())
      delays.push_back(static_cast<std::int64_t>(d.to_number<double>() - offset));
  }
  const auto s = summarize_delays(delays);
  const auto core = summarize_delays(handed_over);
  const double count = number(o, "count");
  const double span_s = (number(o, "last") - number(o, "first")) / 1e6;
  const double batches = number(o, "batches");
  const auto distinct = static_cast<std::size_t>(number(o, "distinct"));

  std::printf(
      "publish -> page event through a WebKitGTK window, %zu msg/s for %zu s (%zu messages of %zu bytes)\n",
      rate, seconds, messages, PAYLOAD_SIZE);
  std::printf("  load average before/after:   %s / %s (%u cores)\n", load_before.c_str(), load_after.c_str(),
              std::thread::hardware_concurrency());
  if (clock) {
    std::printf(
        "  page clock:                  offset %+.0f us, taken out (read round trip %.0f us), step %.0f us\n",
        clock->offset_us, clock->round_trip_us, step);
  }
  std::printf("  CPU over the run, %% of one core: this process %.0f",
              100 * (cpu_after.own - cpu_before.own) / run_s);
  auto print_use = [run_s](const std::map<std::string, double>& before,
                           const std::map<std::string, double>& after, const char* separator) {
    for (const auto& [name, used] : after) {
      auto was = before.find(name);
      const double share = 100 * (used - (was == before.end() ? 0 : was->second)) / run_s;
      if (share < 1) continue;
      std::printf("%s%s %.0f", separator, name.c_str(), share);
      separator = "; ";
    }
  };
  print_use(cpu_before.children, cpu_after.children, "; ");
  std::printf("\n    this process's threads: ");
  print_use(cpu_before.threads, cpu_after.threads, "");
  std::printf("\n");
  std::printf("  published:                   %zu in %.2f s\n", publisher->sent(), publisher->seconds());
  std::printf(
      "  received in the page:        %.0f (%zu distinct, %.0f duplicates, %.0f out of order, %.0f "
      "foreign)\n",
      count, distinct, number(o, "duplicates"), number(o, "outOfOrder"), number(o, "foreign"));
  std::printf("  events/s in the page:        %.0f over %.2f s\n", span_s > 0 ? count / span_s : 0, span_s);
  std::printf("  deliveries/s:                %.0f (mean %.1f events, largest %.0f)\n",
              span_s > 0 ? batches / span_s : 0, batches > 0 ? count / batches : 0,
              number(o, "largestBatch"));
  std::printf("  delay overall:               p50 %.0f us  p99 %.0f us  max %.0f us\n", s.p50_us, s.p99_us,
              s.max_us);
  std::printf("  delay over the last tenth:   p50 %.0f us  p99 %.0f us  max %.0f us\n", s.tail_p50_us,
              s.tail_p99_us, s.tail_max_us);
  std::printf("  delay p50 by tenth (ms):    ");
  for (double v : s.p50_by_tenth_us) std::printf(" %.1f", v / 1000);
  std::printf("\n  delay p99 by tenth (ms):    ");
  for (double v : s.p99_by_tenth_us) std::printf(" %.1f", v / 1000);
  std::printf("\n  of which publish -> handed to the web view (%zu scripts, %.0f/s):\n", flushes,
              span_s > 0 ? static_cast<double>(flushes) / span_s : 0);
  std::printf("    overall:                   p50 %.0f us  p99 %.0f us  max %.0f us\n", core.p50_us,
              core.p99_us, core.max_us);
  std::printf("    over the last tenth:       p50 %.0f us  p99 %.0f us  max %.0f us\n", core.tail_p50_us,
              core.tail_p99_us, core.tail_max_us);
  std::printf("    p50 by tenth (ms):        ");
  for (double v : core.p50_by_tenth_us) std::printf(" %.1f", v / 1000);
  std::printf("\n    p99 by tenth (ms):        ");
  for (double v : core.p99_by_tenth_us) std::printf(" %.1f", v / 1000);
  std::printf("\n");
  const bool all = distinct == messages && number(o, "duplicates") == 0 && number(o, "outOfOrder") == 0;
  std::printf("  every message arrived once, in order: %s\n", all ? "yes" : "NO");
  return all ? 0 : 2;
}

int run(std::size_t rate, std::size_t seconds) {
  test::Xvfb xvfb;
  if (auto r = xvfb.start(); !r) {
    std::fprintf(stderr, "no display: %s\n", r.error().message.c_str());
    return 1;
  }
  ::setenv("NO_AT_BRIDGE", "1", 1);
  test::AppDirs dirs;
  test::NatsServer server;

  framework::Builder builder;
  framework::Context context;
  context.package = {"Kovra Plus Bench", "1.12.0", "kovraplus"};
  context.identifier = "kovraplus-forwarding-bench";
  context.serve_asset = [](const framework::SchemeRequest&) {
    return framework::SchemeResponse{.status = 200, .mime = "text/html", .body = PAGE};
  };
  auto built = builder.build(std::move(context), framework::make_gtk_backend());
  if (!built) {
    std::fprintf(stderr, "%s\n", built.error().message.c_str());
    return 1;
  }
  framework::App app = *built;
  runtime::set_main_dispatcher([app](std::function<void()> fn) { app.post_to_main(std::move(fn)); });
  prepare_forwarding(server, app);
  auto created = app.create_window({.label = "main", .url = "index.html", .title = "forwarding bench"});
  if (!created) {
    std::fprintf(stderr, "%s\n", created.error().message.c_str());
    return 1;
  }
  auto window = std::dynamic_pointer_cast<framework::gtk::GtkWindowImpl>(*created);

  const int code = measure(app, *window, server, rate, seconds);
  stop_forwarding(app);
  for (auto& w : app.windows()) w->destroy();
  run_loop_until([] { return false; }, 50ms);
  runtime::set_main_dispatcher(nullptr);
  return code;
}

}  // namespace
}  // namespace kovraplus::bench

int main(int argc, char** argv) {
  long rate = argc > 1 ? std::atol(argv[1]) : 10000;
  long seconds = argc > 2 ? std::atol(argv[2]) : 5;
  try {
    return kovraplus::bench::run(static_cast<std::size_t>(std::clamp(rate, 1L, 100'000L)),
                                 static_cast<std::size_t>(std::clamp(seconds, 1L, 600L)));
  } catch (const std::exception& e) {  // the fixtures throw when they cannot start
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
