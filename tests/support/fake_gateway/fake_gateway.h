// The REST tests' stand-in for the broker's gateway: the HTTPS server of tools/https_server with a
// test PKI, its waits stretched by the test time scale (support/timing.h). See https_server/server.h
// for the routes, holds, faults and threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "https_server/server.h"
#include "pki/pki.h"

namespace kovraplus::test {

using FakeResponse = https::Response;
using RecordedRequest = https::Request;
// A gateway with an identity and address of its own choosing.
using GatewaySettings = https::ServerSettings;

enum class GatewayTrust {
  Pinned,     // presents a chain of pinned_chain()
  PublicOnly  // presents a chain of public_chain(), an unrelated authority
};

class FakeGateway : public https::Server {
 public:
  // Listens on 127.0.0.1 on a free port before returning. PublicOnly's chain is trusted only by a
  // client that adds public_chain().old_root_pem to its roots (the tests' "public roots").
  explicit FakeGateway(GatewayTrust trust = GatewayTrust::Pinned);
  // Listens before returning; throws when the chain or key is refused or the port cannot be bound.
  explicit FakeGateway(const GatewaySettings& settings);

  // Generated once per process, on first use; the leaf names localhost, 127.0.0.1 and ::1.
  static const pki::Chain& pinned_chain();
  static const pki::Chain& public_chain();
  // Writes `pem` to dir/name (name: a plain file name) and returns that path. Throws on failure.
  static std::string write_pem_file(const std::string& dir, const std::string& name, const std::string& pem);

  bool wait_held(std::size_t n, std::chrono::milliseconds timeout);
  bool wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const;
};

}  // namespace kovraplus::test
