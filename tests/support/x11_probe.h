// Looking at real windows from outside the program, as a user's screen would show them: find a
// top-level window by title, read its hints, sample its pixels. Xlib stays out of this header.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kovraplus::test {

// Polls `done` every `step` until it holds or `limit` (scaled, see timing.h) passes; returns its
// last answer.
bool wait_until(std::chrono::milliseconds limit, const std::function<bool()>& done,
                std::chrono::milliseconds step = std::chrono::milliseconds(100));

std::string read_text_file(const std::filesystem::path& p);

class X11Probe {
 public:
  X11Probe();  // opens $DISPLAY
  ~X11Probe();
  X11Probe(const X11Probe&) = delete;
  X11Probe& operator=(const X11Probe&) = delete;
  bool ok() const { return display_ != nullptr; }

  // The top-level window whose _NET_WM_NAME is `title`, or 0.
  unsigned long find_window(const std::string& title) const;
  int mapped_top_windows() const;
  // _MOTIF_WM_HINTS: whether the decorations flag is set and its value.
  std::optional<std::pair<bool, unsigned long>> motif_decorations(unsigned long window) const;
  // Width and height of the first image in _NET_WM_ICON.
  std::optional<std::pair<long, long>> icon_size(unsigned long window) const;
  // Minimum size from WM_NORMAL_HINTS.
  std::optional<std::pair<int, int>> min_size(unsigned long window) const;
  // Share of sampled pixels in the window's centre that are dark (the page's background).
  double dark_share(unsigned long window) const;
  // Share of them that are light (white text and pictures; no loading indicator has any).
  double light_share(unsigned long window) const;
  void right_click_centre(unsigned long window) const;
  // `times` left clicks at (x, y) of the window (three select a text field's whole text).
  void click(unsigned long window, int x, int y, int times = 1) const;
  // Puts the pointer and the keyboard focus on the window and types one key (an X keysym name
  // such as "Return").
  void press_key(unsigned long window, const std::string& keysym) const;
  // Types lower-case letters, digits and spaces into whatever holds the keyboard focus.
  void type_text(unsigned long window, const std::string& text) const;
  // Asks the window to close as a window manager would (WM_DELETE_WINDOW).
  void request_close(unsigned long window) const;

 private:
  double centre_share(unsigned long window, const std::function<bool(int, int, int)>& counts) const;

  void* display_ = nullptr;
};

// A child process with its standard output and error in a file.
class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::filesystem::path& cwd, const std::filesystem::path& out,
               const std::vector<std::string>& args = {});
  ~ChildProcess();  // kills it if still running
  // The exit status once it has ended within `limit` (128 + signal when killed), else nothing.
  std::optional<int> wait(std::chrono::milliseconds limit);
  void kill();
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
  bool exited_ = false;
};

}  // namespace kovraplus::test
