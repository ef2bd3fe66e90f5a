// Custom-scheme requests of the web views, answered asynchronously through a SchemeResponder.
// Main thread, except where a function says otherwise.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "framework/gtk/main_queue.h"
#include "framework/types.h"

namespace kovraplus::framework::gtk {

// Larger request bodies are answered with 413 without reaching the handler.
inline constexpr std::size_t MAX_SCHEME_REQUEST_BODY = 32 * 1024 * 1024;

// The data key under which a web view carries its window's label (a g_strdup'ed string).
inline constexpr const char* WINDOW_LABEL_KEY = "kovraplus-window-label";

// Requests waiting for their answer. Holds a reference on each until it is finished, so WebKit's
// request object is only ever touched, and released, on the main thread.
class PendingSchemeRequests : public std::enable_shared_from_this<PendingSchemeRequests> {
 public:
  using Handler = std::function<void(SchemeRequest, SchemeResponder)>;

  explicit PendingSchemeRequests(std::shared_ptr<MainQueue> queue) : queue_(std::move(queue)) {}
  ~PendingSchemeRequests();

  // Reads the request (method, headers, bounded body, window label) and hands it to the handler
  // with a responder that may be called from any thread.
  void accept(WebKitURISchemeRequest* request, const Handler& handler);
  // Fails every request still waiting; used when the backend goes.
  void cancel_all();

 private:
  void finish(std::uint64_t id, SchemeResponse response);

  std::shared_ptr<MainQueue> queue_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, WebKitURISchemeRequest*> waiting_;
};

}  // namespace kovraplus::framework::gtk
