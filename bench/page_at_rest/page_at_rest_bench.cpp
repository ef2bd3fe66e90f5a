// What the page costs while nothing changes, in the real program's window under Xvfb against the
// sandbox broker: the web process's CPU (share of one core, from /proc) on the sign-in screen,
// signed in at rest, and signed in with the simulated market at 2,000 msg/s; then its resident
// memory over sign-out and sign-in cycles, split into anonymous, file-backed and shared pages, and
// once more after a minute at rest. A sign-out loads the page anew, so what the old document held
// is garbage the engine collects when it sees fit: a cycle's figure moves up and down by 10 to
// 20 MB with that, and only a rise that goes on over the later cycles is memory kept.
// The sandbox runs its own market for its REST views (the footer's trending stocks come from its
// stock summary) but publishes it to a server of its own, so the program hears nothing at rest;
// the 2,000 msg/s come from kovraplus_market on the program's server, the trending strip's stocks
// among them, and the bench reads the server's subscriptions to show that the strip follows them.
// Every server takes free ports (the program and the sandbox read them from the environment), so
// it runs beside the test run or scripts/run.
// The bench is the program itself (app::run on the GTK backend, as src/main.cpp runs it) and drives
// the main window's page by script, finding the sign-in's fields, the notices, the workspace tile
// and the account menu by the page's own ids, roles and test ids as the browser flows do: a
// restyled screen moves nothing it needs. The program's log goes to a file, the figures to stdout.
//   bench_page_at_rest [seconds per figure, default 10] [cycles, default 8]
//   bench_page_at_rest live [feed seconds, default 600]
// The live mode instead lets the sandbox's own market publish to the program's server and signs in
// to the first workspace's four widgets (running trade, index, watchlist, top 50): the CPU of the
// web process and of the core (this process), share of one core, each sample's period; the seconds
// in which the page drew no late frame (requestAnimationFrame intervals, counted in the page per
// second); and the web process's proportional memory (PSS, /proc/<pid>/smaps_rollup) at each
// sample, with its growth after the first. A sample is taken each minute (each half of a feed
// shorter than two). The first period runs without the frame recorder, whose own frames cost the
// web process a little; the later ones with it.

#include <arpa/inet.h>
#include <dirent.h>
#include <sched.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/run.h"
#include "framework/backend.h"
#include "framework/gtk/gtk_backend.h"
#include "framework/gtk/gtk_window.h"
#include "support/temp_dir.h"
#include "support/x11_probe.h"
#include "support/xvfb.h"

using namespace std::chrono_literals;
using kovraplus::test::AppDirs;
using kovraplus::test::ChildProcess;
using kovraplus::test::read_text_file;
using kovraplus::test::wait_until;
using kovraplus::Result;
namespace framework = kovraplus::framework;

namespace {

constexpr int MARKET_RATE = 2000;
constexpr int REST_AFTER_CYCLES = 60;

// Where the figures go: the program logs to stdout, which the bench sends to a file.
FILE* figures = stdout;

// A port of 127.0.0.1 that nothing listens on now, as the system picks one.
int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  if (fd >= 0) close(fd);
  return port;
}

// What a command prints on its standard output.
std::string output_of(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 4096> chunk{};
    for (std::size_t n; (n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0;) text.append(chunk.data(), n);
    pclose(pipe);
  }
  return text;
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The web process the program started: its child named WebKitWebProcess.
int web_process_of(int parent) {
  int found = 0;
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  while (dirent* e = readdir(proc)) {
    int pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    auto close = line.rfind(')');
    if (close == std::string::npos || line.find("(WebKitWebProces") == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    int ppid;
    if (rest >> state >> ppid && ppid == parent) found = pid;
  }
  closedir(proc);
  return found;
}

// User and system time of a process, in clock ticks.
long cpu_ticks(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  auto close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atol(field.c_str());
    if (i == 15) stime = std::atol(field.c_str());
  }
  return utime + stime;
}

// Percent of one core over `seconds`.
double cpu_percent(int pid, int seconds) {
  long before = cpu_ticks(pid);
  auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  long after = cpu_ticks(pid);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return 100.0 * static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) / wall;
}

// A line of /proc/<pid>/status in MB (VmRSS, RssAnon, RssFile, RssShmem).
double status_mb(int pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(key + ":")) return std::atof(line.c_str() + key.size() + 1) / 1024.0;
  }
  return 0;
}

double rss_mb(int pid) {
  return status_mb(pid, "VmRSS");
}

// The machine's load over the last minute: the figures of a busy machine move more.
double load_average() {
  std::ifstream loadavg("/proc/loadavg");
  double one = 0;
  loadavg >> one;
  return one;
}

// Resident memory and what it is made of, with the load beside it.
struct Memory {
  double rss, anon, file, shmem, load;
};

Memory memory_of(int pid) {
  return {rss_mb(pid), status_mb(pid, "RssAnon"), status_mb(pid, "RssFile"), status_mb(pid, "RssShmem"),
          load_average()};
}

void print_memory(const char* what, const Memory& m) {
  std::fprintf(figures, "  %-30s %6.1f MB  (anon %6.1f, file %5.1f, shmem %5.1f; load %5.2f)\n", what, m.rss, m.anon,
              m.file, m.shmem, m.load);
}

// The process's proportional set size and its parts, in MB (the shared pages split among their users).
struct Proportional {
  double pss = 0, anon = 0, file = 0, shmem = 0;
};

Proportional proportional_memory_of(int pid) {
  Proportional m;
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);) {
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    double mb = std::atof(line.c_str() + colon + 1) / 1024.0;
    std::string key = line.substr(0, colon);
    if (key == "Pss") m.pss = mb;
    if (key == "Pss_Anon") m.anon = mb;
    if (key == "Pss_File") m.file = mb;
    if (key == "Pss_Shmem") m.shmem = mb;
  }
  return m;
}

bool fail(const std::string& what, const std::filesystem::path& log = {}) {
  std::fprintf(stderr, "%s\n", what.c_str());
  if (!log.empty()) std::fprintf(stderr, "%s\n", read_text_file(log).c_str());
  return false;
}

// Waits until `file` holds `line` (a regular expression) and returns its first match.
std::string wait_for_line(const std::filesystem::path& file, const std::string& pattern,
                          std::chrono::seconds bound) {
  std::regex re(pattern);
  std::smatch m;
  std::string text;
  wait_until(bound, [&] {
    text = read_text_file(file);
    return std::regex_search(text, m, re);
  });
  return m.empty() ? std::string() : m.str(0);
}

// The GTK backend as the program has it, keeping hold of the main window for the bench's scripts.
class MainWindowBackend final : public framework::Backend {
 public:
  explicit MainWindowBackend(std::unique_ptr<framework::Backend> inner) : inner_(std::move(inner)) {}

  Result<> start(framework::App::Inner& core, const std::vector<std::string>& custom_schemes) override {
    return inner_->start(core, custom_schemes);
  }
  Result<std::shared_ptr<framework::Window>> create_window(const framework::WindowConfig& config,
                                                           const std::vector<std::string>& scripts) override {
    auto window = inner_->create_window(config, scripts);
    if (window && config.label == "main") main_ = std::dynamic_pointer_cast<framework::gtk::GtkWindowImpl>(*window);
    return window;
  }
  void run_loop(std::function<void()> on_ready) override { inner_->run_loop(std::move(on_ready)); }
  void quit_loop() override { inner_->quit_loop(); }
  void show_message_dialog(const framework::MessageDialog& dialog, framework::MessageDialogDone done) override {
    inner_->show_message_dialog(dialog, std::move(done));
  }
  void post_to_main(std::function<void()> fn) override { inner_->post_to_main(std::move(fn)); }
  void post_to_main_after(std::chrono::milliseconds delay, std::function<void()> fn) override {
    inner_->post_to_main_after(delay, std::move(fn));
  }

  // Main thread.
  std::shared_ptr<framework::gtk::GtkWindowImpl> main_window() const { return main_.lock(); }

 private:
  std::unique_ptr<framework::Backend> inner_;
  std::weak_ptr<framework::gtk::GtkWindowImpl> main_;
};

// One script's answer, handed from the main thread to the bench's.
struct Answer {
  std::mutex mutex;
  std::condition_variable arrived;
  bool done = false;
  std::optional<std::string> value;

  void give(std::optional<std::string> v) {
    std::lock_guard lock(mutex);
    value = std::move(v);
    done = true;
    arrived.notify_all();
  }
};

// The main window's page, from the bench's thread.
class Page {
 public:
  explicit Page(MainWindowBackend& backend) : backend_(backend) {}

  // The script's JSON value; nothing when there is no window yet, the script threw, or the page
  // is loading anew and does not answer.
  std::optional<std::string> eval(const std::string& script) {
    auto answer = std::make_shared<Answer>();
    backend_.post_to_main([this, answer, script] {
      auto window = backend_.main_window();
      if (!window) return answer->give(std::nullopt);
      window->eval_with_result(script, [answer](Result<std::string> r) {
        answer->give(r ? std::optional<std::string>(std::move(*r)) : std::nullopt);
      });
    });
    std::unique_lock lock(answer->mutex);
    answer->arrived.wait_for(lock, 10s, [&] { return answer->done; });
    return answer->value;
  }

  // Keeps the main thread in a task of its own from its next turn on, and says so through `held`.
  void hold_main_thread(std::shared_ptr<Answer> held) {
    backend_.post_to_main([held] {
      held->give(std::nullopt);
      for (;;) std::this_thread::sleep_for(1h);
    });
  }

  // Whether the expression holds now.
  bool holds(const std::string& expression) { return eval("!!(" + expression + ")") == "true"; }

  // Whether the expression came to hold within `bound`; when not, says where the page stood.
  bool wait_for(const std::string& expression, std::chrono::seconds bound) {
    if (wait_until(bound, [&] { return holds(expression); }, 250ms)) return true;
    auto where = eval("location.href + ' ' + JSON.stringify(document.body ? document.body.innerText.slice(0, 300) : '')");
    std::fprintf(stderr, "waited for %s; the page: %s\n", expression.c_str(), where ? where->c_str() : "(no answer)");
    return false;
  }

 private:
  MainWindowBackend& backend_;
};

// The page's own marks, as the browser flows find them.
const std::string SIGN_IN_SHOWN = R"(document.querySelector('[data-screen="LoginScreen"] #login-username'))";
const std::string SIGNED_IN = R"(document.querySelector('[data-frame="AppLayout"]'))";
const std::string STOCK_SCREEN = R"(document.querySelector('[data-screen="StockScreen"]'))";
const std::string BLANK_TILE =
    R"([...document.querySelectorAll('[data-testid="workspace-tile"]')].find((t) => t.textContent.includes("New Workspace")))";
// What's New comes over the sign-in once per version, and late on a busy machine: closed where seen.
const std::string CLOSE_WHATS_NEW = R"((() => {
  const notice = document.querySelector('[role="dialog"][aria-label="What\'s New"]');
  const ok = notice && [...notice.querySelectorAll("button")].find((b) => b.textContent.trim() === "OK");
  if (ok) ok.click();
  return true;
})())";
// The fields take their text as typing gives it (the form reads input events), then the form is sent.
const std::string SEND_SIGN_IN = R"((() => {
  const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  for (const [id, text] of [["login-username", "demo"], ["login-password", "demo123"]]) {
    const field = document.getElementById(id);
    if (!field) return false;
    set.call(field, text);
    field.dispatchEvent(new Event("input", { bubbles: true }));
  }
  const send = document.querySelector('[data-screen="LoginScreen"] button[type="submit"]');
  if (!send || send.disabled) return false;
  send.click();
  return true;
})())";

struct Bench {
  Page page;
  std::filesystem::path program_out;
  int seconds = 10;

  // Signs in as demo and waits for the stock screen; a user without workspaces opens a blank one.
  // A refused sign-in leaves the sign-in screen, and the next try sends the form anew.
  bool sign_in() {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (!page.wait_for(SIGN_IN_SHOWN, 60s)) return fail("the sign-in screen did not show", program_out);
      page.eval(CLOSE_WHATS_NEW);
      if (!page.holds(SEND_SIGN_IN)) continue;
      if (page.wait_for(SIGNED_IN + " && (" + STOCK_SCREEN + " || " + BLANK_TILE + ")", 30s)) {
        if (!page.holds(STOCK_SCREEN)) page.eval("(" + BLANK_TILE + ")?.querySelector('button')?.click(), true");
        if (!page.wait_for(STOCK_SCREEN, 30s)) return fail("the stock screen did not show", program_out);
        page.eval(CLOSE_WHATS_NEW);
        std::this_thread::sleep_for(5s);
        return true;
      }
    }
    return fail("the sign-in did not go through", program_out);
  }

  // Logs out through the account menu and waits for the sign-in screen of the page loaded anew.
  bool sign_out() {
    if (!page.holds(R"(document.querySelector('[data-testid="account-selector"]')?.click(), true)") ||
        !page.wait_for(R"(document.querySelector(".kp-logout"))", 30s))
      return fail("the account menu did not open", program_out);
    page.eval(R"(document.querySelector(".kp-logout").click(), true)");
    if (!page.wait_for(SIGN_IN_SHOWN, 60s)) return fail("the sign-out did not go through", program_out);
    std::this_thread::sleep_for(5s);
    return true;
  }
};

// The servers the program talks to, started before it and ended before the process.
struct Servers {
  std::optional<ChildProcess> nats, quiet_nats, sandbox;
  int monitor_port = 0;
  std::string market_url;
};

// The bench's steps, on a thread of its own while the program's loop runs on the main thread.
int measure(Bench& b, Servers& servers, const std::filesystem::path& root, int cycles) {
  int web = 0;
  if (!wait_until(60s, [&] { return (web = web_process_of(getpid())) != 0; })) return fail("no web process", b.program_out), 1;
  if (!b.page.wait_for(SIGN_IN_SHOWN, 60s)) return fail("the sign-in screen did not show", b.program_out), 1;
  // The sign-in screen is measured after the last sign-out, once the start's work is over.
  std::this_thread::sleep_for(8s);
  if (!b.sign_in()) return 1;
  double at_rest = cpu_percent(web, b.seconds);
  // The stocks the page follows by their last price: the footer's trending strip, with no widget open.
  auto subjects = [&] {
    return output_of("curl -s 'http://127.0.0.1:" + std::to_string(servers.monitor_port) +
                     "/subsz?subs=1&limit=10000'");
  };
  int trending = count(subjects(), std::string("kovra+.mi.lastprice"));

  double with_market = 0;
  {
    ChildProcess market(MARKET_BINARY, root, root / "market.txt",
                        {"--nats", servers.market_url, "--clock", "open", "--rate", std::to_string(MARKET_RATE)});
    std::this_thread::sleep_for(5s);
    with_market = cpu_percent(web, b.seconds);
  }
  std::this_thread::sleep_for(3s);

  Memory first = memory_of(web);
  // The program's subscriptions on the market-data server: a sign-out must leave none behind.
  auto subscription_count = [&] { return count(subjects(), std::string("\"subject\"")); };
  int first_subscriptions = subscription_count();
  std::vector<Memory> after_cycle;
  std::vector<int> subscriptions_after_cycle;
  for (int i = 1; i <= cycles; ++i) {
    if (!b.sign_out() || !b.sign_in()) return 1;
    after_cycle.push_back(memory_of(web));
    subscriptions_after_cycle.push_back(subscription_count());
  }
  // What a collection or the allocator gives back later, not at once, shows here.
  std::this_thread::sleep_for(std::chrono::seconds(REST_AFTER_CYCLES));
  Memory rested = memory_of(web);
  if (!b.sign_out()) return 1;
  double sign_in_screen = cpu_percent(web, b.seconds);

  std::fprintf(figures, "web process CPU, share of one core over %d s each\n", b.seconds);
  std::fprintf(figures, "  sign-in screen                %6.1f %%\n", sign_in_screen);
  std::fprintf(figures, "  signed in, at rest            %6.1f %%  (goal: under 5 %%)\n", at_rest);
  std::fprintf(figures,
               "  signed in, market %d msg/s  %6.1f %%  (goal: under 25 %%; the trending strip follows %d stocks%s)\n",
               MARKET_RATE, with_market, trending, trending == 0 ? ": not live" : "");
  std::fprintf(figures, "web process resident memory, signed in at rest\n");
  print_memory("after the first sign-in", first);
  for (std::size_t i = 0; i < after_cycle.size(); ++i)
    print_memory(("after sign-out and sign-in " + std::to_string(i + 1)).c_str(), after_cycle[i]);
  print_memory(("then " + std::to_string(REST_AFTER_CYCLES) + " s at rest").c_str(), rested);
  std::fprintf(figures, "  growth per cycle               %6.1f MB\n", (after_cycle.back().rss - first.rss) / cycles);
  // The first cycles also warm what the engine keeps once (code of the page's scripts, fonts).
  if (cycles >= 4) {
    std::size_t half = after_cycle.size() / 2;
    std::fprintf(figures, "  over the later %zu cycles        %6.1f MB per cycle\n", after_cycle.size() - half,
                 (after_cycle.back().rss - after_cycle[half - 1].rss) / static_cast<double>(after_cycle.size() - half));
  }
  std::fprintf(figures, "market-data subscriptions after the first sign-in %d, after each cycle:", first_subscriptions);
  for (int n : subscriptions_after_cycle) std::fprintf(figures, " %d", n);
  std::fprintf(figures, "\n");
  return 0;
}

// The first workspace's widgets, by the id their frames carry, and how the figures name them.
const std::vector<std::pair<std::string, std::string>> FIRST_WORKSPACE_WIDGETS = {
    {"stk-live-trade", "running trade"}, {"stk-index", "index"}, {"stk-watchlist", "watchlist"},
    {"stk-top-50-stocks", "top 50"}};
// The seed the browser flows start the sandbox's market with: the same ticks every run.
constexpr int SANDBOX_MARKET_SEED = 7;
// A frame is late past one and a half frames at 60 Hz, as the page's other benches count it.
constexpr double LATE_FRAME_MS = 1000.0 / 60 * 1.5;

// Counts, in the page, each whole second's frames and late ones from requestAnimationFrame's times.
const std::string START_FRAME_RECORDER = "(() => {\n  const LATE = " + std::to_string(LATE_FRAME_MS) + ";" + R"(
  const r = { start: 0, last: 0, worst: 0, seconds: [] };
  window.benchFrames = r;
  const step = (t) => {
    if (r.start === 0) r.start = t;
    else {
      const s = Math.floor((t - r.start) / 1000);
      const b = r.seconds[s] || (r.seconds[s] = { frames: 0, late: 0 });
      const interval = t - r.last;
      b.frames++;
      if (interval > LATE) b.late++;
      if (interval > r.worst) r.worst = interval;
    }
    r.last = t;
    requestAnimationFrame(step);
  };
  requestAnimationFrame(step);
  return true;
})())";

// [whole seconds, seconds with a late frame or none at all, frames, late frames, worst interval ms].
const std::string FRAME_SECONDS = R"((() => {
  const r = window.benchFrames;
  if (!r || !r.start) return null;
  const whole = Math.floor((performance.now() - r.start) / 1000);
  let late = 0, frames = 0, lateFrames = 0;
  for (let s = 0; s < whole; s++) {
    const b = r.seconds[s];
    if (!b || b.late) late++;
    if (b) frames += b.frames, lateFrames += b.late;
  }
  return [whole, late, frames, lateFrames, r.worst];
})())";

int cpus_of_this_process() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

// The sandbox's own feed on the program's server, signed in to the first workspace's widgets.
int measure_live(Bench& b, Servers& servers, int feed_seconds) {
  if (!b.page.wait_for(SIGN_IN_SHOWN, 60s)) return fail("the sign-in screen did not show", b.program_out), 1;
  if (!b.sign_in()) return 1;
  int web = web_process_of(getpid());
  if (!web) return fail("no web process", b.program_out), 1;
  std::string names;
  for (const auto& [id, name] : FIRST_WORKSPACE_WIDGETS) {
    std::string frame = R"(document.querySelector('[data-screen="StockScreen"] [data-testid="widget-)" + id + R"("]'))";
    if (!b.page.wait_for(frame, 30s)) return fail("the first workspace shows no " + name, b.program_out), 1;
    names += (names.empty() ? "" : ", ") + name;
  }
  auto delivered = [&] {
    std::smatch m;
    std::string varz = output_of("curl -s 'http://127.0.0.1:" + std::to_string(servers.monitor_port) + "/varz'");
    static const std::regex out_msgs("\"out_msgs\":\\s*([0-9]+)");
    return std::regex_search(varz, m, out_msgs) ? std::atol(m.str(1).c_str()) : -1L;
  };

  struct Sample {
    int end_s;
    double web_cpu, core_cpu, load;
    Proportional memory;
  };
  const int period = std::min(60, feed_seconds / 2);
  const int periods = feed_seconds / period;
  const double ticks_per_s = static_cast<double>(sysconf(_SC_CLK_TCK));
  const double start_load = load_average();
  const long delivered_before = delivered();
  std::vector<Sample> samples;
  for (int i = 0; i < periods; ++i) {
    if (i == 1 && !b.page.holds(START_FRAME_RECORDER)) return fail("the frame recorder did not start", b.program_out), 1;
    long web_before = cpu_ticks(web), core_before = cpu_ticks(getpid());
    auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(period));
    long web_after = cpu_ticks(web), core_after = cpu_ticks(getpid());
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (web_before < 0 || web_after < 0) return fail("the web process ended during the feed", b.program_out), 1;
    auto share = [&](long before, long after) { return 100.0 * static_cast<double>(after - before) / ticks_per_s / wall; };
    samples.push_back({(i + 1) * period, share(web_before, web_after), share(core_before, core_after), load_average(),
                       proportional_memory_of(web)});
  }
  const long delivered_after = delivered();
  std::array<double, 5> frames{};
  auto frame_seconds = periods > 1 ? b.page.eval(FRAME_SECONDS) : std::nullopt;
  bool have_frames = frame_seconds && std::sscanf(frame_seconds->c_str(), "[%lf,%lf,%lf,%lf,%lf]", &frames[0], &frames[1],
                                                  &frames[2], &frames[3], &frames[4]) == 5 && frames[0] > 0;

  std::fprintf(figures,
               "at the sandbox's own feed, signed in to the first workspace's widgets (%s): %d s, a sample each %d s, "
               "on %d CPUs, machine load %.2f at the start\n",
               names.c_str(), periods * period, period, cpus_of_this_process(), start_load);
  if (delivered_before >= 0 && delivered_after >= 0)
    std::fprintf(figures, "  the market-data server delivered %ld messages (%.0f a second)\n", delivered_after - delivered_before,
                 static_cast<double>(delivered_after - delivered_before) / (periods * period));
  std::fprintf(figures, "  %-12s %9s %9s %9s %9s %9s %9s %6s\n", "period", "web CPU", "core CPU", "PSS", "anon", "file",
               "shmem", "load");
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const Sample& s = samples[i];
    std::string when = std::to_string(s.end_s - period) + "-" + std::to_string(s.end_s) + " s";
    std::fprintf(figures, "  %-12s %7.1f %% %7.1f %% %6.1f MB %6.1f MB %6.1f MB %6.1f MB %6.2f%s\n", when.c_str(), s.web_cpu,
                 s.core_cpu, s.memory.pss, s.memory.anon, s.memory.file, s.memory.shmem, s.load,
                 i == 0 ? "  (no frame recorder)" : "");
  }
  const Sample& first = samples.front();
  std::fprintf(figures, "  web process CPU, first %d s:  %6.1f %% of one core   goal: under 25 %%   %s\n", period, first.web_cpu,
               first.web_cpu < 25 ? "met" : "MISSED");
  std::fprintf(figures, "  core CPU, first %d s:         %6.1f %% of one core   goal: under 10 %%   %s\n", period, first.core_cpu,
               first.core_cpu < 10 ? "met" : "MISSED");
  if (samples.size() > 1) {
    double web_sum = 0, core_sum = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) web_sum += samples[i].web_cpu, core_sum += samples[i].core_cpu;
    double later = static_cast<double>(samples.size() - 1);
    std::fprintf(figures, "  with the frame recorder, the later periods: web process %.1f %%, core %.1f %%\n", web_sum / later,
                 core_sum / later);
  }
  if (have_frames) {
    double clean = 100.0 * (frames[0] - frames[1]) / frames[0];
    std::fprintf(figures,
                 "  seconds with no late frame (> %.1f ms): %.0f of %.0f = %.1f %%   goal: 95 %%   %s  (%.0f frames, %.0f late, "
                 "worst %.1f ms)\n",
                 LATE_FRAME_MS, frames[0] - frames[1], frames[0], clean, clean >= 95 ? "met" : "MISSED", frames[2], frames[3],
                 frames[4]);
  } else {
    std::fprintf(figures, "  seconds with no late frame: none counted (%s)\n",
                 periods > 1 ? "the page's recorder did not answer" : "the feed is too short for a second period");
  }
  if (samples.size() > 1) {
    // The engine collects in its own time: the PSS climbs between collections and falls back at
    // one, so the lowest later sample tells what stays and the peak what the garbage reaches.
    double peak = first.memory.pss, lowest = samples[1].memory.pss;
    for (std::size_t i = 1; i < samples.size(); ++i)
      peak = std::max(peak, samples[i].memory.pss), lowest = std::min(lowest, samples[i].memory.pss);
    double growth = samples.back().memory.pss - first.memory.pss;
    std::fprintf(figures,
                 "  web process PSS growth after the first sample: %+.1f MB over %d s   goal: under 5 MB   %s  (lowest later "
                 "sample %+.1f MB, peak %+.1f MB)\n",
                 growth, samples.back().end_s - first.end_s, growth < 5 ? "met" : "MISSED", lowest - first.memory.pss,
                 peak - first.memory.pss);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Neither ends: the bench's thread ends the process once it has its figures (or gave up), and
  // the servers and the display go with it then.
  auto* xvfb = new kovraplus::test::Xvfb;
  if (auto r = xvfb->start(); !r) return std::fprintf(stderr, "Xvfb: %s\n", r.error().message.c_str()), 1;
  auto* dirs = new AppDirs;
  const auto root = dirs->root();
  const bool live = argc > 1 && std::string(argv[1]) == "live";
  int seconds = !live && argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  int cycles = !live && argc > 2 ? std::max(1, std::atoi(argv[2])) : 8;
  int feed_seconds = live && argc > 2 ? std::atoi(argv[2]) : 600;
  if (live && feed_seconds < 20) return fail("the feed must last 20 s or more"), 1;

  // Free ports for every server; the program and the sandbox read the deployment's from the environment.
  int gateway_port = free_port(), market_data_port = free_port(), monitor_port = free_port();
  int push_port = free_port(), push_connection_port = free_port();
  if (!gateway_port || !market_data_port || !monitor_port || !push_port || !push_connection_port)
    return fail("no free ports"), 1;
  setenv("KOVRAPLUS_SANDBOX_GATEWAY_PORT", std::to_string(gateway_port).c_str(), 1);
  setenv("KOVRAPLUS_SANDBOX_MARKET_DATA_PORT", std::to_string(market_data_port).c_str(), 1);
  setenv("KOVRAPLUS_SANDBOX_PUSH_PORT", std::to_string(push_port).c_str(), 1);
  setenv("KOVRAPLUS_SANDBOX_PUSH_CONNECTION_PORT", std::to_string(push_connection_port).c_str(), 1);

  auto* servers = new Servers;
  servers->monitor_port = monitor_port;
  // The program's market-data server (WebSocket), its client port for kovraplus_market, and its
  // monitoring port for the subscriptions.
  std::ofstream(root / "nats.conf") << "listen: \"127.0.0.1:-1\"\nhttp: \"127.0.0.1:" << monitor_port
                                    << "\"\nwebsocket {\n  listen: \"127.0.0.1:" << market_data_port
                                    << "\"\n  no_tls: true\n  compression: false\n}\n";
  auto nats_log = root / "nats.txt";
  servers->nats.emplace("/usr/sbin/nats-server", root, nats_log, std::vector<std::string>{"-c", (root / "nats.conf").string()});
  auto client = wait_for_line(nats_log, "Listening for client connections on [0-9.]+:[0-9]+", 10s);
  if (client.empty()) return fail("nats-server did not start", nats_log), 1;
  servers->market_url = "nats://127.0.0.1:" + client.substr(client.rfind(':') + 1);

  // Live, the sandbox's own market publishes to the program's server; else to one the program does not hear.
  std::vector<std::string> sandbox_args{"--pki-dir", SANDBOX_PKI_DIR, "--market"};
  if (live) {
    sandbox_args.insert(sandbox_args.end(), {servers->market_url, "--seed", std::to_string(SANDBOX_MARKET_SEED)});
  } else {
    auto quiet_log = root / "quiet_nats.txt";
    servers->quiet_nats.emplace("/usr/sbin/nats-server", root, quiet_log, std::vector<std::string>{"-a", "127.0.0.1", "-p", "-1"});
    auto quiet = wait_for_line(quiet_log, "Listening for client connections on [0-9.]+:[0-9]+", 10s);
    if (quiet.empty()) return fail("the sandbox market's nats-server did not start", quiet_log), 1;
    sandbox_args.push_back("nats://127.0.0.1:" + quiet.substr(quiet.rfind(':') + 1));
  }

  auto sandbox_log = root / "sandbox.txt";
  servers->sandbox.emplace(SANDBOX_BINARY, root, sandbox_log, sandbox_args);
  if (wait_for_line(sandbox_log, "listening on ", 30s).empty()) return fail("the sandbox did not start", sandbox_log), 1;

  // The program runs in the bench's folder (it reads a .env of its working folder) and logs to a file.
  std::filesystem::current_path(root);
  auto program_out = root / "program.txt";
  figures = fdopen(dup(STDOUT_FILENO), "w");
  std::fflush(stdout);
  if (FILE* log = std::fopen(program_out.c_str(), "w")) dup2(fileno(log), STDOUT_FILENO);

  auto backend = std::make_unique<MainWindowBackend>(framework::make_gtk_backend());
  auto* bench = new Bench{Page(*backend), program_out, seconds};
  std::thread([bench, servers, xvfb, root, cycles, live, feed_seconds] {
    int status = live ? measure_live(*bench, *servers, feed_seconds) : measure(*bench, *servers, root, cycles);
    std::fflush(figures);
    std::fflush(nullptr);
    servers->sandbox.reset();
    servers->quiet_nats.reset();
    servers->nats.reset();
    // The main thread is held first: GTK ends the process with 1 when its display goes away.
    auto held = std::make_shared<Answer>();
    bench->page.hold_main_thread(held);
    {
      std::unique_lock lock(held->mutex);
      held->arrived.wait_for(lock, 10s, [&] { return held->done; });
    }
    xvfb->stop();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    std::_Exit(status);
  }).detach();

  auto result = kovraplus::app::run(std::move(backend));
  std::fprintf(stderr, "the program ended before the bench: %s\n",
               result ? ("exit code " + std::to_string(*result)).c_str() : result.error().message.c_str());
  std::_Exit(1);
}
