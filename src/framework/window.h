// A native window with its web view. Owned by the framework; features hold it by shared pointer.
// Every method runs on the main thread unless it says otherwise.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "framework/types.h"

namespace kovraplus::framework {

// A display as the desktop reports it; position and size in physical pixels.
struct Monitor {
  std::string name;
  int x = 0, y = 0;
  int width = 0, height = 0;
  double scale_factor = 1.0;
  friend bool operator==(const Monitor&, const Monitor&) = default;
};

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
  // As eval, and `done` hears the script's value as JSON text ("undefined" for undefined) or its
  // exception, on the main thread, possibly later. A window without a page of its own fails at once.
  virtual void eval_with_result(const std::string& script, std::function<void(Result<std::string>)> done) {
    (void)script;
    done(fail("the window has no page of its own to run a script in"));
  }

  // The smallest inner size the user may give the window; nullopt lifts the limit.
  virtual void set_min_inner_size(std::optional<LogicalSize> size) = 0;
  virtual void set_decorations(bool on) = 0;
  virtual bool is_minimized() const = 0;
  // Physical pixels per logical pixel.
  virtual double scale_factor() const = 0;
  // The display that shows most of the window; nullopt when none is known.
  virtual std::optional<Monitor> current_monitor() const = 0;
  virtual std::vector<Monitor> available_monitors() const = 0;
  // Clears the stored site data of the web view (cookies, caches, local storage); `done` hears the
  // outcome on the main thread, possibly later.
  virtual void clear_browsing_data(std::function<void(Result<>)> done) = 0;

  // The X11 id of the top-level window, for reading its pixels over a connection of one's own.
  // Fails when there is none: not shown yet, another display system, or no native window at all.
  virtual Result<unsigned long> x11_window_id() const { return fail("the window has no native window"); }

  // Asks the window to close: a CloseRequested event is sent first (the page may cancel there).
  virtual void close() = 0;
  // Destroys the window at once, without asking.
  virtual void destroy() = 0;
};

}  // namespace kovraplus::framework
