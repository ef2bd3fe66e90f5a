#include "framework/gtk/gtk_backend.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <thread>

#include "common/cloexec.h"
#include "common/private_files.h"
#include "framework/app_inner.h"
#include "framework/gtk/gtk_window.h"
#include "framework/gtk/main_queue.h"
#include "framework/gtk/menu_bar.h"
#include "framework/gtk/uri_scheme.h"

namespace kovraplus::framework {

namespace gtk {
namespace {

// Schemes the web engine implements itself; a handler of ours could never see their requests.
bool reserved_scheme(std::string_view scheme) {
  for (std::string_view s :
       {"http", "https", "file", "about", "data", "blob", "javascript", "ws", "wss", "ftp"}) {
    if (scheme == s) return true;
  }
  return false;
}

class GtkBackend final : public Backend {
 public:
  GtkBackend() : queue_(std::make_shared<MainQueue>()) {}
  ~GtkBackend() override;

  Result<> start(App::Inner& core, const std::vector<std::string>& custom_schemes) override;
  Result<std::shared_ptr<Window>> create_window(const WindowConfig& config,
                                                const std::vector<std::string>& scripts) override;
  void run_loop(std::function<void()> on_ready) override;
  void quit_loop() override;
  void post_to_main(std::function<void()> fn) override { queue_->post(std::move(fn)); }
  void post_to_main_after(std::chrono::milliseconds delay, std::function<void()> fn) override {
    queue_->post_after(delay, std::move(fn));
  }
  void show_message_dialog(const MessageDialog& dialog, MessageDialogDone done) override;

 private:
  struct SchemeRoute {
    GtkBackend* backend;
    std::string scheme;
  };
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data);

  std::shared_ptr<MainQueue> queue_;
  std::shared_ptr<PendingSchemeRequests> pending_;
  std::shared_ptr<Bridge> bridge_;
  App::Inner* core_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  std::thread::id main_thread_;
  std::vector<std::weak_ptr<GtkWindowImpl>> windows_;
  std::function<void()> on_ready_;
  bool quit_requested_ = false;
};

GtkBackend::~GtkBackend() {
  // Nothing of this application may run in a later loop of the process: windows still held
  // elsewhere stop reporting and lose their widgets, queued work is dropped, waiting scheme
  // requests fail.
  for (auto& weak : windows_) {
    if (auto window = weak.lock()) window->detach();
  }
  queue_->close();
  if (pending_) pending_->cancel_all();
  if (bridge_) bridge_->cancel_all();
  if (context_) g_object_unref(context_);
}

namespace {
void set_default_icon(const Context& context) {
  auto size = static_cast<std::size_t>(context.icon_width) * context.icon_height * 4;
  if (context.icon_width <= 0 || context.icon_height <= 0 || context.icon_rgba.size() != size) return;
  GBytes* bytes = g_bytes_new(context.icon_rgba.data(), size);
  GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, context.icon_width,
                                              context.icon_height, context.icon_width * 4);
  gtk_window_set_default_icon(icon);
  g_object_unref(icon);
  g_bytes_unref(bytes);
}
}  // namespace

Result<> GtkBackend::start(App::Inner& core, const std::vector<std::string>& custom_schemes) {
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
  core_ = &core;
  main_thread_ = std::this_thread::get_id();
  pending_ = std::make_shared<PendingSchemeRequests>(queue_);
  auto bridge = Bridge::create(queue_);
  if (!bridge) return fail(std::move(bridge).error());
  bridge_ = std::move(*bridge);

  set_default_icon(core.context);

  WebKitWebsiteDataManager* data = nullptr;
  if (core.dirs.app_data.empty() || core.dirs.app_cache.empty()) {
    data = webkit_website_data_manager_new_ephemeral();
  } else {
    auto data_dir = (core.dirs.app_data / "webview").string();
    auto cache_dir = (core.dirs.app_cache / "webview").string();
    // WebKit makes its files with the default modes: the folders keep them from other users.
    make_private_folders(data_dir);
    make_private_folders(cache_dir);
    data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(), "base-cache-directory",
                                           cache_dir.c_str(), nullptr);
  }
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // WebKit starts its helpers (network, web processes) with every descriptor of ours that is not
  // close-on-exec. JavaScriptCore opens /dev/urandom without it twice, each once per process and
  // kept: when the data manager is made, and on the first random value, which may come on one of
  // WebKit's threads while the network process starts. A context of our own takes that value now.
  g_object_unref(jsc_context_new());
  make_descriptors_close_on_exec();
  // Emitted as WebKit makes each new web process.
  g_signal_connect(context_, "initialize-web-extensions",
                   G_CALLBACK(+[](WebKitWebContext*, gpointer) { make_descriptors_close_on_exec(); }), nullptr);

  std::vector<std::string> schemes{std::string(ASSET_SCHEME)};
  schemes.insert(schemes.end(), custom_schemes.begin(), custom_schemes.end());
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  for (const auto& scheme : schemes) {
    if (reserved_scheme(scheme)) return fail("URI scheme `" + scheme + "` belongs to the web engine");
    webkit_web_context_register_uri_scheme(context_, scheme.c_str(), &GtkBackend::on_scheme_request,
                                           new SchemeRoute{this, scheme},
                                           [](gpointer p) { delete static_cast<SchemeRoute*>(p); });
    // Secure: our page is a secure context and may load these without mixed-content blocking.
    // CORS-enabled: fetch and XHR to them are allowed at all.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  }
  return {};
}

void GtkBackend::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* route = static_cast<SchemeRoute*>(data);
  GtkBackend* self = route->backend;
  if (!self->core_ || !self->pending_) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "the application has ended");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const std::string& scheme = route->scheme;
  App::Inner* core = self->core_;
  self->pending_->accept(request, [core, &scheme](SchemeRequest req, SchemeResponder responder) {
    core->serve_scheme(scheme, std::move(req), std::move(responder));
  });
}

Result<std::shared_ptr<Window>> GtkBackend::create_window(const WindowConfig& config,
                                                          const std::vector<std::string>& scripts) {
  if (!context_) return fail("the backend has not started");
  make_descriptors_close_on_exec();  // a view may start helpers as it is made
  auto window = GtkWindowImpl::create({core_, context_, queue_, main_thread_, bridge_}, config, scripts);
  if (!window) return fail(std::move(window).error());
  std::erase_if(windows_, [](const auto& w) { return w.expired(); });
  windows_.push_back(*window);
  return std::shared_ptr<Window>(*window);
}

void GtkBackend::show_message_dialog(const MessageDialog& dialog, MessageDialogDone done) {
  GtkWindow* parent = nullptr;
  if (!dialog.parent_label.empty() && core_) {
    auto it = core_->windows.find(dialog.parent_label);
    if (it != core_->windows.end()) {
      if (auto* w = dynamic_cast<GtkWindowImpl*>(it->second.get())) parent = w->native_window();
    }
  }
  show_gtk_message_dialog(parent, dialog, std::move(done));
}

void GtkBackend::run_loop(std::function<void()> on_ready) {
  on_ready_ = std::move(on_ready);
  // Above default priority: on_ready runs before anything already posted.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<GtkBackend*>(data);
        if (auto ready = std::exchange(self->on_ready_, nullptr)) ready();
        if (std::exchange(self->quit_requested_, false)) gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  gtk_main();
}

void GtkBackend::quit_loop() {
  if (gtk_main_level() > 0) {
    gtk_main_quit();
  } else {
    quit_requested_ = true;  // before the loop runs: it ends right after on_ready
  }
}

}  // namespace
}  // namespace gtk

std::unique_ptr<Backend> make_gtk_backend() {
  return std::make_unique<gtk::GtkBackend>();
}

}  // namespace kovraplus::framework
