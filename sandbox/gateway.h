// The sandbox gateway: the HTTPS server on 127.0.0.1 with every route of routes/ installed, and
// beside it the chart site on a listener of its own; a request no route takes answers 501 naming itself.
// Threads: start and stop from any thread; the routes run on the server's own thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/result.h"
#include "context/deployment.h"
#include "state.h"

namespace kovraplus::https {
class Server;
}

namespace kovraplus::sandbox {

struct GatewaySettings {
  std::string certificate_chain_pem;  // what the server presents: leaf, then its issuers
  std::string private_key_pem;        // the leaf's key
  std::uint16_t port = 0;             // 0: a free port
  SandboxConfig config;
  bool record_requests = false;  // for tests; a running sandbox keeps no history
  // The technical-chart site's own listener (0: a free port); none: no chart site.
  std::optional<std::uint16_t> chart_port;
};

// The built-in demo users and stock list, with a gateway client for each pair of the deployment and
// its hidden-position series.
SandboxConfig built_in_config(const context::Deployment& deployment);

class Gateway {
 public:
  // Listening when it returns. Fails when the keys cannot be made, the chain or key is refused, or
  // the port is taken.
  static Result<std::unique_ptr<Gateway>> start(GatewaySettings settings);
  ~Gateway();
  Gateway(const Gateway&) = delete;
  Gateway& operator=(const Gateway&) = delete;

  std::uint16_t port() const;
  std::string base() const;  // "https://127.0.0.1:<port>"
  std::string chart_base() const;  // the chart site's, "" without one
  const SandboxState& state() const { return state_; }
  SandboxState& state() { return state_; }
  https::Server& server() { return *server_; }
  void stop();  // idempotent

 private:
  explicit Gateway(SandboxState state);
  SandboxState state_;  // before the server: its handlers refer to it
  std::unique_ptr<https::Server> server_;
  std::unique_ptr<https::Server> chart_server_;
};

}  // namespace kovraplus::sandbox
