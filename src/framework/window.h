// A native window with its web view. Owned by the framework; features hold it by shared pointer.
// Every method runs on the main thread unless it says otherwise.
#pragma once

#include <string>

#include "common/result.h"
#include "framework/types.h"

namespace kovraplus::framework {

class Window {
 public:
  virtual ~Window() = default;

  // Any thread.
  virtual const std::string& label() const = 0;

  virtual Result<> set_title(const std::string& title) = 0;
  virtual std::string title() const = 0;
  virtual std::string url() const = 0;

  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void set_focus() = 0;
  virtual void minimize() = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  virtual bool is_maximized() const = 0;
  virtual void set_fullscreen(bool on) = 0;
  virtual bool is_fullscreen() const = 0;
  virtual void set_inner_size(LogicalSize size) = 0;
  virtual LogicalSize inner_size() const = 0;
  virtual void center() = 0;
  // Starts moving the window with the pointer, as a title bar would (frameless windows).
  virtual void start_dragging() = 0;

  virtual void reload() = 0;
  // Runs script text in the top-level document. The script is the caller's; never pass outside text.
  virtual void eval(const std::string& script) = 0;

  // The X11 id of the top-level window, for reading its pixels over a connection of one's own.
  // Fails when there is none: not shown yet, another display system, or no native window at all.
  virtual Result<unsigned long> x11_window_id() const { return fail("the window has no native window"); }

  // Asks the window to close: a CloseRequested event is sent first (the page may cancel there).
  virtual void close() = 0;
  // Destroys the window at once, without asking.
  virtual void destroy() = 0;
};

}  // namespace kovraplus::framework
