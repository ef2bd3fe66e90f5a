// One call of the page's `invoke`: the command name, its arguments, where it came from and the
// resolver that answers it. Backends build invocations; the framework hands them to the
// application's invoke handler on the main thread.
#pragma once

#include <boost/json/value.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/app.h"

namespace kovraplus::framework {

// The arguments of a call: the JSON value the page passed (normally an object of named arguments),
// or raw bytes when the page passed an ArrayBuffer or a typed array.
class InvokePayload {
 public:
  InvokePayload() = default;  // JSON null
  explicit InvokePayload(boost::json::value json) : v_(std::move(json)) {}
  explicit InvokePayload(std::vector<std::uint8_t> bytes) : v_(std::move(bytes)) {}

  bool is_bytes() const { return v_.index() == 1; }
  // Null for a bytes payload.
  const boost::json::value* json() const { return std::get_if<0>(&v_); }
  const std::vector<std::uint8_t>* bytes() const { return std::get_if<1>(&v_); }

 private:
  std::variant<boost::json::value, std::vector<std::uint8_t>> v_;
};

// Answers one invocation exactly once. Move-only: whoever holds it owns the answer. The first
// answer consumes it; later calls do nothing. A resolver dropped without an answer rejects with
// "the command ended without an answer", so no page promise waits forever.
// Any thread may answer; the backend delivers the answer to the page on the main thread.
class InvokeResolver {
 public:
  // Receives (ok, JSON text of the value or of the error value).
  using Sink = std::function<void(bool ok, std::string json)>;

  InvokeResolver() = default;
  explicit InvokeResolver(Sink sink) : sink_(std::move(sink)) {}
  InvokeResolver(InvokeResolver&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}
  InvokeResolver& operator=(InvokeResolver&& other) noexcept;
  InvokeResolver(const InvokeResolver&) = delete;
  InvokeResolver& operator=(const InvokeResolver&) = delete;
  ~InvokeResolver();

  // JSON texts, written by the caller.
  void resolve(std::string json);
  void reject(std::string json);
  // Rejects with a JSON string holding text.
  void reject_text(std::string_view text);

  // False once answered (or moved from).
  bool pending() const { return static_cast<bool>(sink_); }

 private:
  void answer(bool ok, std::string json);
  Sink sink_;
};

struct Invocation {
  Invocation(App app, std::string command, InvokePayload payload, std::shared_ptr<Window> window,
             InvokeResolver resolver)
      : app(std::move(app)),
        command(std::move(command)),
        payload(std::move(payload)),
        window(std::move(window)),
        resolver(std::move(resolver)) {}
  Invocation(Invocation&&) noexcept = default;
  Invocation& operator=(Invocation&&) noexcept = default;

  App app;
  // UTF-8, exactly as the page wrote it.
  std::string command;
  InvokePayload payload;
  // The window whose page called; null when the call did not come from a window.
  std::shared_ptr<Window> window;
  InvokeResolver resolver;
};

// Writes text as a JSON string literal (quotes included); U+2028 and U+2029 escaped.
std::string json_string(std::string_view text);

// Page-side client of the bridge: a JS function expression that takes the backend's transport,
// `post(message) -> Promise<string>`, and defines window.__KOVRAPLUS__.invoke(cmd, args) on it.
// The message is "j" or "b" (JSON or bytes payload) followed by the JSON text [cmd, payload]
// (bytes as an array of numbers); the answer is "1" (resolve) or "0" (reject) followed by the JSON
// of the value, which the promise resolves or rejects with unchanged.
extern const char* const INVOKE_CLIENT_SCRIPT;

}  // namespace kovraplus::framework
