// A saved workspace whose layout is 5 MB of text, saved with save_workspace and listed back with
// get_workspace, page -> core -> gateway -> page through the dispatcher (the headless backend's
// bridge stands in for the page). The gateway runs in a forked process, so the counting allocator
// sees only this side: the core, the bridge and the answer it hands the page. Reported: ms per
// save and per load (median and slowest), and the heap the call adds at its peak, in MB and in
// copies of the layout as it stands in JSON (escaped), against the goal of one copy per stage: the
// save holds the request body alone (the page's arguments are the bridge's, read before the call);
// the load the answer's body and the page's answer, which is the one copy made of it. Then the
// resident set's growth.
//
//   bench_workspaces [calls=20] [layout MB=5]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "allocation_counter.h"
#include "command/dispatcher.h"
#include "fake_gateway/fake_gateway.h"
#include "fake_gateway/gateway_deployment.h"
#include "features/settings/commands.h"
#include "round_trips.h"
#include "support/headless_app.h"
#include "support/temp_dir.h"

namespace kovraplus {
namespace {

using Clock = std::chrono::steady_clock;

// A layout as the page stores it: its widgets and their settings, as JSON text, of about `bytes`.
std::string layout_of(std::size_t bytes) {
  boost::json::array widgets;
  std::string text = "[]";
  for (std::size_t i = 0; text.size() < bytes; ++i) {
    widgets.push_back(boost::json::object{
        {"i", "stk-orderbook-" + std::to_string(i)},
        {"x", static_cast<std::int64_t>(i % 12)},
        {"y", static_cast<std::int64_t>(i / 12)},
        {"w", 4},
        {"h", 6},
        {"settings", boost::json::object{{"stockCode", "BBCA"}, {"columns", boost::json::array{"price", "lot", "freq"}},
                                         {"note", std::string(180, static_cast<char>('a' + i % 26))}}}});
    if (i % 256 == 255) text = boost::json::serialize(widgets);
  }
  return text;
}

long max_rss_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

double mb(std::size_t bytes) {
  return static_cast<double>(bytes) / (1 << 20);
}

// The gateway's side, in the child: the save answers an id, the list answers the saved workspace.
[[noreturn]] void serve(const std::string& layout, int report_fd, int stop_fd) {
  test::FakeGateway gateway;
  gateway.on("POST", "/kp-workspace/v1/workspace/save",
             test::FakeResponse::json(200, R"({"id":"w-1"})"));
  boost::json::array list{boost::json::object{{"id", "w-1"},
                                              {"workspaceName", "Bench"},
                                              {"description", nullptr},
                                              {"defaultWorkspace", false},
                                              {"layoutData", layout},
                                              {"thumbnail", nullptr},
                                              {"thumbnailDir", nullptr},
                                              {"userId", "u1"},
                                              {"active", true}}};
  gateway.on("GET", "/kp-workspace/v1/workspace", test::FakeResponse::json(200, boost::json::serialize(list)));
  const std::string base = gateway.base();
  if (write(report_fd, base.data(), base.size()) != static_cast<ssize_t>(base.size())) _exit(1);
  close(report_fd);
  char byte;
  while (read(stop_fd, &byte, 1) > 0) {
  }
  _exit(0);
}

struct Figures {
  std::vector<double> ms;
  std::size_t peak = 0;  // the most heap one call added above what was held before it
};

int run(int calls, std::size_t layout_bytes) {
  const std::string layout = layout_of(layout_bytes);
  // Both sides need the same test authority: made before the fork, while this is one thread.
  test::FakeGateway::pinned_chain();
  test::FakeGateway::public_chain();
  int report[2], stop[2];
  if (pipe(report) != 0 || pipe(stop) != 0) return std::perror("pipe"), 1;
  const pid_t child = fork();
  if (child < 0) return std::perror("fork"), 1;
  if (child == 0) {
    close(report[0]);
    close(stop[1]);
    serve(layout, report[1], stop[0]);
  }
  close(report[1]);
  close(stop[0]);
  std::string base(64, '\0');
  const ssize_t got = read(report[0], base.data(), base.size());
  close(report[0]);
  int rc = 1;
  if (got > 0) {
    base.resize(static_cast<std::size_t>(got));
    test::TempDir dir;
    test::HeadlessApp headless({.invoke_handler =
                                    [](framework::Invocation&& invocation) {
                                      return command::dispatch(settings::commands(), std::move(invocation));
                                    },
                                .deployment = test::deployment_for_gateway(base, dir.path()),
                                .session = test::known_session(),
                                .window = "main"});
    const boost::json::value save_args = boost::json::object{
        {"workspace", boost::json::object{{"workspaceName", "Bench"},
                                          {"defaultWorkspace", false},
                                          {"layoutData", layout},
                                          {"active", true}}}};
    const boost::json::value load_args = boost::json::object{};
    // One call: the page's arguments already read (the page's side of the bridge), then timed and
    // its heap peak taken until its answer is dropped.
    auto call = [&](const char* command, const boost::json::value& args, Figures& figures, std::size_t expect) {
      framework::InvokePayload payload(args);
      const std::size_t before = bench::restart_peak();
      const auto t0 = Clock::now();
      auto answer = headless.backend().invoke_and_wait("main", command, std::move(payload), std::chrono::seconds(60));
      const double ms = bench::micros_since(t0) / 1000;
      const bool ok = answer && answer->ok && answer->json.size() >= expect;
      answer.reset();
      figures.ms.push_back(ms);
      figures.peak = std::max(figures.peak, bench::peak_bytes() - before);
      if (!ok) std::fprintf(stderr, "%s failed: %.200s\n", command, answer ? answer->json.c_str() : "no answer");
      return ok;
    };
    Figures save, load, warm;
    bool ok = call("save_workspace", save_args, warm, 0) && call("get_workspace", load_args, warm, layout.size());
    const long rss_before = max_rss_kb();
    for (int i = 0; ok && i < calls; ++i) {
      ok = call("save_workspace", save_args, save, 0) && call("get_workspace", load_args, load, layout.size());
    }
    const long rss_after = max_rss_kb();
    if (ok && !save.ms.empty()) {
      const double escaped = static_cast<double>(boost::json::serialize(boost::json::value(layout)).size());
      // A little over whole copies: the call's own small texts, headers and the answer's members.
      constexpr double SLACK = 0.1;
      auto show = [&](const char* what, Figures& f, int goal) {
        std::sort(f.ms.begin(), f.ms.end());
        const double copies = static_cast<double>(f.peak) / escaped;
        std::printf("  %-16s median %8.1f ms  slowest %8.1f ms  heap peak +%6.1f MB = %.2f copies (goal <= %.1f)%s\n",
                    what, bench::median(f.ms), f.ms.back(), mb(f.peak), copies, goal + SLACK,
                    copies <= goal + SLACK ? "" : "  OVER");
      };
      std::printf("a workspace of %.2f MB of layout (%.2f MB as a JSON string), %d saves and %d loads\n",
                  mb(layout.size()), escaped / (1 << 20), calls, calls);
      show("save_workspace", save, 1);
      show("get_workspace", load, 2);
      std::printf("  resident set growth over the timed calls %ld KB (after warm-up)\n", rss_after - rss_before);
      rc = 0;
    }
  }
  close(stop[1]);
  int status = 0;
  waitpid(child, &status, 0);
  return rc;
}

}  // namespace
}  // namespace kovraplus

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::atoi(argv[1]) : 20;
  const double layout_mb = argc > 2 ? std::atof(argv[2]) : 5;
  if (calls <= 0 || layout_mb <= 0) return std::fprintf(stderr, "usage: bench_workspaces [calls] [layout MB]\n"), 1;
  return kovraplus::run(calls, static_cast<std::size_t>(layout_mb * (1 << 20)));
}
