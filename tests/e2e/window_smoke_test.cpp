// The real program under Xvfb: it opens the main window with the page, suppresses the context menu,
// and exits 0 when the main window is closed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "support/temp_dir.h"
#include "support/xvfb.h"

// Xlib last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace kovraplus::test {
namespace {

using namespace std::chrono_literals;
constexpr const char* TITLE = "Kovra Plus Desktop v1.12.0";

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool wait_until(std::chrono::milliseconds limit, const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return done();
}

std::string window_name(Display* d, Window w) {
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(d, w, net_name, 0, 1024, False, utf8, &type, &format, &n, &after, &data) == Success && data) {
    out.assign(reinterpret_cast<char*>(data), n);
    XFree(data);
  }
  return out;
}

Window find_window(Display* d, const std::string& title) {
  Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (XQueryTree(d, root, &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n && !found; ++i) {
      if (window_name(d, children[i]) == title) found = children[i];
    }
    XFree(children);
  }
  return found;
}

int mapped_top_windows(Display* d) {
  Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned n = 0;
  int mapped = 0;
  if (XQueryTree(d, root, &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) ++mapped;
    }
    XFree(children);
  }
  return mapped;
}

// Share of pixels that are not near-white in the window's centre area.
double dark_share(Display* d, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.width < 40 || a.height < 40) return 0;
  int x0 = a.width / 4, y0 = a.height / 4, cw = a.width / 2, ch = a.height / 2;
  XImage* img = XGetImage(d, w, x0, y0, cw, ch, AllPlanes, ZPixmap);
  if (!img) return 0;
  long dark = 0, total = 0;
  for (int y = 0; y < ch; y += 4) {
    for (int x = 0; x < cw; x += 4) {
      unsigned long p = XGetPixel(img, x, y);
      int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      dark += (r + g + b) < 200;
      ++total;
    }
  }
  XDestroyImage(img);
  return total ? static_cast<double>(dark) / total : 0;
}

class Program {
 public:
  Program(const std::filesystem::path& cwd, const std::filesystem::path& out) {
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(cwd.c_str()) != 0) _exit(126);
      FILE* f = freopen(out.c_str(), "w", stdout);
      if (!f || dup2(fileno(stdout), STDERR_FILENO) < 0) _exit(126);
      execl(KOVRAPLUS_BINARY, KOVRAPLUS_BINARY, nullptr);
      _exit(127);
    }
  }
  ~Program() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // The exit status once the process has ended within `limit`, else nothing.
  std::optional<int> wait(std::chrono::milliseconds limit) {
    std::optional<int> code;
    wait_until(limit, [&] {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      return exited_;
    });
    return code;
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
};

TEST(RealWindow, OpensTheMainWindowWithThePageAndExitsCleanlyWhenItCloses) {
  Xvfb xvfb;
  ASSERT_TRUE(xvfb.start());
  AppDirs dirs;
  auto out = dirs.root() / "stdout.txt";
  Program program(dirs.root(), out);

  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  Window w = 0;
  ASSERT_TRUE(wait_until(30s, [&] { return (w = find_window(d, TITLE)) != 0; })) << read_file(out);

  // Frameless: GTK asks the window manager for no decorations.
  Atom motif = XInternAtom(d, "_MOTIF_WM_HINTS", False);
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(d, w, motif, 0, 5, False, AnyPropertyType, &type, &format, &n, &after, &data), Success);
  ASSERT_TRUE(data && n >= 3);
  auto* hints = reinterpret_cast<unsigned long*>(data);
  EXPECT_TRUE(hints[0] & 2) << "decorations flag set";
  EXPECT_EQ(hints[2], 0u) << "no decorations";
  XFree(data);

  XSizeHints size{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(d, w, &size, &supplied));
  EXPECT_TRUE(size.flags & PMinSize);
  EXPECT_EQ(size.min_width, 940);
  EXPECT_EQ(size.min_height, 690);

  // The embedded page renders: its dark background fills the window.
  EXPECT_TRUE(wait_until(30s, [&] { return dark_share(d, w) > 0.5; })) << "the page did not render\n" << read_file(out);

  // A right click opens no menu window.
  XWindowAttributes a;
  XGetWindowAttributes(d, w, &a);
  int before = mapped_top_windows(d);
  XWarpPointer(d, None, w, 0, 0, 0, 0, a.width / 2, a.height / 2);
  XTestFakeButtonEvent(d, 3, True, 0);
  XTestFakeButtonEvent(d, 3, False, 0);
  XSync(d, False);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(mapped_top_windows(d), before) << "a context menu opened";

  // Closing the window as a window manager would.
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = w;
  close.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &close);
  XFlush(d);

  auto code = program.wait(20s);
  XCloseDisplay(d);
  ASSERT_TRUE(code) << "the program did not exit\n" << read_file(out);
  EXPECT_EQ(*code, 0) << read_file(out);
  auto log = read_file(dirs.root() / "data" / "id.quendral.kovra" / "logs" / "kovraplus.log");
  EXPECT_NE(log.find("[kovraplus][INFO] Stopping blocking loop or interval process"), std::string::npos) << log;
}

TEST(RealWindow, WithoutADisplayStartUpFailsWithErrorAndCodeOne) {
  AppDirs dirs;
  auto out = dirs.root() / "stdout.txt";
  std::optional<std::string> display;
  if (const char* v = std::getenv("DISPLAY")) display = v;
  ::unsetenv("DISPLAY");
  ::setenv("WAYLAND_DISPLAY", "kovraplus-test-none", 1);
  Program program(dirs.root(), out);
  auto code = program.wait(20s);
  if (display) ::setenv("DISPLAY", display->c_str(), 1);
  ::unsetenv("WAYLAND_DISPLAY");
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 1);
  auto text = "\n" + read_file(out);
  EXPECT_NE(text.find("\nError: "), std::string::npos) << text;
}

}  // namespace
}  // namespace kovraplus::test
