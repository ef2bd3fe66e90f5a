/*
 * Takes custom-scheme requests from WebKit, copies them into plain SchemeRequest values and later
 * turns the answers back into WebKit responses. An accepted request is kept in a map under a fresh
 * id while the handler works. The responder knows only that id and posts its answer to the main
 * queue, where the entry is looked up, removed and finished. Removal decides who answers: a second
 * answer, or one that comes after cancellation, finds no entry and is dropped.
 */
#include "framework/gtk/uri_scheme.h"

#include <string_view>

namespace kovraplus::framework::gtk {

namespace {

// Repeated header names stay separate entries, in the order libsoup visits them. Without a header
// object the list is empty.
Headers read_headers(WebKitURISchemeRequest* request) {
  Headers out;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (!headers) return out;
  soup_message_headers_foreach(
      headers,
      [](const char* name, const char* value, gpointer data) {
        static_cast<Headers*>(data)->emplace_back(name, value);
      },
      &out);
  return out;
}

enum class BodyRead { Ok, TooLarge, Failed };

// Reads to the end of the stream, blocking the calling thread meanwhile. A request without a body
// stream is Ok and leaves `body` empty; after TooLarge or Failed, `body` may hold the part read so
// far.
BodyRead read_body(WebKitURISchemeRequest* request, std::string& body) {
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return BodyRead::Ok;
  BodyRead result = BodyRead::Ok;
  char buffer[64 * 1024];
  for (;;) {
    GError* error = nullptr;
    gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, &error);
    if (n < 0) {
      g_clear_error(&error);
      result = BodyRead::Failed;
      break;
    }
    if (n == 0) break;
    // Checked before appending, so `body` never grows past the limit. A body of exactly 33554432
    // bytes passes; one more byte gives TooLarge.
    if (body.size() + static_cast<std::size_t>(n) > MAX_SCHEME_REQUEST_BODY) {
      result = BodyRead::TooLarge;
      break;
    }
    body.append(buffer, static_cast<std::size_t>(n));
  }
  g_object_unref(stream);
  return result;
}

// Header names are tokens; values carry no line breaks. Answers may relay outside data, and libsoup
// refuses such headers with a warning, so they are left out here.
bool valid_header(std::string_view name, std::string_view value) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    // The unsigned type matters: as a signed char, bytes from 0x80 up would be negative. Spaces,
    // control characters and non-ASCII bytes are all refused in names.
    if (c <= 0x20 || c >= 0x7f || c == ':') return false;
  }
  for (unsigned char c : value) {
    if (c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

void finish_request(WebKitURISchemeRequest* request, SchemeResponse response) {
  // The text moves to the heap and GBytes points into it without another copy. The string is
  // deleted when the last reference to the bytes goes, which may be after this function returns.
  auto* body = new std::string(std::move(response.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* answer =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), nullptr);
  webkit_uri_scheme_response_set_content_type(answer, response.mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (auto& [name, value] : response.headers) {
    if (valid_header(name, value)) soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer);
  // These drop only the references made here; WebKit holds its own for as long as it still reads
  // the body.
  g_object_unref(answer);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

// By now the weak links held by responders have expired, so answers still in the queue do nothing.
PendingSchemeRequests::~PendingSchemeRequests() {
  cancel_all();
}

// Must run on the main thread. Method, window label and page address keep their defaults when
// WebKit has none to give.
void PendingSchemeRequests::accept(WebKitURISchemeRequest* request, const Handler& handler) {
  SchemeRequest req;
  req.uri = webkit_uri_scheme_request_get_uri(request);
  if (const char* method = webkit_uri_scheme_request_get_http_method(request)) req.method = method;
  req.headers = read_headers(request);
  if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) {
    if (auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(view), WINDOW_LABEL_KEY))) {
      req.window_label = label;
    }
    if (const char* page = webkit_web_view_get_uri(view)) req.page_uri = page;
  }
  // A body that fails is answered on the spot: the request gets no id, never waits and is not
  // shown to the handler.
  switch (read_body(request, req.body)) {
    case BodyRead::Ok:
      break;
    case BodyRead::TooLarge:
      finish_request(request, {.status = 413, .body = "request body too large"});
      return;
    case BodyRead::Failed:
      finish_request(request, {.status = 400, .body = "request body could not be read"});
      return;
  }

  // Ids are not reused, so a late answer cannot reach a newer request. The entry exists before the
  // handler runs, and an answer given inside the handler still goes through the queue.
  auto id = next_id_++;
  waiting_.emplace(id, WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
  // The responder may answer from any thread and may outlive the backend: it only posts, and the
  // answer finds its request through a weak link on the main thread.
  SchemeResponder responder([queue = queue_, weak = weak_from_this(), id](SchemeResponse response) {
    queue->post([weak, id, response = std::move(response)]() mutable {
      if (auto self = weak.lock()) self->finish(id, std::move(response));
    });
  });
  handler(std::move(req), std::move(responder));
}

void PendingSchemeRequests::finish(std::uint64_t id, SchemeResponse response) {
  auto it = waiting_.find(id);
  if (it == waiting_.end()) return;
  WebKitURISchemeRequest* request = it->second;
  // Erased before WebKit is called, while the local pointer still carries the reference taken in
  // accept(), released last.
  waiting_.erase(it);
  finish_request(request, std::move(response));
  g_object_unref(request);
}

// The map is emptied first, so nothing called while the requests fail can find one of them and
// finish it a second time.
void PendingSchemeRequests::cancel_all() {
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& [id, request] : waiting) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "the application has ended");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    g_object_unref(request);
  }
}

}  // namespace kovraplus::framework::gtk
