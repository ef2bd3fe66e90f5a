// The command bridge of the GTK backend: the page's invoke travels as a WebKit script message with
// reply and is answered through the message's promise.
//
// Script-message handlers are visible to every frame of a web view, and WebKit does not say which
// frame sent a message. So each message must carry the per-launch secret, which only the bridge
// script holds: it is injected into the top frame of our own origin only and keeps the secret in
// a closure, never on a global that a frame could read. The web view's current address must also
// be on our origin. Anything else is refused before the invoke handler sees it.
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

// The name of the script-message handler: window.webkit.messageHandlers.kovraplus.
inline constexpr const char* BRIDGE_HANDLER = "kovraplus";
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

  // The top-frame script that defines window.__KOVRAPLUS__.invoke over this bridge. Inject it
  // only with the allow list of page_patterns().
  std::string page_script() const;
  // URL patterns of our own origin, for the user script's allow list (null-terminated).
  static const char* const* page_patterns();

  // Takes one message of the page of `window`, whose web view is showing `view_uri`. Answers
  // refused messages at once; hands the others to the core as an invocation.
  void accept(App::Inner& core, std::shared_ptr<Window> window, const char* view_uri, JSCValue* message,
              WebKitScriptMessageReply* reply);
  // Answers every call still waiting with an error; used when the backend goes.
  void cancel_all();

 private:
  struct Waiting {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
  };
  void finish(std::uint64_t id, bool ok, const std::string& json);

  std::shared_ptr<MainQueue> queue_;
  std::string secret_;
  std::thread::id main_thread_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Waiting> waiting_;
};

}  // namespace kovraplus::framework::gtk
