// Start-up of the program to its rendered page, against a bare WebKitGTK window loading the same
// page from memory. Both are timed the same way from outside: from the launch until the window
// shows the page's dark background. Runs under its own Xvfb; prints both medians and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "support/temp_dir.h"
#include "support/x11_probe.h"
#include "support/xvfb.h"

using namespace std::chrono_literals;
using kovraplus::test::AppDirs;
using kovraplus::test::ChildProcess;
using kovraplus::test::X11Probe;

namespace {

// Milliseconds from launch to rendered page, or a negative number when it did not render in 30 s.
double time_to_page(const char* program, const char* title) {
  AppDirs dirs;
  X11Probe x;
  auto start = std::chrono::steady_clock::now();
  ChildProcess child(program, dirs.root(), dirs.root() / "out.txt");
  unsigned long w = 0;
  bool shown = kovraplus::test::wait_until(30s, [&] {
    if (!w) w = x.find_window(title);
    return w && x.dark_share(w) > 0.5;
  }, 2ms);
  auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  child.kill();
  return shown ? elapsed : -1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  kovraplus::test::Xvfb xvfb;
  if (auto r = xvfb.start(); !r) {
    std::fprintf(stderr, "Xvfb: %s\n", r.error().message.c_str());
    return 1;
  }
  std::vector<double> program, bare;
  time_to_page(KOVRAPLUS_BINARY, "Kovra Plus Desktop v1.12.0");  // warm the file cache
  for (int i = 0; i < runs; ++i) {
    double p = time_to_page(KOVRAPLUS_BINARY, "Kovra Plus Desktop v1.12.0");
    double b = time_to_page(BARE_WEBVIEW_BINARY, "bare webview");
    if (p < 0 || b < 0) {
      std::fprintf(stderr, "a page did not render (program %.0f ms, bare %.0f ms)\n", p, b);
      return 1;
    }
    program.push_back(p);
    bare.push_back(b);
  }
  double mp = median(program), mb = median(bare);
  std::printf("start-up to rendered page, median of %d runs\n", runs);
  std::printf("  kovraplus     %8.1f ms\n", mp);
  std::printf("  bare webview  %8.1f ms\n", mb);
  std::printf("  ratio         %8.2f (goal: at most 1.20)\n", mp / mb);
  return 0;
}
