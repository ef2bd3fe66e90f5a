#include "framework/gtk/gtk_window.h"

#include <gdk/gdkx.h>

#include <array>
#include <cctype>

#include "common/cloexec.h"
#include "framework/gtk/menu_bar.h"
#include "framework/gtk/uri_scheme.h"
#include "log/log.h"
#include "platform/gpu.h"

namespace kovraplus::framework::gtk {

namespace {

// Signal handlers reach their window through a weak link kept on each widget, so a signal that
// arrives while (or after) the window object goes away finds nothing instead of a dangling pointer.
using WindowLink = std::weak_ptr<GtkWindowImpl>;
constexpr const char* LINK_KEY = "kovraplus-window-link";

WindowLink* link_of(gpointer instance, const std::shared_ptr<GtkWindowImpl>& self) {
  auto* link = static_cast<WindowLink*>(g_object_get_data(G_OBJECT(instance), LINK_KEY));
  if (link) return link;
  link = new WindowLink(self);
  g_object_set_data_full(G_OBJECT(instance), LINK_KEY, link,
                         [](gpointer p) { delete static_cast<WindowLink*>(p); });
  return link;
}

std::shared_ptr<GtkWindowImpl> lock(gpointer data) {
  return static_cast<WindowLink*>(data)->lock();
}

struct EdgeSpec {
  GdkWindowEdge edge;
  const char* cursor;
  GtkAlign halign, valign;
  int width, height;  // -1: fill along this side
};

constexpr int CORNER = 2 * RESIZE_BORDER;

// Sides first, corners after: overlay children stack in the order they are added.
constexpr std::array<EdgeSpec, 8> EDGES{{
    {GDK_WINDOW_EDGE_NORTH, "n-resize", GTK_ALIGN_FILL, GTK_ALIGN_START, -1, RESIZE_BORDER},
    {GDK_WINDOW_EDGE_SOUTH, "s-resize", GTK_ALIGN_FILL, GTK_ALIGN_END, -1, RESIZE_BORDER},
    {GDK_WINDOW_EDGE_WEST, "w-resize", GTK_ALIGN_START, GTK_ALIGN_FILL, RESIZE_BORDER, -1},
    {GDK_WINDOW_EDGE_EAST, "e-resize", GTK_ALIGN_END, GTK_ALIGN_FILL, RESIZE_BORDER, -1},
    {GDK_WINDOW_EDGE_NORTH_WEST, "nw-resize", GTK_ALIGN_START, GTK_ALIGN_START, CORNER, CORNER},
    {GDK_WINDOW_EDGE_NORTH_EAST, "ne-resize", GTK_ALIGN_END, GTK_ALIGN_START, CORNER, CORNER},
    {GDK_WINDOW_EDGE_SOUTH_WEST, "sw-resize", GTK_ALIGN_START, GTK_ALIGN_END, CORNER, CORNER},
    {GDK_WINDOW_EDGE_SOUTH_EAST, "se-resize", GTK_ALIGN_END, GTK_ALIGN_END, CORNER, CORNER},
}};
constexpr const char* EDGE_KEY = "kovraplus-edge";
// The script world that asks a page whether it still answers.
constexpr const char* PROBE_WORLD = "kovraplus-probe";

bool has_scheme(const std::string& url) {
  // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
  if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return false;
  for (char c : url) {
    if (c == ':') return true;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

template <class Handler>
void connect(gpointer instance, const char* signal, Handler handler, WindowLink* link) {
  g_signal_connect(instance, signal, G_CALLBACK(handler), link);
}

}  // namespace

std::string resolve_content_url(const std::string& url) {
  if (has_scheme(url)) return url;
  std::string_view path = url;
  while (path.starts_with('/')) path.remove_prefix(1);
  return std::string(ASSET_ORIGIN) + "/" + std::string(path);
}

// ---------------------------------------------------------------- creation

GtkWindowImpl::GtkWindowImpl(Deps deps, std::string label)
    : core_(deps.core),
      context_(deps.context),
      queue_(std::move(deps.queue)),
      main_thread_(deps.main_thread),
      bridge_(std::move(deps.bridge)),
      label_(std::move(label)) {}

Result<std::shared_ptr<GtkWindowImpl>> GtkWindowImpl::create(Deps deps, const WindowConfig& config,
                                                             const std::vector<std::string>& scripts) {
  auto window = std::make_shared<GtkWindowImpl>(std::move(deps), config.label);
  window->build(config, scripts);
  return window;
}

void GtkWindowImpl::build(const WindowConfig& config, const std::vector<std::string>& scripts) {
  clipboard_ = config.clipboard;

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The page scripts carry the machine's details and the page's hooks: our own pages only, never a
  // page of another origin that the window was opened on or navigated to.
  for (const auto& source : scripts) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, Bridge::page_patterns(), nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  if (bridge_) {
    // Last, so window.__KOVRAPLUS__ exists when it adds invoke; still before any page script.
    WebKitUserScript* script =
        webkit_user_script_new(Bridge::page_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, Bridge::page_patterns(), nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    // The handler exists in the bridge's own world only, and that world's script in our top frame
    // only: no frame can reach it, whatever it knows.
    WebKitUserScript* relay = webkit_user_script_new_for_world(
        bridge_->world_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, BRIDGE_WORLD, Bridge::page_patterns(), nullptr);
    webkit_user_content_manager_add_script(content, relay);
    webkit_user_script_unref(relay);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, BRIDGE_HANDLER,
                                                                            BRIDGE_WORLD);
  }

  WebKitSettings* settings = webkit_settings_new();
  if (config.user_agent) webkit_settings_set_user_agent(settings, config.user_agent->c_str());
  webkit_settings_set_javascript_can_access_clipboard(settings, config.clipboard);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  // The page moves only forward (a sign-out loads the sign-in anew): a document kept for going
  // back would only hold its memory.
  webkit_settings_set_enable_page_cache(settings, FALSE);
  // Without a GPU the compositor blends every layer of the whole window on the CPU for each
  // change, however small (a price in the footer); painting only what changed costs a third.
  if (platform::software_rendering_only()) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    log::get("kovraplus::window").info("no GPU: the page of window `{}` is drawn without compositing", label_);
  }

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                       content, "settings", settings, nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  g_object_set_data_full(G_OBJECT(view_), WINDOW_LABEL_KEY, g_strdup(label_.c_str()), g_free);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(window_);
  gtk_window_set_title(win, config.title.c_str());
  gtk_window_set_decorated(win, config.decorations);
  gtk_window_set_resizable(win, config.resizable);
  if (config.inner_size) {
    gtk_window_set_default_size(win, static_cast<int>(config.inner_size->width),
                                static_cast<int>(config.inner_size->height));
  }
  if (config.min_inner_size) {
    GdkGeometry geometry{};
    geometry.min_width = static_cast<int>(config.min_inner_size->width);
    geometry.min_height = static_cast<int>(config.min_inner_size->height);
    gtk_window_set_geometry_hints(win, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (config.centered) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  gtk_window_set_focus_on_map(win, config.focused);
  if (config.maximized) gtk_window_maximize(win);
  gtk_window_set_keep_above(win, config.always_on_top);

  // Drag and drop: WebKitGTK's own drop target on the view turns a drag into the page's dragenter,
  // dragover and drop events (files included), so with drag_drop off nothing is changed here.
  // Unsetting the view's drag destination would keep drag events from the page altogether. The
  // framework has no native drop event, so drag_drop on behaves the same for now.
  // A first click on an inactive window reaches the page on X11 anyway: accept_first_mouse needs
  // nothing here.

  GtkWidget* body = GTK_WIDGET(view_);
  if (!config.decorations && config.resizable) {
    body = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(body), GTK_WIDGET(view_));
    add_resize_edges(GTK_OVERLAY(body));
  }
  if (core_ && core_->menu) {
    // The application menu heads every window, above its page.
    GtkAccelGroup* accel_group = gtk_accel_group_new();
    gtk_window_add_accel_group(win, accel_group);
    menu_bar_ = build_menu_bar(*core_->menu, core_, weak_from_this(), accel_group);
    g_object_unref(accel_group);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(box), menu_bar_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), body, TRUE, TRUE, 0);
    body = box;
  }
  gtk_container_add(GTK_CONTAINER(window_), body);
  gtk_widget_show_all(gtk_bin_get_child(GTK_BIN(window_)));
  // The page gets the keys from the start, not only after a first click.
  if (config.focused) gtk_widget_grab_focus(GTK_WIDGET(view_));

  if (!config.minimizable || !config.maximizable) {
    // GTK has no switch for these buttons; the window manager reads them from the window's Motif
    // hints, which exist once the window is realized. GDK_FUNC_ALL with others lists exceptions.
    gtk_widget_realize(window_);
    int functions = GDK_FUNC_ALL;
    if (!config.minimizable) functions |= GDK_FUNC_MINIMIZE;
    if (!config.maximizable) functions |= GDK_FUNC_MAXIMIZE;
    gdk_window_set_functions(gtk_widget_get_window(window_), static_cast<GdkWMFunction>(functions));
  }

  connect_signals();
  webkit_web_view_load_uri(view_, resolve_content_url(config.url).c_str());

  if (config.visible) {
    gtk_widget_show(window_);
    if (config.focused) gtk_window_present(win);
  }
}

// A frameless window has no border for the window manager to grab, and the web view takes every
// pointer event it sees. Thin input-only strips above the view's edges take the presses there and
// hand them to the window manager as a resize.
void GtkWindowImpl::add_resize_edges(GtkOverlay* overlay) {
  for (const auto& spec : EDGES) {
    GtkWidget* box = gtk_event_box_new();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
    gtk_widget_set_halign(box, spec.halign);
    gtk_widget_set_valign(box, spec.valign);
    gtk_widget_set_size_request(box, spec.width, spec.height);
    g_object_set_data(G_OBJECT(box), EDGE_KEY, const_cast<EdgeSpec*>(&spec));
    gtk_overlay_add_overlay(overlay, box);
    edges_.push_back(box);
  }
}

void GtkWindowImpl::connect_signals() {
  auto self = shared_from_this();
  WindowLink* on_window = link_of(window_, self);
  connect(window_, "delete-event", &on_delete, on_window);
  connect(window_, "destroy", &on_destroy, on_window);
  connect(window_, "configure-event", &on_configure, on_window);
  connect(window_, "focus-in-event", &on_focus_in, on_window);
  connect(window_, "focus-out-event", &on_focus_out, on_window);
  connect(window_, "window-state-event", &on_window_state, on_window);

  WindowLink* on_view = link_of(view_, self);
  // Handlers connected here run before WebKit's own class handlers.
  connect(view_, "button-press-event", &on_view_press, on_view);
  connect(view_, "button-release-event", &on_view_release, on_view);
  connect(view_, "permission-request", &on_permission, on_view);
  connect(view_, "web-process-terminated", &on_web_process_terminated, on_view);
  connect(view_, "load-changed", &on_load_changed, on_view);
  if (bridge_) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
    std::string signal = std::string("script-message-with-reply-received::") + BRIDGE_HANDLER;
    connect(content, signal.c_str(), &on_invoke, link_of(content, self));
  }
  // The page cancels the context menu itself; this keeps the native menu away even if it does not.
  g_signal_connect(view_, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                  gpointer) -> gboolean { return TRUE; }),
                   nullptr);

  for (GtkWidget* box : edges_) {
    WindowLink* on_edge = link_of(box, self);
    connect(box, "button-press-event", &on_edge_press, on_edge);
    connect(box, "realize", &on_edge_realize, on_edge);
  }
}

// ---------------------------------------------------------------- teardown

GtkWindowImpl::~GtkWindowImpl() {
  teardown();
}

void GtkWindowImpl::teardown() {
  GtkWidget* window = std::exchange(window_, nullptr);
  view_ = nullptr;
  menu_bar_ = nullptr;
  edges_.clear();
  if (!window) return;
  // Handlers find an expired link from here on; only the widgets remain to be destroyed.
  if (std::this_thread::get_id() == main_thread_) {
    gtk_widget_destroy(window);
  } else if (queue_) {
    queue_->post([window] { gtk_widget_destroy(window); });
  }
}

void GtkWindowImpl::detach() {
  core_ = nullptr;
  if (window_) gtk_widget_destroy(window_);
}

void GtkWindowImpl::report(WindowEventKind kind, LogicalSize size) {
  if (core_) core_->window_event(*this, WindowEvent{kind, size});
}

// ---------------------------------------------------------------- signals

gboolean GtkWindowImpl::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  // The core decides; it destroys the window unless the close is prevented.
  if (auto self = lock(data)) self->request_close();
  return TRUE;
}

void GtkWindowImpl::on_destroy(GtkWidget*, gpointer data) {
  auto self = lock(data);
  if (!self || !self->window_) return;
  self->window_ = nullptr;
  self->view_ = nullptr;
  self->edges_.clear();
  self->press_.reset();
  self->report(WindowEventKind::Destroyed);
}

gboolean GtkWindowImpl::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto self = lock(data);
  if (!self || !self->window_) return FALSE;
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(self->window_), &width, &height);
  bool first = !self->have_geometry_;
  bool moved = first || event->x != self->last_x_ || event->y != self->last_y_;
  bool resized = first || width != self->last_width_ || height != self->last_height_;
  self->have_geometry_ = true;
  self->last_x_ = event->x;
  self->last_y_ = event->y;
  self->last_width_ = width;
  self->last_height_ = height;
  if (resized) self->report(WindowEventKind::Resized, LogicalSize{double(width), double(height)});
  if (moved && self->window_) self->report(WindowEventKind::Moved);
  return FALSE;
}

gboolean GtkWindowImpl::on_focus_in(GtkWidget*, GdkEventFocus*, gpointer data) {
  if (auto self = lock(data)) self->report(WindowEventKind::Focused);
  return FALSE;
}

gboolean GtkWindowImpl::on_focus_out(GtkWidget*, GdkEventFocus*, gpointer data) {
  if (auto self = lock(data)) self->report(WindowEventKind::Unfocused);
  return FALSE;
}

gboolean GtkWindowImpl::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto self = lock(data);
  if (!self) return FALSE;
  self->fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  // A maximised, tiled or fullscreen window is not resized from its edges.
  bool edges = (event->new_window_state &
                (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED)) == 0;
  for (GtkWidget* box : self->edges_) gtk_widget_set_visible(box, edges);
  return FALSE;
}

gboolean GtkWindowImpl::on_view_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto self = lock(data);
  if (self && event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
    self->press_ = Press{event->button, event->x_root, event->y_root, event->time};
  }
  return FALSE;
}

gboolean GtkWindowImpl::on_view_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto self = lock(data);
  if (self && event->button == GDK_BUTTON_PRIMARY) self->press_.reset();
  return FALSE;
}

gboolean GtkWindowImpl::on_edge_press(GtkWidget* edge, GdkEventButton* event, gpointer data) {
  auto self = lock(data);
  if (!self || !self->window_) return FALSE;
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return TRUE;
  const auto* spec = static_cast<const EdgeSpec*>(g_object_get_data(G_OBJECT(edge), EDGE_KEY));
  gtk_window_begin_resize_drag(GTK_WINDOW(self->window_), spec->edge, static_cast<gint>(event->button),
                               static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                               event->time);
  return TRUE;
}

void GtkWindowImpl::on_edge_realize(GtkWidget* edge, gpointer) {
  // An input-only event box draws into its parent's window, which the overlay creates for this
  // child alone; the cursor set there covers exactly the strip.
  const auto* spec = static_cast<const EdgeSpec*>(g_object_get_data(G_OBJECT(edge), EDGE_KEY));
  GdkWindow* window = gtk_widget_get_window(edge);
  GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(window), spec->cursor);
  gdk_window_set_cursor(window, cursor);
  if (cursor) g_object_unref(cursor);
}

gboolean GtkWindowImpl::on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
  auto self = lock(data);
  if (!self || !WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return FALSE;
  if (self->clipboard_) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

gboolean GtkWindowImpl::on_invoke(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                  gpointer data) {
  auto self = lock(data);
  if (!self || !self->core_ || !self->view_ || !self->bridge_) {
    webkit_script_message_reply_return_error_message(reply, "the application has ended");
    return TRUE;
  }
  self->bridge_->accept(*self->core_, self, webkit_web_view_get_uri(self->view_), message, reply);
  return TRUE;
}

void GtkWindowImpl::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto self = lock(data);
  if (self && self->core_ && event == WEBKIT_LOAD_STARTED) self->core_->page_loading(*self);
}

void GtkWindowImpl::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                              gpointer data) {
  auto self = lock(data);
  if (!self) return;
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "out of memory"
                                                                         : "terminated";
  // What waited on the page went with it: its hold on a close and its calls.
  if (self->core_) self->core_->page_loading(*self);
  if (self->bridge_) self->bridge_->drop_calls_of(self->label_);
  // Loaded again as at a start, so it reads the session anew; a page that keeps ending is left.
  auto now = std::chrono::steady_clock::now();
  std::erase_if(self->page_ends_, [&](auto t) { return now - t > std::chrono::minutes(1); });
  self->page_ends_.push_back(now);
  auto& log = log::get("kovraplus::framework");
  if (self->page_ends_.size() > MAX_PAGE_ENDS_PER_MINUTE || !self->view_) {
    log.error("the page of window `{}` has ended ({}) {} times in a minute; not loading it again", self->label_,
              why, self->page_ends_.size());
    return;
  }
  log.error("the page of window `{}` has ended ({}); loading it again", self->label_, why);
  make_descriptors_close_on_exec();  // the new web process inherits what is left open
  webkit_web_view_reload(self->view_);
}

// ---------------------------------------------------------------- Window

Result<> GtkWindowImpl::set_title(const std::string& title) {
  if (!window_) return fail("the window is gone");
  gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
  return {};
}

std::string GtkWindowImpl::title() const {
  if (!window_) return {};
  const char* title = gtk_window_get_title(GTK_WINDOW(window_));
  return title ? title : "";
}

std::string GtkWindowImpl::url() const {
  if (!view_) return {};
  const char* uri = webkit_web_view_get_uri(view_);
  return uri ? uri : "";
}

Result<unsigned long> GtkWindowImpl::x11_window_id() const {
  if (!window_) return fail("the window is gone");
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (!gdk) return fail("the window is not shown yet");
  if (!GDK_IS_X11_WINDOW(gdk)) return fail("the window is not on an X11 display");
  return static_cast<unsigned long>(gdk_x11_window_get_xid(gdk));
}

void GtkWindowImpl::show() {
  if (window_) gtk_widget_show(window_);
}

void GtkWindowImpl::hide() {
  if (window_) gtk_widget_hide(window_);
}

void GtkWindowImpl::set_focus() {
  if (window_) gtk_window_present(GTK_WINDOW(window_));
}

void GtkWindowImpl::minimize() {
  if (window_) gtk_window_iconify(GTK_WINDOW(window_));
}

void GtkWindowImpl::maximize() {
  if (window_) gtk_window_maximize(GTK_WINDOW(window_));
}

void GtkWindowImpl::unmaximize() {
  if (window_) gtk_window_unmaximize(GTK_WINDOW(window_));
}

bool GtkWindowImpl::is_maximized() const {
  return window_ && gtk_window_is_maximized(GTK_WINDOW(window_));
}

void GtkWindowImpl::set_fullscreen(bool on) {
  if (!window_) return;
  if (on) {
    gtk_window_fullscreen(GTK_WINDOW(window_));
  } else {
    gtk_window_unfullscreen(GTK_WINDOW(window_));
  }
}

void GtkWindowImpl::set_inner_size(LogicalSize size) {
  if (window_)
    gtk_window_resize(GTK_WINDOW(window_), static_cast<int>(size.width), static_cast<int>(size.height));
}

LogicalSize GtkWindowImpl::inner_size() const {
  if (!window_) return {};
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  return {double(width), double(height)};
}

void GtkWindowImpl::center() {
  if (!window_) return;
  GtkWindow* win = GTK_WINDOW(window_);
  GdkWindow* native = gtk_widget_get_window(window_);
  if (!native || !gtk_widget_get_mapped(window_)) {
    gtk_window_set_position(win, GTK_WIN_POS_CENTER);
    return;
  }
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gtk_widget_get_display(window_), native);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0, height = 0;
  gtk_window_get_size(win, &width, &height);
  gtk_window_move(win, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

void GtkWindowImpl::set_min_inner_size(std::optional<LogicalSize> size) {
  if (!window_) return;
  GdkGeometry geometry{};
  if (size) {
    geometry.min_width = static_cast<int>(size->width);
    geometry.min_height = static_cast<int>(size->height);
  }
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, size ? &geometry : nullptr,
                                size ? GDK_HINT_MIN_SIZE : GdkWindowHints(0));
}

void GtkWindowImpl::set_decorations(bool on) {
  if (window_) gtk_window_set_decorated(GTK_WINDOW(window_), on);
}

bool GtkWindowImpl::is_minimized() const {
  GdkWindow* gdk = window_ ? gtk_widget_get_window(window_) : nullptr;
  return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

double GtkWindowImpl::scale_factor() const {
  return window_ ? gtk_widget_get_scale_factor(window_) : 1.0;
}

namespace {
Monitor describe_monitor(GdkMonitor* monitor) {
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return Monitor{.name = model ? model : "",
                 .x = area.x * scale,
                 .y = area.y * scale,
                 .width = area.width * scale,
                 .height = area.height * scale,
                 .scale_factor = static_cast<double>(scale)};
}
}  // namespace

std::optional<Monitor> GtkWindowImpl::current_monitor() const {
  GdkWindow* native = window_ ? gtk_widget_get_window(window_) : nullptr;
  if (!native) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gtk_widget_get_display(window_), native);
  if (!monitor) return std::nullopt;
  return describe_monitor(monitor);
}

std::vector<Monitor> GtkWindowImpl::available_monitors() const {
  std::vector<Monitor> out;
  GdkDisplay* display = window_ ? gtk_widget_get_display(window_) : gdk_display_get_default();
  if (!display) return out;
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    if (GdkMonitor* m = gdk_display_get_monitor(display, i)) out.push_back(describe_monitor(m));
  }
  return out;
}

void GtkWindowImpl::clear_browsing_data(std::function<void(Result<>)> done) {
  WebKitWebsiteDataManager* manager = context_ ? webkit_web_context_get_website_data_manager(context_) : nullptr;
  if (!manager) {
    done(fail("the web view has no data manager"));
    return;
  }
  auto* slot = new std::function<void(Result<>)>(std::move(done));
  webkit_website_data_manager_clear(
      manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(Result<>)>> callback(static_cast<std::function<void(Result<>)>*>(data));
        GError* error = nullptr;
        if (webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error)) {
          (*callback)(Result<>{});
          return;
        }
        std::string text = error && error->message ? error->message : "clearing the browsing data failed";
        if (error) g_error_free(error);
        (*callback)(fail(text));
      },
      slot);
}

void GtkWindowImpl::start_dragging() {
  // Only while the press that asked for it is still held: a move started after the release would
  // glue the window to the pointer.
  if (!window_ || !press_) return;
  Press press = *std::exchange(press_, std::nullopt);
  gtk_window_begin_move_drag(GTK_WINDOW(window_), static_cast<gint>(press.button),
                             static_cast<gint>(press.x_root), static_cast<gint>(press.y_root), press.time);
}

void GtkWindowImpl::reload() {
  if (view_) webkit_web_view_reload(view_);
}

void GtkWindowImpl::eval(const std::string& script) {
  if (!view_) return;
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void GtkWindowImpl::eval_with_result(const std::string& script,
                                     std::function<void(Result<std::string>)> done) {
  if (!view_) {
    done(fail("the window is gone"));
    return;
  }
  using Done = std::function<void(Result<std::string>)>;
  webkit_web_view_evaluate_javascript(
      view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Done> done(static_cast<Done*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          std::string message = error ? error->message : "script failed";
          g_clear_error(&error);
          (*done)(fail(std::move(message)));
          return;
        }
        std::string json = "undefined";
        if (!jsc_value_is_undefined(value)) {
          if (char* text = jsc_value_to_json(value, 0)) {
            json = text;
            g_free(text);
          }
        }
        g_object_unref(value);
        (*done)(std::move(json));
      },
      new Done(std::move(done)));
}

void GtkWindowImpl::close() {
  if (!window_) return;
  auto self = shared_from_this();
  request_close();
}

void GtkWindowImpl::request_close() {
  report(WindowEventKind::CloseRequested);
  if (!window_ || !view_) return;
  // Still here: the page holds the close. A page that answers no script is hung, and would keep
  // the window, and so the program, forever.
  struct Watch {
    WindowLink window;
    bool answered = false;
  };
  auto watch = std::make_shared<Watch>(Watch{weak_from_this()});
  // Asked in a world of its own, so the page's scripts never see the question.
  webkit_web_view_evaluate_javascript(
      view_, "0", 1, PROBE_WORLD, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Watch>> watch(static_cast<std::shared_ptr<Watch>*>(data));
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (!value) return;
        (*watch)->answered = true;
        g_object_unref(value);
      },
      new std::shared_ptr<Watch>(watch));
  auto* held = new std::shared_ptr<Watch>(watch);
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(std::chrono::milliseconds(PAGE_ANSWER_TIMEOUT).count()),
      [](gpointer data) -> gboolean {
        auto& watch = *static_cast<std::shared_ptr<Watch>*>(data);
        auto self = watch->window.lock();
        if (self && self->window_ && !watch->answered) {
          log::get("kovraplus::framework")
              .warn("the page of window `{}` does not answer; the window closes without it", self->label_);
          if (self->view_) webkit_web_view_terminate_web_process(self->view_);
          self->destroy();
        }
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer data) { delete static_cast<std::shared_ptr<Watch>*>(data); });
}

void GtkWindowImpl::destroy() {
  if (window_) gtk_widget_destroy(window_);
}

}  // namespace kovraplus::framework::gtk
