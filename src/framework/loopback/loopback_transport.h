// The loopback transport: the page in an ordinary browser talks to the running core, for browser
// tests. One port on 127.0.0.1 serves the application's own content over HTTP (the same answers as
// the asset scheme) and carries invoke and events over a WebSocket at SOCKET_PATH.
//
// Every request must carry the per-run token: in the query of the first page load (the answer then
// sets it as a cookie for the page's further requests) and in the query of the WebSocket handshake.
// A request without it, with a Host other than this port on 127.0.0.1 or localhost, or a WebSocket
// handshake from another origin, is refused with 403. The program opens the transport only when its
// command line holds LOOPBACK_FLAG.
//
// A page is a window by label: the `label` of its handshake query ("main" when missing). Events
// emitted to all windows or to its label reach it as they reach the native window of that label.
// Its invocations run with that native window when one exists, else with a window object of its
// own: that label, the address ASSET_ORIGIN + "/" (it shows the application's own content), and
// nothing native to act on.
//
// Messages on the socket, all JSON text:
//   page -> core  {"id": <integer>, "cmd": <name>, "payload": <JSON>}   or "bytes": [0..255, ...]
//                 {"id": <integer>, "evaluate": <script>}
//   core -> page  {"id": <integer>, "ok": true|false, "value": <result or error value>}
//                 {"events": [[<event>, <payload>], ...]}                one per main-loop turn
// A frame that is not such a message ends the connection.
//
// A second port on 127.0.0.1 stands for the web view's custom scheme `framed_scheme` ("ipo"): its
// requests go to that scheme's handler as "<scheme>://proxy" followed by the request's path and
// query, so a frame of the page loads the scheme's site as it does in the program's window. That
// port takes a token of its own, never the page's: the page asks GET SCHEMES_PATH (behind the page's
// token) for {"<scheme>": "http://127.0.0.1:<port>"}, and that answer sets the second token as an
// HttpOnly cookie, which the browser sends to every port of 127.0.0.1; so it stands in no address,
// the frame's scripts cannot read it, and it opens no socket of the page. Our cookies are taken off
// what goes on to the scheme's handler.
//
// "evaluate" is how the window tests drive the program's own window: the script runs in the page
// of the native window of the connection's label, and the answer's value is the script's value as
// JSON (or its exception's text, with "ok": false). It stands behind the same token as the rest,
// and the transport itself exists only in runs with LOOPBACK_FLAG.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "framework/app.h"

namespace kovraplus::framework::loopback {

inline constexpr std::string_view LOOPBACK_FLAG = "--loopback-transport";
inline constexpr std::string_view SOCKET_PATH = "/__kovraplus/socket";
inline constexpr std::string_view TOKEN_COOKIE = "kovraplus_loopback";
inline constexpr std::string_view SCHEMES_PATH = "/__kovraplus/schemes";
inline constexpr std::string_view SCHEME_TOKEN_COOKIE = "kovraplus_loopback_frames";

struct LoopbackConfig {
  std::uint16_t port = 0;                           // 0: a free port
  std::size_t max_message = std::size_t{64} << 20;  // one WebSocket message of a page
  std::size_t max_request_head = 16 * 1024;
  std::size_t max_request_body = 64 * 1024;
  std::size_t max_connections = 64;
  std::chrono::seconds request_timeout{30};  // reading one HTTP request, the handshake included
  std::string framed_scheme = "ipo";          // served on a port of its own; empty: none
  std::uint16_t scheme_port = 0;              // that port; 0: a free one
};

// True when the command line (program name first) asks for the transport.
bool requested(const std::vector<std::string>& arguments);

class LoopbackTransport {
 public:
  // Main thread. Listens and serves on a thread of its own until destroyed.
  static Result<std::unique_ptr<LoopbackTransport>> start(App app, LoopbackConfig config = {});
  // Main thread. Closes every connection; answers still to come are dropped.
  ~LoopbackTransport();
  LoopbackTransport(const LoopbackTransport&) = delete;
  LoopbackTransport& operator=(const LoopbackTransport&) = delete;

  std::uint16_t port() const;
  const std::string& token() const;
  // The port of `framed_scheme`; 0 when none is served.
  std::uint16_t scheme_port() const;
  // "http://127.0.0.1:<port>/?token=<token>": the page as window "main"; add "&label=<label>" for
  // another window.
  std::string url() const;

  struct State;

 private:
  explicit LoopbackTransport(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace kovraplus::framework::loopback
