// The yardstick for start-up: a bare WebKitGTK window that loads the same embedded index.html and
// assets from memory, with nothing else around it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "context/assets.h"

namespace {

// Looks the request's key up in the embedded assets; a key with no asset gets /index.html instead,
// which must therefore be embedded.
void serve(WebKitURISchemeRequest* request, gpointer) {
  using namespace kovraplus::context;
  auto key = asset_key(webkit_uri_scheme_request_get_uri(request), "app://localhost");
  auto body = get_asset(embedded_assets(), key);
  if (!body) body = get_asset(embedded_assets(), "/index.html");
  // The type follows the key's suffix, so a key with none of the three, such as /index.html, goes
  // out as text/html.
  std::string mime = key.ends_with(".js") ? "text/javascript" : key.ends_with(".css") ? "text/css" : "text/html";
  if (key.ends_with(".svg")) mime = "image/svg+xml";
  // g_bytes_new copies the body, so the stream stays readable after this function returns; the
  // unrefs below drop only the local references.
  auto* bytes = g_bytes_new(body->data(), body->size());
  auto* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(body->size()), mime.c_str());
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  auto* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "app", serve, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "app");
  auto* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // startup_bench finds the window by this exact title, so the two must change together.
  gtk_window_set_title(GTK_WINDOW(window), "bare webview");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), 940, 690);
  auto* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "app://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
}
