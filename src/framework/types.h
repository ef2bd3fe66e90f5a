// Plain values that cross the framework boundary: window settings, window and run events,
// custom-scheme requests and responses.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kovraplus::framework {

struct LogicalSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

struct WindowConfig {
  std::string label;
  // A path of the application's own content ("index.html", "/about") or an absolute URL.
  std::string url = "index.html";
  std::string title;
  // Replaces the web view's user agent entirely when set.
  std::optional<std::string> user_agent;
  // Injected before the page's own scripts on every load, into the top-level document of our own
  // origin only.
  std::vector<std::string> init_scripts;
  std::optional<LogicalSize> inner_size;
  std::optional<LogicalSize> min_inner_size;
  bool decorations = true;
  bool resizable = true;
  bool visible = true;
  bool focused = true;
  bool maximized = false;
  bool centered = false;
  // The web view's own handling of dropped files; off lets drag events reach the page.
  bool drag_drop = true;
  bool clipboard = false;
  // A click on an inactive window also reaches the page.
  bool accept_first_mouse = false;
  // Kept above ordinary windows.
  bool always_on_top = false;
  // Whether the title bar offers these buttons (and the window manager these actions).
  bool minimizable = true;
  bool maximizable = true;
};

enum class WindowEventKind { CloseRequested, Destroyed, Resized, Moved, Focused, Unfocused };

struct WindowEvent {
  WindowEventKind kind;
  LogicalSize size{};  // Resized only
};

enum class RunEventKind { Ready, ExitRequested, Exit };

struct RunEvent {
  RunEventKind kind;
  int exit_code = 0;  // ExitRequested and Exit
};

using Headers = std::vector<std::pair<std::string, std::string>>;

struct SchemeRequest {
  std::string uri;
  std::string method = "GET";
  Headers headers;
  std::string body;
  std::string window_label;  // the window whose page made the request, when known
  std::string page_uri;      // the address of that window's page, when known
};

struct SchemeResponse {
  int status = 200;
  std::string mime = "text/plain";
  Headers headers;
  std::string body;
};

// Answers one custom-scheme request exactly once. Copies share the answer slot: the first respond()
// wins and later ones are ignored; when the last copy goes without an answer, a 500 is sent, so a
// request never hangs. Any thread may respond; the backend delivers on the main thread.
class SchemeResponder {
 public:
  using Sink = std::function<void(SchemeResponse)>;
  explicit SchemeResponder(Sink sink);
  void respond(SchemeResponse response) const;
  bool responded() const;

 private:
  struct Slot;
  std::shared_ptr<Slot> slot_;
};

}  // namespace kovraplus::framework
