// The server address of the WebSocket transport: ws://host[:port]/path or wss://...
// Threads: any.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace kovraplus::stream::nats {

struct ServerUrl {
  bool tls = false;
  std::string host;         // for resolving and TLS name checks (no IPv6 brackets)
  std::uint16_t port = 0;   // the scheme's default when the URL gives none
  std::string host_header;  // Host field of the handshake
  std::string target;       // path and query, "/" at least
};

Result<ServerUrl> parse_server_url(std::string_view url);

}  // namespace kovraplus::stream::nats
