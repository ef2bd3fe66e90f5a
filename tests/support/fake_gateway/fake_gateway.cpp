#include "support/fake_gateway/fake_gateway.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "support/timing.h"

namespace kovraplus::test {
namespace {

GatewaySettings settings_of(const pki::Chain& chain) {
  GatewaySettings settings;
  settings.certificate_chain_pem = chain.server_chain_pem();
  settings.private_key_pem = chain.leaf_key_pem;
  return settings;
}

GatewaySettings with_scaled_waits(GatewaySettings settings) {
  settings.handshake_timeout = scaled(settings.handshake_timeout);
  return settings;
}

pki::Chain make_test_chain(std::string_view label) {
  auto chain = pki::make_chain(label, {"localhost", "127.0.0.1", "::1"});
  if (!chain) throw std::runtime_error("test PKI: " + chain.error().message);
  return std::move(*chain);
}

}  // namespace

FakeGateway::FakeGateway(GatewayTrust trust)
    : FakeGateway(settings_of(trust == GatewayTrust::Pinned ? pinned_chain() : public_chain())) {}

FakeGateway::FakeGateway(const GatewaySettings& settings) : https::Server(with_scaled_waits(settings)) {}

const pki::Chain& FakeGateway::pinned_chain() {
  static const pki::Chain chain = make_test_chain("Kovraplus Test Pinned");
  return chain;
}

const pki::Chain& FakeGateway::public_chain() {
  static const pki::Chain chain = make_test_chain("Kovraplus Test Public");
  return chain;
}

std::string FakeGateway::write_pem_file(const std::string& dir, const std::string& name,
                                        const std::string& pem) {
  const std::filesystem::path file_name(name);
  if (name.empty() || file_name.has_parent_path() || name == "." || name == "..") {
    throw std::invalid_argument("write_pem_file: not a plain file name: " + name);
  }
  const std::filesystem::path path = std::filesystem::path(dir) / file_name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << pem;
  if (!out.flush()) throw std::runtime_error("write_pem_file: cannot write " + path.string());
  return path.string();
}

bool FakeGateway::wait_held(std::size_t n, std::chrono::milliseconds timeout) {
  return https::Server::wait_held(n, scaled(timeout));
}

bool FakeGateway::wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const {
  return https::Server::wait_for_requests(n, scaled(timeout));
}

}  // namespace kovraplus::test
