// The deployment settings that point the program's REST client at a FakeGateway: both API bases at
// the gateway, its pinned chain as the built-in certificates, trust files in `dir`.
#pragma once

#include <filesystem>
#include <string>

#include "context/deployment.h"
#include "fake_gateway/fake_gateway.h"

namespace kovraplus::test {

inline context::Deployment deployment_for_gateway(const std::string& base, const std::filesystem::path& dir) {
  std::string public_roots = FakeGateway::write_pem_file(dir.string(), "public_roots.pem",
                                                         FakeGateway::public_chain().old_root_pem);
  // The "system" trusts both authorities, so only the client's own policy decides.
  std::string system_roots =
      FakeGateway::write_pem_file(dir.string(), "system_roots.pem",
                                  FakeGateway::public_chain().old_root_pem + FakeGateway::pinned_chain().old_root_pem);
  context::Deployment d;
  d.name = "test";
  d.prod_api_base = base;
  d.dev_api_base = base;
  d.pinned_certificates = FakeGateway::pinned_chain().bundle_pem();
  d.public_roots_file = public_roots;
  d.system_roots_file = system_roots;
  d.public_key_pins = "6lX0Twq22QZCmn7AMvQ7M8mIwCQt5Nenis5VQ5Fxlf0=";
  return d;
}

}  // namespace kovraplus::test
