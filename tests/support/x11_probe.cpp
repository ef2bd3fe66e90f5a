/*
 * Inspects and drives another program's windows through Xlib, and runs such a program as a child
 * process. A test usually gets a window id from find_window() and hands it to the property
 * readers, the pixel samplers or the input methods, which send XTest events through the server as
 * if from real devices. These all share one display connection, so ok() must hold before they are
 * called. ChildProcess tracks in exited_ whether its child has been reaped, and its wait() polls
 * through wait_until().
 */
#include "support/x11_probe.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "support/timing.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace kovraplus::test {

namespace {
Display* dpy(void* d) { return static_cast<Display*>(d); }

std::string window_name(Display* d, Window w) {
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  std::string out;
  // The length counts 32-bit units, so up to 4096 bytes of title are read. A property of another
  // type than UTF8_STRING yields no items and so an empty name.
  if (XGetWindowProperty(d, w, net_name, 0, 1024, False, utf8, &type, &format, &n, &after, &data) == Success && data) {
    out.assign(reinterpret_cast<char*>(data), n);
    XFree(data);
  }
  return out;
}

// Visits only the direct children of the root, from the bottom of the stacking order to the top,
// until f returns false.
template <class F>
void for_each_top_window(Display* d, F f) {
  Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned n = 0;
  if (XQueryTree(d, root, &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n; ++i) {
      if (!f(children[i])) break;
    }
    XFree(children);
  }
}
}  // namespace

bool wait_until(std::chrono::milliseconds limit, const std::function<bool()>& done, std::chrono::milliseconds step) {
  auto end = std::chrono::steady_clock::now() + scaled(limit);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(step);
  }
  // One more check after the deadline, so done runs at least once even with a zero limit and a
  // success during the last sleep still counts. The step itself is not scaled.
  return done();
}

std::string read_text_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Windows of the program under test come and go while we look; a vanished one is not an error.
static int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// Xlib's default handler ends the process on an error such as BadWindow. The replacement applies
// to the whole process and stays after the probe is gone; failed requests then show only in their
// return values.
X11Probe::X11Probe() : display_(XOpenDisplay(nullptr)) { XSetErrorHandler(ignore_x_errors); }
X11Probe::~X11Probe() {
  if (display_) XCloseDisplay(dpy(display_));
}

unsigned long X11Probe::find_window(const std::string& title) const {
  Window found = 0;
  // With several windows of the same title, the lowest in the stacking order wins, since the walk
  // stops at the first match.
  for_each_top_window(dpy(display_), [&](Window w) {
    if (window_name(dpy(display_), w) == title) found = w;
    return found == 0;
  });
  return found;
}

int X11Probe::mapped_top_windows() const {
  int mapped = 0;
  for_each_top_window(dpy(display_), [&](Window w) {
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy(display_), w, &a) && a.map_state == IsViewable) ++mapped;
    return true;
  });
  return mapped;
}

std::optional<std::pair<bool, unsigned long>> X11Probe::motif_decorations(unsigned long window) const {
  Display* d = dpy(display_);
  Atom motif = XInternAtom(d, "_MOTIF_WM_HINTS", False);
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, window, motif, 0, 5, False, AnyPropertyType, &type, &format, &n, &after, &data) != Success ||
      !data) {
    return std::nullopt;
  }
  std::optional<std::pair<bool, unsigned long>> out;
  if (n >= 3) {
    // Xlib returns format-32 items as longs, even where a long has 64 bits. Item 0 holds the
    // flags, whose bit 2 says that item 2, the decorations, is meaningful: flags 2 and decorations
    // 0 give {true, 0}, an undecorated window.
    auto* hints = reinterpret_cast<unsigned long*>(data);
    out = std::pair{(hints[0] & 2) != 0, hints[2]};
  }
  XFree(data);
  return out;
}

std::optional<std::pair<long, long>> X11Probe::icon_size(unsigned long window) const {
  Display* d = dpy(display_);
  Atom icon = XInternAtom(d, "_NET_WM_ICON", False);
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  // An icon starts with its width and height, so two items are enough and the pixels are not
  // transferred.
  if (XGetWindowProperty(d, window, icon, 0, 2, False, XA_CARDINAL, &type, &format, &n, &after, &data) != Success ||
      !data) {
    return std::nullopt;
  }
  std::optional<std::pair<long, long>> out;
  if (n == 2) {
    auto* v = reinterpret_cast<long*>(data);
    out = std::pair{v[0], v[1]};
  }
  XFree(data);
  return out;
}

std::optional<std::pair<int, int>> X11Probe::min_size(unsigned long window) const {
  XSizeHints size{};
  long supplied = 0;
  // The hints can exist without a minimum size; only the PMinSize flag makes the two fields valid.
  if (!XGetWMNormalHints(dpy(display_), window, &size, &supplied) || !(size.flags & PMinSize)) return std::nullopt;
  return std::pair{size.min_width, size.min_height};
}

double X11Probe::dark_share(unsigned long window) const {
  // The channel sum runs from 0 to 765: grey 60 sums to 180 and counts as dark, grey 70 sums to
  // 210 and does not.
  return centre_share(window, [](int r, int g, int b) { return r + g + b < 200; });
}

double X11Probe::light_share(unsigned long window) const {
  // Grey 210 sums to 630 and counts as light. Sums from 200 to 600 are neither dark nor light, so
  // the two shares need not add up to 1.
  return centre_share(window, [](int r, int g, int b) { return r + g + b > 600; });
}

// Samples every fourth pixel each way in the middle half of the window. At 1280x1024 that is a
// 640x512 area from (320, 256), giving 160 * 128 = 20480 samples. A hidden or tiny window and a
// failed capture also give 0, so 0 alone does not prove that the window was drawn.
double X11Probe::centre_share(unsigned long window, const std::function<bool(int, int, int)>& counts) const {
  Display* d = dpy(display_);
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, window, &a) || a.map_state != IsViewable || a.width < 40 || a.height < 40) return 0;
  int x0 = a.width / 4, y0 = a.height / 4, cw = a.width / 2, ch = a.height / 2;
  XImage* img = XGetImage(d, window, x0, y0, cw, ch, AllPlanes, ZPixmap);
  if (!img) return 0;
  long counted = 0, total = 0;
  for (int y = 0; y < ch; y += 4) {
    for (int x = 0; x < cw; x += 4) {
      unsigned long p = XGetPixel(img, x, y);
      // Assumes a visual with 8 bits per channel and red in the highest of the three bytes.
      int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      counted += counts(r, g, b);
      ++total;
    }
  }
  XDestroyImage(img);
  return total ? static_cast<double>(counted) / total : 0;
}

void X11Probe::right_click_centre(unsigned long window) const {
  Display* d = dpy(display_);
  XWindowAttributes a;
  XGetWindowAttributes(d, window, &a);
  // XTest button events carry no window and land wherever the pointer is, so the pointer moves
  // first. The final XSync returns once the server has processed the requests.
  XWarpPointer(d, None, window, 0, 0, 0, 0, a.width / 2, a.height / 2);
  XTestFakeButtonEvent(d, 3, True, 0);
  XTestFakeButtonEvent(d, 3, False, 0);
  XSync(d, False);
}

void X11Probe::press_key(unsigned long window, const std::string& keysym) const {
  Display* d = dpy(display_);
  XWindowAttributes a;
  XGetWindowAttributes(d, window, &a);
  XWarpPointer(d, None, window, 0, 0, 0, 0, a.width / 2, a.height / 2);
  // Key events follow the keyboard focus, so it is set explicitly before the key goes down.
  XSetInputFocus(d, window, RevertToParent, CurrentTime);
  KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysym.c_str()));
  XTestFakeKeyEvent(d, code, True, 0);
  XTestFakeKeyEvent(d, code, False, 0);
  XSync(d, False);
}

void X11Probe::click(unsigned long window, int x, int y, int times) const {
  Display* d = dpy(display_);
  XWarpPointer(d, None, window, 0, 0, 0, 0, x, y);
  XSync(d, False);
  for (int i = 0; i < times; ++i) {
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    XSync(d, False);
  }
}

void X11Probe::type_text(unsigned long window, const std::string& text) const {
  (void)window;
  Display* d = dpy(display_);
  for (char c : text) {
    // Letters and digits are their own keysym names, but a blank is called "space". No Shift is
    // pressed, so a capital would come out as its key's unshifted character.
    std::string name = c == ' ' ? "space" : std::string(1, c);
    KeyCode code = XKeysymToKeycode(d, XStringToKeysym(name.c_str()));
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void X11Probe::request_close(unsigned long window) const {
  Display* d = dpy(display_);
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server sends the event to the client that created the window.
  // That client decides whether to close.
  XSendEvent(d, window, False, NoEventMask, &close);
  XFlush(d);
}

ChildProcess::ChildProcess(const std::string& program, const std::filesystem::path& cwd,
                           const std::filesystem::path& out, const std::vector<std::string>& args) {
  pid_ = fork();
  if (pid_ == 0) {
    // The directory changes first, so a relative output or program path is resolved against cwd.
    // Exit code 126 means that this setup failed, 127 that execv did.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    FILE* f = freopen(out.c_str(), "w", stdout);
    if (!f || dup2(fileno(stdout), STDERR_FILENO) < 0) _exit(126);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
}

ChildProcess::~ChildProcess() {
  // Once reaped, the pid may belong to another process, so exited_ must prevent any further
  // signal.
  if (pid_ > 0 && !exited_) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void ChildProcess::kill() {
  if (pid_ > 0 && !exited_) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    exited_ = true;
  }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit) {
  std::optional<int> code;
  wait_until(limit, [&] {
    int status = 0;
    if (!exited_ && waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      // An exit with 3 gives 3, a death by SIGKILL gives 128 + 9 = 137. The status is available
      // only to the call that reaps the child; a later wait(), or one after kill(), returns
      // nothing.
      code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return exited_;
  }, std::chrono::milliseconds(20));
  return code;
}

}  // namespace kovraplus::test
