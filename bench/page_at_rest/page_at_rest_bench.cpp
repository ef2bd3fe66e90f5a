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
// it runs beside the test run or scripts/run. The program is driven by clicks at places of its
// default 940×690 window, so a change of the sign-in or workspace layout moves them.
//   bench_page_at_rest [seconds per figure, default 10] [cycles, default 8] [program, default this build's]
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "support/x11_probe.h"
#include "support/xvfb.h"

using namespace std::chrono_literals;
using kovraplus::test::AppDirs;
using kovraplus::test::ChildProcess;
using kovraplus::test::read_text_file;
using kovraplus::test::wait_until;
using kovraplus::test::X11Probe;

namespace {

constexpr const char* TITLE = "Kovra Plus Desktop v1.12.0";
constexpr int MARKET_RATE = 2000;
constexpr int REST_AFTER_CYCLES = 60;

// Places in the window (its menu bar included), as the default size lays them out.
struct Point {
  int x, y;
};
constexpr Point WHATS_NEW_OK{649, 522};
constexpr Point USER_FIELD{117, 313};
constexpr Point PASSWORD_FIELD{117, 378};
constexpr Point NEW_WORKSPACE_TILE{143, 255};
constexpr Point ACCOUNT_MENU{885, 92};
constexpr Point LOGOUT{760, 270};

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
  std::printf("  %-30s %6.1f MB  (anon %6.1f, file %5.1f, shmem %5.1f; load %5.2f)\n", what, m.rss, m.anon,
              m.file, m.shmem, m.load);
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

struct Bench {
  AppDirs dirs;
  X11Probe x;
  unsigned long window = 0;
  std::filesystem::path program_out = dirs.root() / "program.txt";
  int seconds = 10;

  void click(Point p) {
    x.click(window, p.x, p.y);
    std::this_thread::sleep_for(500ms);
  }

  // Selects the whole text of the field at `p` and types `text` over it. The web view takes mouse
  // and key events through separate queues, so keys sent while it still works through the clicks
  // can overtake them and land before the caret is placed, or in the field before: on a busy
  // machine right after the start the user name came out as "od". Each step waits for the last.
  void fill(Point p, const std::string& text) {
    x.click(window, p.x, p.y, 3);
    std::this_thread::sleep_for(800ms);
    x.type_text(window, text);
    std::this_thread::sleep_for(500ms);
  }

  // Signs in as demo and waits for the program to confirm the login. What's New may come over the
  // sign-in late on a busy machine: each try closes the notice (its OK button stands over an empty
  // part of the sign-in) and types anew. A refused sign-in is not logged; it shows as a missing
  // confirmation.
  bool sign_in() {
    const std::string confirmed = "Token refresh loops restarted after login";
    int before = count(read_text_file(program_out), confirmed);
    for (int attempt = 0; attempt < 3; ++attempt) {
      click(WHATS_NEW_OK);
      fill(USER_FIELD, "demo");
      fill(PASSWORD_FIELD, "demo123");
      x.press_key(window, "Return");
      if (wait_until(15s, [&] { return count(read_text_file(program_out), confirmed) > before; })) {
        std::this_thread::sleep_for(5s);
        return true;
      }
    }
    return fail("the sign-in did not go through", program_out);
  }

  bool sign_out() {
    click(ACCOUNT_MENU);
    click(LOGOUT);
    std::this_thread::sleep_for(5s);
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  kovraplus::test::Xvfb xvfb;
  if (auto r = xvfb.start(); !r) return std::fprintf(stderr, "Xvfb: %s\n", r.error().message.c_str()), 1;
  Bench b;
  b.seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  int cycles = argc > 2 ? std::max(1, std::atoi(argv[2])) : 8;
  X11Probe& x = b.x;

  // Free ports for every server; the program and the sandbox read the deployment's from the environment.
  int gateway_port = free_port(), market_data_port = free_port(), monitor_port = free_port();
  int push_port = free_port(), push_connection_port = free_port();
  if (!gateway_port || !market_data_port || !monitor_port || !push_port || !push_connection_port)
    return fail("no free ports"), 1;
  setenv("KOVRAPLUS_SANDBOX_GATEWAY_PORT", std::to_string(gateway_port).c_str(), 1);
  setenv("KOVRAPLUS_SANDBOX_MARKET_DATA_PORT", std::to_string(market_data_port).c_str(), 1);
  setenv("KOVRAPLUS_SANDBOX_PUSH_PORT", std::to_string(push_port).c_str(), 1);
  setenv("KOVRAPLUS_SANDBOX_PUSH_CONNECTION_PORT", std::to_string(push_connection_port).c_str(), 1);

  // The program's market-data server (WebSocket), its client port for kovraplus_market, and its
  // monitoring port for the subscriptions.
  auto root = b.dirs.root();
  std::ofstream(root / "nats.conf") << "listen: \"127.0.0.1:-1\"\nhttp: \"127.0.0.1:" << monitor_port
                                    << "\"\nwebsocket {\n  listen: \"127.0.0.1:" << market_data_port
                                    << "\"\n  no_tls: true\n  compression: false\n}\n";
  auto nats_log = root / "nats.txt";
  ChildProcess nats("/usr/sbin/nats-server", root, nats_log, {"-c", (root / "nats.conf").string()});
  auto client = wait_for_line(nats_log, "Listening for client connections on [0-9.]+:[0-9]+", 10s);
  if (client.empty()) return fail("nats-server did not start", nats_log), 1;
  std::string market_url = "nats://127.0.0.1:" + client.substr(client.rfind(':') + 1);

  // The server the sandbox's own market publishes to, which the program does not hear.
  auto quiet_log = root / "quiet_nats.txt";
  ChildProcess quiet_nats("/usr/sbin/nats-server", root, quiet_log, {"-a", "127.0.0.1", "-p", "-1"});
  auto quiet = wait_for_line(quiet_log, "Listening for client connections on [0-9.]+:[0-9]+", 10s);
  if (quiet.empty()) return fail("the sandbox market's nats-server did not start", quiet_log), 1;
  std::string quiet_url = "nats://127.0.0.1:" + quiet.substr(quiet.rfind(':') + 1);

  auto sandbox_log = root / "sandbox.txt";
  ChildProcess sandbox(SANDBOX_BINARY, root, sandbox_log, {"--pki-dir", SANDBOX_PKI_DIR, "--market", quiet_url});
  if (wait_for_line(sandbox_log, "listening on ", 30s).empty()) return fail("the sandbox did not start", sandbox_log), 1;

  ChildProcess program(argc > 3 ? argv[3] : KOVRAPLUS_BINARY, root, b.program_out);
  if (!wait_until(30s, [&] { return (b.window = x.find_window(TITLE)) != 0; }))
    return fail("no main window", b.program_out), 1;
  int web = 0;
  if (!wait_until(30s, [&] { return (web = web_process_of(program.pid())) != 0; }))
    return fail("no web process", b.program_out), 1;
  if (!wait_until(30s, [&] { return x.light_share(b.window) > 0.002; })) return fail("no screen showed"), 1;
  // The sign-in screen is measured after the last sign-out, once the start's work is over.
  std::this_thread::sleep_for(8s);
  b.click(WHATS_NEW_OK);
  if (!b.sign_in()) return 1;
  b.click(NEW_WORKSPACE_TILE);
  std::this_thread::sleep_for(5s);
  double at_rest = cpu_percent(web, b.seconds);
  // The stocks the page follows by their last price: the footer's trending strip, with no widget open.
  auto subjects = [&] {
    return output_of("curl -s 'http://127.0.0.1:" + std::to_string(monitor_port) + "/subsz?subs=1&limit=10000'");
  };
  int trending = count(subjects(), std::string("kovra+.mi.lastprice"));

  double with_market = 0;
  {
    ChildProcess market(MARKET_BINARY, root, root / "market.txt",
                        {"--nats", market_url, "--clock", "open", "--rate", std::to_string(MARKET_RATE)});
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
  b.sign_out();
  double sign_in_screen = cpu_percent(web, b.seconds);

  std::printf("web process CPU, share of one core over %d s each\n", b.seconds);
  std::printf("  sign-in screen                %6.1f %%\n", sign_in_screen);
  std::printf("  signed in, at rest            %6.1f %%  (goal: under 5 %%)\n", at_rest);
  std::printf("  signed in, market %d msg/s  %6.1f %%  (goal: under 25 %%; the trending strip follows %d stocks%s)\n",
              MARKET_RATE, with_market, trending, trending == 0 ? ": not live" : "");
  std::printf("web process resident memory, signed in at rest\n");
  print_memory("after the first sign-in", first);
  for (std::size_t i = 0; i < after_cycle.size(); ++i)
    print_memory(("after sign-out and sign-in " + std::to_string(i + 1)).c_str(), after_cycle[i]);
  print_memory(("then " + std::to_string(REST_AFTER_CYCLES) + " s at rest").c_str(), rested);
  std::printf("  growth per cycle               %6.1f MB\n", (after_cycle.back().rss - first.rss) / cycles);
  // The first cycles also warm what the engine keeps once (code of the page's scripts, fonts).
  if (cycles >= 4) {
    std::size_t half = after_cycle.size() / 2;
    std::printf("  over the later %zu cycles        %6.1f MB per cycle\n", after_cycle.size() - half,
                (after_cycle.back().rss - after_cycle[half - 1].rss) /
                    static_cast<double>(after_cycle.size() - half));
  }
  std::printf("market-data subscriptions after the first sign-in %d, after each cycle:", first_subscriptions);
  for (int n : subscriptions_after_cycle) std::printf(" %d", n);
  std::printf("\n");
  return 0;
}
