// The command bridge of the GTK backend: the page's invoke travels as a WebKit script message with
// reply and is answered through the message's promise.
//
// The script-message handler lives in an isolated script world of its own, and the one script of
// that world is injected into the top frame of our own origin only: frames, which WebKit would
// otherwise show the handler to, and the page's own scripts never see it. The page reaches it
// through events of the top document, which a frame of another origin cannot reach. Each message
// also carries the per-launch secret, which only the isolated world holds, and the web view's
// current address must be on our origin. Anything else is refused before the invoke handler sees
// it.
//
// Main thread, except where a function says otherwise.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "common/result.h"
#include "framework/app_inner.h"
#include "framework/gtk/main_queue.h"
#include "framework/invocation.h"

namespace kovraplus::framework::gtk {

// The name of the script-message handler: window.webkit.messageHandlers.kovraplus, in BRIDGE_WORLD.
inline constexpr const char* BRIDGE_HANDLER = "kovraplus";
// The isolated script world that holds the handler and the secret.
inline constexpr const char* BRIDGE_WORLD = "kovraplus-bridge";
// Events of the top document: a call to BRIDGE_WORLD, detail [id, text], and its answer, detail
// [id, ok, text].
inline constexpr const char* BRIDGE_CALL_EVENT = "kovraplus-bridge-call";
inline constexpr const char* BRIDGE_ANSWER_EVENT = "kovraplus-bridge-answer";
// Hex characters of the secret at the start of every message.
inline constexpr std::size_t BRIDGE_SECRET_SIZE = 64;

// A message of the page, its secret checked: the command name and its payload.
struct BridgeMessage {
  std::string command;
  InvokePayload payload;
};
// Any thread. Fails with "the command bridge refused the call" unless the text starts with the
// secret, and with a plain description when the rest is not a message of the bridge script.
Result<BridgeMessage> parse_bridge_message(std::string_view text, std::string_view secret);

class Bridge : public std::enable_shared_from_this<Bridge> {
 public:
  // Fails when no secret can be drawn from the system's random source.
  static Result<std::shared_ptr<Bridge>> create(std::shared_ptr<MainQueue> queue);
  Bridge(std::shared_ptr<MainQueue> queue, std::string secret);
  ~Bridge();

  // The top-frame script of the page's own world that defines window.__KOVRAPLUS__.invoke over
  // the port it hands to BRIDGE_WORLD. Holds no secret.
  static std::string page_script();
  // The top-frame script of BRIDGE_WORLD that relays the port's calls to the handler with the
  // secret. Inject both only with the allow list of page_patterns().
  std::string world_script() const;
  // URL patterns of our own origin, for the user script's allow list (null-terminated).
  static const char* const* page_patterns();

  // Takes one message of the page of `window`, whose web view is showing `view_uri`. Answers
  // refused messages at once; hands the others to the core as an invocation.
  void accept(App::Inner& core, std::shared_ptr<Window> window, const char* view_uri, JSCValue* message,
              WebKitScriptMessageReply* reply);
  // Answers every call still waiting with an error; used when the backend goes.
  void cancel_all();
  // Forgets the calls still waiting from the page of window `label`, which has ended.
  void drop_calls_of(std::string_view label);

 private:
  struct Waiting {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    std::string window;  // the calling window's label
  };
  static void release(const Waiting& w, std::string_view error);
  void finish(std::uint64_t id, bool ok, std::string json);

  std::shared_ptr<MainQueue> queue_;
  std::string secret_;
  std::thread::id main_thread_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Waiting> waiting_;
};

}  // namespace kovraplus::framework::gtk
