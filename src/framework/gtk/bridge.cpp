#include "framework/gtk/bridge.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>

#include "json/json.h"
#include "log/log.h"

namespace kovraplus::framework::gtk {

namespace {

constexpr std::string_view REFUSED = "the command bridge refused the call";

spdlog::logger& bridge_log() {
  return log::get("kovraplus::framework");
}

void refuse(WebKitScriptMessageReply* reply, std::string_view text) {
  std::string message(text);
  webkit_script_message_reply_return_error_message(reply, message.c_str());
}

}  // namespace

Result<BridgeMessage> parse_bridge_message(std::string_view text, std::string_view secret) {
  if (secret.size() != BRIDGE_SECRET_SIZE || text.size() < BRIDGE_SECRET_SIZE + 1 ||
      CRYPTO_memcmp(text.data(), secret.data(), BRIDGE_SECRET_SIZE) != 0) {
    return fail(std::string(REFUSED));
  }
  char kind = text[BRIDGE_SECRET_SIZE];
  if (kind != 'j' && kind != 'b') return fail("a bridge message has an unknown kind");
  auto parsed = json::parse(text.substr(BRIDGE_SECRET_SIZE + 1));
  if (!parsed) return fail("a bridge message is not JSON: " + parsed.error().message);
  auto* pair = parsed->if_array();
  if (!pair || pair->size() != 2 || !(*pair)[0].is_string())
    return fail("a bridge message is not [command, payload]");
  const auto& name = (*pair)[0].get_string();
  BridgeMessage out{std::string(name.data(), name.size()), {}};
  if (kind == 'j') {
    out.payload = InvokePayload(std::move((*pair)[1]));
    return out;
  }
  auto* items = (*pair)[1].if_array();
  if (!items) return fail("a bridge message has a bytes payload that is not a list of bytes");
  std::vector<std::uint8_t> bytes;
  bytes.reserve(items->size());
  for (const auto& item : *items) {
    const std::int64_t* b = item.if_int64();
    if (!b || *b < 0 || *b > 255)
      return fail("a bridge message has a bytes payload that is not a list of bytes");
    bytes.push_back(static_cast<std::uint8_t>(*b));
  }
  out.payload = InvokePayload(std::move(bytes));
  return out;
}

Result<std::shared_ptr<Bridge>> Bridge::create(std::shared_ptr<MainQueue> queue) {
  std::array<unsigned char, BRIDGE_SECRET_SIZE / 2> random{};
  if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
    return fail("cannot draw the command bridge's secret");
  }
  static constexpr char HEX[] = "0123456789abcdef";
  std::string secret;
  for (unsigned char b : random) {
    secret += HEX[b >> 4];
    secret += HEX[b & 15];
  }
  OPENSSL_cleanse(random.data(), random.size());
  return std::make_shared<Bridge>(std::move(queue), std::move(secret));
}

Bridge::Bridge(std::shared_ptr<MainQueue> queue, std::string secret)
    : queue_(std::move(queue)), secret_(std::move(secret)), main_thread_(std::this_thread::get_id()) {}

Bridge::~Bridge() {
  cancel_all();
  OPENSSL_cleanse(secret_.data(), secret_.size());
}

const char* const* Bridge::page_patterns() {
  static const char* const PATTERNS[] = {"app://localhost/*", nullptr};
  return PATTERNS;
}

std::string Bridge::page_script() {
  // The allow list keeps the script off other origins; the origin test here is the second lock.
  // The built-ins are taken before any page script runs, so a later change to them cannot step
  // into a call. Calls and answers are events of the top document, which no frame of another
  // origin can reach; their listeners in both worlds run at once, so a call leaves in the turn
  // that made it.
  return std::string(R"JS((function () {
  if (location.origin !== )JS") +
         json_string(ASSET_ORIGIN) + R"JS() return;
  var apply = Reflect.apply, PromiseOf = Promise, Err = Error, toText = String, isArray = Array.isArray;
  var Custom = CustomEvent, dispatch = EventTarget.prototype.dispatchEvent, doc = document;
  var set = Map.prototype.set, get = Map.prototype.get, remove = Map.prototype.delete;
  var waiting = new Map(), nextId = 1;
  apply(EventTarget.prototype.addEventListener, doc, [)JS" +
         json_string(BRIDGE_ANSWER_EVENT) + R"JS(, function (event) {
    var answer = event.detail;
    if (!isArray(answer)) return;
    var call = apply(get, waiting, [answer[0]]);
    if (!call) return;
    apply(remove, waiting, [answer[0]]);
    if (answer[1]) call.resolve(toText(answer[2]));
    else call.reject(new Err(toText(answer[2])));
  }]);
  ()JS" + INVOKE_CLIENT_SCRIPT +
         R"JS()(function (message) {
    return new PromiseOf(function (resolve, reject) {
      var id = nextId++;
      apply(set, waiting, [id, { resolve: resolve, reject: reject }]);
      apply(dispatch, doc, [new Custom()JS" +
         json_string(BRIDGE_CALL_EVENT) + R"JS(, { detail: [id, message] })]);
    });
  });
})();)JS";
}

std::string Bridge::world_script() const {
  // Runs in BRIDGE_WORLD, whose globals no page script or frame can touch.
  return std::string(R"JS((function () {
  if (location.origin !== )JS") +
         json_string(ASSET_ORIGIN) + R"JS() return;
  var secret = )JS" +
         json_string(secret_) + R"JS(, doc = document;
  function answer(id, ok, text) {
    doc.dispatchEvent(new CustomEvent()JS" +
         json_string(BRIDGE_ANSWER_EVENT) + R"JS(, { detail: [id, ok, text] }));
  }
  doc.addEventListener()JS" +
         json_string(BRIDGE_CALL_EVENT) + R"JS(, function (event) {
    var call = event.detail;
    if (!Array.isArray(call) || typeof call[1] !== "string") return;
    var id = call[0], handlers = window.webkit && window.webkit.messageHandlers;
    var handler = handlers && handlers[)JS" +
         json_string(BRIDGE_HANDLER) + R"JS(];
    if (!handler) return answer(id, false, "the command bridge is not available");
    handler.postMessage(secret + call[1]).then(
      function (reply) { answer(id, true, reply); },
      function (error) { answer(id, false, String(error && error.message || error)); });
  }, true);
})();)JS";
}

void Bridge::accept(App::Inner& core, std::shared_ptr<Window> window, const char* view_uri, JSCValue* message,
                    WebKitScriptMessageReply* reply) {
  if (!view_uri || !on_asset_origin(view_uri)) {
    bridge_log().debug("a command call from a page outside the application's origin was refused");
    refuse(reply, REFUSED);
    return;
  }
  if (!jsc_value_is_string(message)) {
    refuse(reply, REFUSED);
    return;
  }
  char* raw = jsc_value_to_string(message);
  std::string_view text = raw ? std::string_view(raw) : std::string_view();
  auto parsed = parse_bridge_message(text, secret_);
  g_free(raw);
  if (!parsed) {
    // Never the message itself in the log: it may hold a secret guess or a user's data. Calls
    // without the secret come from frames, which may repeat them at will: kept out of the log file.
    if (parsed.error().message == REFUSED) {
      bridge_log().debug("a command call without the bridge's secret was refused");
    } else {
      bridge_log().warn("a command call was refused: {}", parsed.error().message);
    }
    refuse(reply, parsed.error().message);
    return;
  }

  auto id = next_id_++;
  waiting_.emplace(id, Waiting{webkit_script_message_reply_ref(reply),
                               JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))),
                               window ? window->label() : std::string()});
  // Answers from the main thread go out at once; others are posted. The bridge may be gone by
  // then: the answer finds it through a weak link. The events emitted before the answer go first,
  // though their batch waits for its frame.
  InvokeResolver resolver([weak = weak_from_this(), app = core.weak_from_this(), queue = queue_, main = main_thread_,
                           id](bool ok, std::string json) {
    auto answer = [weak, app, id, ok](std::string json) {
      if (auto events = app.lock()) events->flush_events();
      if (auto self = weak.lock()) self->finish(id, ok, std::move(json));
    };
    if (std::this_thread::get_id() == main) return answer(std::move(json));
    queue->post([answer, json = std::move(json)]() mutable { answer(std::move(json)); });
  });
  core.invoke(Invocation(core.handle(), std::move(parsed->command), std::move(parsed->payload),
                         std::move(window), std::move(resolver)));
}

void Bridge::finish(std::uint64_t id, bool ok, std::string json) {
  auto it = waiting_.find(id);
  if (it == waiting_.end()) return;
  Waiting w = it->second;
  waiting_.erase(it);
  // The mark goes in front of the answer's own text: an answer of megabytes is not copied again
  // before the page's string is made of it.
  json.insert(json.begin(), ok ? '1' : '0');
  JSCValue* value = jsc_value_new_string(w.context, json.c_str());
  webkit_script_message_reply_return_value(w.reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(w.reply);
  g_object_unref(w.context);
}

void Bridge::release(const Waiting& w, std::string_view error) {
  refuse(w.reply, error);
  webkit_script_message_reply_unref(w.reply);
  g_object_unref(w.context);
}

void Bridge::cancel_all() {
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& [id, w] : waiting) release(w, "the application has ended");
}

void Bridge::drop_calls_of(std::string_view label) {
  // Their answers, when the commands end, find nothing to go to.
  std::erase_if(waiting_, [&](auto& entry) {
    if (entry.second.window != label) return false;
    release(entry.second, "the page has ended");
    return true;
  });
}

}  // namespace kovraplus::framework::gtk
