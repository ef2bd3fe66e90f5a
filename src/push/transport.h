// TLS to the push service: the trust, a verified connection to a host and port, and the one-shot
// HTTPS exchanges of check-in and registration. Peer and host name are always verified.
//
// Threads: coroutines on the caller's executor; the TLS context may be shared between them.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"
#include "push/settings.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::push {

using TlsStream = asio::ssl::stream<boost::beast::tcp_stream>;

// A client context trusting `roots_pem`, or the system's roots when it is empty.
Result<std::shared_ptr<asio::ssl::context>> make_tls_context(const std::string& roots_pem);

// TCP and TLS handshakes to host:port within `timeout`; the stream's time-out is off afterwards.
asio::awaitable<Result<std::unique_ptr<TlsStream>>> connect_tls(asio::ssl::context& tls,
                                                                const std::string& host, std::uint16_t port,
                                                                std::chrono::milliseconds timeout);

struct HttpsRequest {
  std::string url;  // "https://" host[:port] path
  std::vector<std::pair<std::string, std::string>> headers;
  std::string content_type;
  std::string body;
};
struct HttpsResponse {
  unsigned status = 0;
  std::string body;
};
// One POST on a connection of its own; the answer's body is bounded by the limits.
asio::awaitable<Result<HttpsResponse>> https_post(asio::ssl::context& tls, const HttpsRequest& request,
                                                  const PushLimits& limits);

}  // namespace kovraplus::push
