// The one HTTP core of the program's clients: libcurl easy handles driven by one curl-multi
// thread, awaited from coroutines. Features never see it; they use the sender, the plain path,
// the fetcher or the proxy.
//
// Threads: send() from any coroutine; it resumes on that coroutine's executor. Clients are plain
// values and may be shared.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "api/method.h"
#include "common/result.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::api::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

enum class Trust {
  pinned_only,        // the built-in certificates alone; the chain must contain one of them
  pinned_and_public,  // the built-in certificates and the public root list
  system,             // the system's roots (or the deployment's stand-in file)
};

struct ClientSettings {
  Trust trust = Trust::system;
  bool https_only = false;
  bool title_case_headers = false;  // HTTP/1.1 names as Device-Series, Device_id, Accesstoken
  bool http1_only = false;
  bool tls12_minimum = false;
  bool reuse_connections = true;
  bool decode_content = false;  // ask for compressed answers and hand them on decoded
  std::optional<std::chrono::milliseconds> timeout;  // the whole exchange, unless a request sets one
  std::optional<std::chrono::milliseconds> connect_timeout;  // reaching the server: name, TCP and TLS
  long max_redirects = 10;
  std::size_t max_body = std::size_t{64} << 20;
};

// Parsed trust material of one client: built per client, dropped with it.
struct TrustMaterial;

struct Client {
  ClientSettings settings;
  std::shared_ptr<const TrustMaterial> trust;  // null for Trust::system without a roots file
};

enum class FailureKind { timeout, connect, tls, invalid_url, too_many_redirects, too_large, build, other };

struct TransportError {
  FailureKind kind = FailureKind::other;
  std::string text;
  std::uint16_t status = 0;  // set when the failure was raised for an answer's status
  bool timed_out() const { return kind == FailureKind::timeout; }
};

struct Response;

// A request's body, shared: a caller that may send it again (the resend after a token renewal)
// hands every try the one text, not a copy of it. Empty: no body.
class Body {
 public:
  Body() = default;
  Body(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}
  Body(const char* text) : Body(std::string(text)) {}
  Body(std::optional<std::string> text) {
    if (text) text_ = std::make_shared<const std::string>(std::move(*text));
  }
  Body(std::shared_ptr<const std::string> text) : text_(std::move(text)) {}

  explicit operator bool() const { return text_ != nullptr; }
  const std::string& operator*() const { return *text_; }
  const std::string* operator->() const { return text_.get(); }

 private:
  std::shared_ptr<const std::string> text_;
};

struct Request {
  // One of the program's own methods, or the token a proxied frame sent, as it came.
  std::variant<Method, std::string> method = Method::get;
  std::string url;
  Headers headers;  // sent in this order, names as given (title-cased when the client says so)
  Body body;
  std::optional<std::chrono::milliseconds> timeout;
  // Hears the final answer's head (status, headers, no body yet; redirects followed) once, on the
  // HTTP thread, which it holds up: keep it short. False stops the transfer there; the answer then
  // carries a body_error.
  std::function<bool(const Response& head)> on_head;
  // Hears the length of each piece of the final answer's body as it arrives, on the HTTP thread,
  // which it holds up: keep it short.
  std::function<void(std::size_t length)> on_body_chunk;
};

struct Response {
  std::uint16_t status = 0;
  Headers headers;  // the final answer's, names in lower case, repeats kept, in order
  std::string url;  // where the final answer came from
  std::string body;
  // The body broke off after the head had arrived (time-out, reset, cap).
  std::optional<TransportError> body_error;

  std::optional<std::string> header(std::string_view name) const;
  std::vector<std::string> header_values(std::string_view name) const;
  // The Content-Length as a number; none when it is missing or not one.
  std::optional<std::size_t> content_length() const;
};

// A client over the given trust. `pinned_pem` holds the built-in certificates (PEM blocks) for
// the pinned policies; `roots_file` the CA file of the public roots or of the system stand-in
// (empty: the public root list built into the program for public roots, the library default for
// the system). Each client's trust is its own: what one trusts never reaches another.
Result<Client, TransportError> build_client(ClientSettings settings, std::string_view pinned_pem,
                                            std::string roots_file);

asio::awaitable<Result<Response, TransportError>> send(const Client& client, Request request);

// "device-series" -> "Device-Series": the first letter and each letter after "-" upper-cased.
std::string title_case(std::string_view name);

}  // namespace kovraplus::api::http
