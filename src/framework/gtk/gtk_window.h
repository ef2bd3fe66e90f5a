// A GTK window with its WebKit web view. Internal to the GTK backend and its tests; features see
// only framework::Window. Main thread throughout, except label() and the destructor (the last
// reference may go on any thread; the widgets are then destroyed on the main thread).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/result.h"
#include "framework/app_inner.h"
#include "framework/gtk/bridge.h"
#include "framework/gtk/main_queue.h"
#include "framework/window.h"

namespace kovraplus::framework::gtk {

// Width of the grab zone along the edges of a frameless, resizable window; corners take twice as
// much along each side.
inline constexpr int RESIZE_BORDER = 5;

// How long a page that holds a close request has to answer at all before the window closes
// without it: a hung page must not keep the program from ending.
inline constexpr std::chrono::seconds PAGE_ANSWER_TIMEOUT{5};
// An ended page is loaded again at most this often in a minute; one that keeps ending is left.
inline constexpr std::size_t MAX_PAGE_ENDS_PER_MINUTE = 3;

// "index.html" and "/index.html" name the application's own content under ASSET_ORIGIN; a text
// with a scheme ("https://...", "about:blank") is taken as it is.
std::string resolve_content_url(const std::string& url);

class GtkWindowImpl final : public Window, public std::enable_shared_from_this<GtkWindowImpl> {
 public:
  struct Deps {
    App::Inner* core;
    WebKitWebContext* context;
    std::shared_ptr<MainQueue> queue;
    std::thread::id main_thread;
    std::shared_ptr<Bridge> bridge;  // null: the page gets no invoke
  };

  static Result<std::shared_ptr<GtkWindowImpl>> create(Deps deps, const WindowConfig& config,
                                                       const std::vector<std::string>& scripts);
  GtkWindowImpl(Deps deps, std::string label);
  ~GtkWindowImpl() override;

  const std::string& label() const override { return label_; }
  Result<> set_title(const std::string& title) override;
  std::string title() const override;
  std::string url() const override;
  void show() override;
  void hide() override;
  void set_focus() override;
  void minimize() override;
  void maximize() override;
  void unmaximize() override;
  bool is_maximized() const override;
  void set_fullscreen(bool on) override;
  bool is_fullscreen() const override { return fullscreen_; }
  void set_inner_size(LogicalSize size) override;
  LogicalSize inner_size() const override;
  void center() override;
  void start_dragging() override;
  void set_min_inner_size(std::optional<LogicalSize> size) override;
  void set_decorations(bool on) override;
  bool is_minimized() const override;
  double scale_factor() const override;
  std::optional<Monitor> current_monitor() const override;
  std::vector<Monitor> available_monitors() const override;
  void clear_browsing_data(std::function<void(Result<>)> done) override;
  void reload() override;
  void eval(const std::string& script) override;
  void eval_with_result(const std::string& script, std::function<void(Result<std::string>)> done) override;
  Result<unsigned long> x11_window_id() const override;
  void close() override;
  void destroy() override;

  // --- backend and tests ---
  // Null once the window is destroyed.
  GtkWindow* native_window() const { return window_ ? GTK_WINDOW(window_) : nullptr; }
  WebKitWebView* web_view() const { return view_; }
  // The application menu's bar; null when the application has no menu.
  GtkWidget* menu_bar() const { return menu_bar_; }
  // Null when the page gets no invoke.
  const std::shared_ptr<Bridge>& bridge() const { return bridge_; }
  // The backend is going: stop reporting to the core and destroy the widgets.
  void detach();

 private:
  struct Press {
    guint button = 0;
    gdouble x_root = 0, y_root = 0;
    guint32 time = 0;
  };

  void build(const WindowConfig& config, const std::vector<std::string>& scripts);
  void add_resize_edges(GtkOverlay* overlay);
  void connect_signals();
  void report(WindowEventKind kind, LogicalSize size = {});
  // Asks the core; when the page holds the close, the window goes without it unless the page
  // answers a script within PAGE_ANSWER_TIMEOUT.
  void request_close();
  void teardown();

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data);
  static void on_destroy(GtkWidget*, gpointer data);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data);
  static gboolean on_focus_in(GtkWidget*, GdkEventFocus*, gpointer data);
  static gboolean on_focus_out(GtkWidget*, GdkEventFocus*, gpointer data);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data);
  static gboolean on_view_press(GtkWidget*, GdkEventButton* event, gpointer data);
  static gboolean on_view_release(GtkWidget*, GdkEventButton* event, gpointer data);
  static gboolean on_edge_press(GtkWidget* edge, GdkEventButton* event, gpointer data);
  static void on_edge_realize(GtkWidget* edge, gpointer data);
  static gboolean on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer data);
  static gboolean on_invoke(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                            gpointer data);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer data);

  App::Inner* core_;
  WebKitWebContext* context_;
  std::shared_ptr<MainQueue> queue_;
  std::thread::id main_thread_;
  std::shared_ptr<Bridge> bridge_;
  std::string label_;

  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::vector<GtkWidget*> edges_;
  GtkWidget* menu_bar_ = nullptr;
  bool clipboard_ = false;
  bool fullscreen_ = false;
  bool have_geometry_ = false;
  int last_x_ = 0, last_y_ = 0, last_width_ = 0, last_height_ = 0;
  std::optional<Press> press_;  // the primary button press still held on the web view
  std::vector<std::chrono::steady_clock::time_point> page_ends_;  // ended web processes, last minute
};

}  // namespace kovraplus::framework::gtk
