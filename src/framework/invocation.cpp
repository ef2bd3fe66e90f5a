#include "framework/invocation.h"

#include "json/codec.h"
#include "log/log.h"

namespace kovraplus::framework {

std::string json_string(std::string_view s) {
  std::string out;
  json::detail::append_string(out, s);
  return out;
}

InvokeResolver& InvokeResolver::operator=(InvokeResolver&& other) noexcept {
  if (this != &other) {
    if (sink_) answer(false, json_string("the command ended without an answer"));
    sink_ = std::exchange(other.sink_, nullptr);
  }
  return *this;
}

InvokeResolver::~InvokeResolver() {
  if (sink_) {
    log::get("kovraplus::framework").warn("a command ended without answering its invocation");
    answer(false, json_string("the command ended without an answer"));
  }
}

void InvokeResolver::resolve(std::string json) {
  answer(true, std::move(json));
}
void InvokeResolver::reject(std::string json) {
  answer(false, std::move(json));
}
void InvokeResolver::reject_text(std::string_view text) {
  answer(false, json_string(text));
}

void InvokeResolver::answer(bool ok, std::string json) {
  if (!sink_) return;
  Sink sink = std::exchange(sink_, nullptr);
  try {
    sink(ok, std::move(json));
  } catch (...) {
    // A sink only queues the answer for the page; nothing of its failure may reach the command.
    log::get("kovraplus::framework").error("an invocation answer could not be delivered");
  }
}

// The built-ins are taken when the script runs, at document start, so a page script that later
// replaces JSON.parse, Reflect.apply or a prototype method cannot step into the call.
const char* const INVOKE_CLIENT_SCRIPT = R"JS((function (post) {
  var k = window.__KOVRAPLUS__;
  if (!k || k.invoke) return;
  var stringify = JSON.stringify, parse = JSON.parse, from = Array.from, toText = String;
  var isView = ArrayBuffer.isView, Bytes = Uint8Array, Buffer = ArrayBuffer, PromiseOf = Promise;
  k.invoke = function (cmd, args) {
    var message;
    try {
      if (args instanceof Buffer) {
        message = "b" + stringify([toText(cmd), from(new Bytes(args))]);
      } else if (isView(args)) {
        message = "b" + stringify([toText(cmd), from(new Bytes(args.buffer, args.byteOffset, args.byteLength))]);
      } else {
        var payload = stringify(args === undefined ? {} : args);
        message = "j[" + stringify(toText(cmd)) + "," + (payload === undefined ? "null" : payload) + "]";
      }
    } catch (e) {
      return PromiseOf.reject(toText(e));
    }
    return post(message).then(function (reply) {
      var value = parse(reply.substring(1));
      if (reply.charAt(0) === "1") return value;
      throw value;
    });
  };
}))JS";

}  // namespace kovraplus::framework
