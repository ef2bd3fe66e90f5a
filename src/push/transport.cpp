/*
 * Sends one POST over a new TLS connection and returns the answer. https_post() splits the URL
 * with parse_https_url(), gets a stream from connect_tls(), writes the request, reads the whole
 * response and shuts the socket down. Parse, network and TLS failures come back as a failed Result
 * with a message. Streams take their peer verification from the context, which make_tls_context()
 * sets up.
 */
#include "push/transport.h"

#include <openssl/ssl.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/url/parse.hpp>

#include "runtime/use_tuple.h"

namespace kovraplus::push {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using runtime::use_tuple;

constexpr std::uint16_t HTTPS_PORT = 443;

struct Target {
  std::string host;
  std::uint16_t port = HTTPS_PORT;
  std::string path;
};

Result<Target> parse_https_url(const std::string& url) {
  auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed || parsed->scheme() != "https" || parsed->host().empty())
    return fail("not an https URL: " + url);
  Target t;
  t.host = parsed->host();
  if (parsed->has_port()) {
    if (parsed->port_number() == 0) return fail("not an https URL: " + url);
    t.port = parsed->port_number();
  }
  t.path = parsed->encoded_target().empty() ? "/" : std::string(parsed->encoded_target());
  return t;
}

}  // namespace

Result<std::shared_ptr<ssl::context>> make_tls_context(const std::string& roots_pem) {
  auto tls = std::make_shared<ssl::context>(ssl::context::tls_client);
  boost::system::error_code ec;
  if (roots_pem.empty()) {
    tls->set_default_verify_paths(ec);
  } else {
    tls->add_certificate_authority(asio::buffer(roots_pem), ec);
  }
  if (ec) return fail("the push service's trusted roots are refused: " + ec.message());
  // Must be set before a stream is made, as each stream copies the mode when constructed.
  tls->set_verify_mode(ssl::verify_peer);
  return tls;
}

asio::awaitable<Result<std::unique_ptr<TlsStream>>> connect_tls(ssl::context& tls, const std::string& host,
                                                                std::uint16_t port,
                                                                std::chrono::milliseconds timeout) {
  auto executor = co_await asio::this_coro::executor;
  asio::ip::tcp::resolver resolver(executor);
  auto [rec, endpoints] = co_await resolver.async_resolve(host, std::to_string(port), use_tuple);
  if (rec) co_return fail("could not resolve " + host + ": " + rec.message());
  auto stream = std::make_unique<TlsStream>(executor, tls);
  auto& tcp = beast::get_lowest_layer(*stream);
  // Starts after name resolution; the TCP connect and the TLS handshake share this one deadline.
  tcp.expires_after(timeout);
  auto [cec, endpoint] = co_await tcp.async_connect(endpoints, use_tuple);
  if (cec) co_return fail("could not connect to " + host + ":" + std::to_string(port) + ": " + cec.message());
  boost::system::error_code address_ec;
  asio::ip::make_address(host, address_ec);
  // Names go in SNI; an address is checked against the certificate's IP entries instead.
  if (address_ec && !SSL_set_tlsext_host_name(stream->native_handle(), host.c_str())) {
    co_return fail("could not set the TLS server name");
  }
  // The callback runs during the handshake, so it must be in place before it.
  stream->set_verify_callback(ssl::host_name_verification(host));
  auto [hec] = co_await stream->async_handshake(ssl::stream_base::client, use_tuple);
  if (hec) co_return fail("TLS handshake with " + host + " failed: " + hec.message());
  // Otherwise the old deadline would cut off later reads and writes; callers set their own.
  tcp.expires_never();
  co_return stream;
}

asio::awaitable<Result<HttpsResponse>> https_post(ssl::context& tls, const HttpsRequest& request,
                                                  const PushLimits& limits) {
  auto target = parse_https_url(request.url);
  if (!target) co_return fail(std::move(target).error());
  auto stream = co_await connect_tls(tls, target->host, target->port, limits.request_timeout);
  if (!stream) co_return fail(std::move(stream).error());
  auto& tcp = beast::get_lowest_layer(**stream);
  // A fresh deadline for sending and reading together: with a limit of 10 s, connecting may take
  // 10 s and the exchange another 10 s.
  tcp.expires_after(limits.request_timeout);

  http::request<http::string_body> req(http::verb::post, target->path, 11);
  // Host names the port only when it is not 443: "h", but "h:8443".
  const bool default_port = target->port == HTTPS_PORT;
  req.set(http::field::host, default_port ? target->host : target->host + ":" + std::to_string(target->port));
  req.set(http::field::content_type, request.content_type);
  // set() replaces, so a caller's header overrides Host or Content-Type above, and of two with the
  // same name the last one stays.
  for (const auto& [name, value] : request.headers) req.set(name, value);
  req.body() = request.body;
  // Derives Content-Length from the body, so the body must be assigned first.
  req.prepare_payload();
  auto [wec, written] = co_await http::async_write(**stream, req, use_tuple);
  if (wec) co_return fail("sending to " + target->host + " failed: " + wec.message());

  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // An answer over either limit fails the read instead of being cut short.
  parser.body_limit(limits.max_response_body);
  parser.header_limit(16 * 1024);
  auto [rec, read] = co_await http::async_read(**stream, buffer, parser, use_tuple);
  if (rec) co_return fail("reading the answer of " + target->host + " failed: " + rec.message());
  HttpsResponse out;
  // Any status counts as success here, so callers must check for 4xx and 5xx themselves.
  out.status = parser.get().result_int();
  out.body = std::move(parser.get().body());
  beast::error_code ignored;
  tcp.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  co_return out;
}

}  // namespace kovraplus::push
