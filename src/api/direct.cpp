/*
 * Sends one request over a client built just for it, chosen by the kind of peer. The peer also
 * decides the headers: a gateway call has its own set completed with the default ones, an update
 * call goes out with its own alone. Failures come back as one error type that tells a client that
 * could not be built from a failed exchange.
 */
#include "api/direct.h"

#include "api/client.h"

namespace kovraplus::api {

namespace {

Result<http::Client, http::TransportError> client_for(const DirectPeer& peer) {
  // The temporary deployment pointer lives until the end of the full expression, so the reference
  // stays valid throughout the build.
  if (const auto* gateway = std::get_if<GatewayPeer>(&peer)) return build_pinned_http_client(*context::deployment(gateway->app));
  const auto& update = std::get<UpdatePeer>(peer);
  return http::build_client(http::ClientSettings{.trust = http::Trust::system,
                                                 .https_only = true,
                                                 .connect_timeout = update.connect_timeout,
                                                 .max_body = update.max_body},
                            "", update.roots_file);
}

}  // namespace

asio::awaitable<Result<http::Response, DirectError>> send_direct(DirectPeer peer, DirectRequest request) {
  auto client = client_for(peer);
  if (!client) co_return fail(DirectError{.client_failed = true, .transport = std::move(client).error()});
  HeaderMap headers = std::move(request.headers);
  if (auto* gateway = std::get_if<GatewayPeer>(&peer)) {
    headers = co_await default_api_headers(std::move(headers), gateway->app);
  }
  http::Request out{.method = std::move(request.method),
                    .url = std::move(request.url),
                    .headers = http::Headers(headers.entries().begin(), headers.entries().end()),
                    .body = std::move(request.body),
                    .timeout = request.timeout,
                    .on_head = std::move(request.on_head),
                    .on_body_chunk = std::move(request.on_body_chunk)};
  auto answer = co_await http::send(*client, std::move(out));
  // client_failed stays false here: the client existed, so the request may have reached the peer.
  if (!answer) co_return fail(DirectError{.transport = std::move(answer).error()});
  co_return std::move(*answer);
}

}  // namespace kovraplus::api
