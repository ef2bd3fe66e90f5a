#include "command/general/web_client.h"

#include <chrono>

namespace kovraplus::command::general {

http::ClientSettings web_client_settings() {
  using namespace std::chrono_literals;
  http::ClientSettings s;
  s.trust = http::Trust::system;
  s.https_only = false;
  // Each call stands alone, as with a client of its own: the shared transfer thread keeps no
  // connection of one call for the next.
  s.reuse_connections = false;
  s.timeout = 60s;
  s.connect_timeout = 15s;
  s.max_redirects = 10;
  s.max_body = std::size_t{64} << 20;
  return s;
}

asio::awaitable<Result<http::Response, http::TransportError>> web_get(std::string url,
                                                                      http::ClientSettings settings,
                                                                      HeadCallback on_head) {
  auto client = http::build_client(settings, "", "");
  if (!client) co_return fail(client.error());
  http::Request request;
  request.method = http::Method::get;
  request.url = std::move(url);
  request.on_head = std::move(on_head);
  co_return co_await http::send(*client, std::move(request));
}

}  // namespace kovraplus::command::general
