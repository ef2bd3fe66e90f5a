#include "gateway.h"

#include <exception>

#include "routes/registry.h"
#include "support/fake_gateway/fake_gateway.h"

namespace kovraplus::sandbox {

SandboxConfig built_in_config(const context::AppClientCredentials& credentials) {
  SandboxConfig config;
  for (const auto& [environment, pair] :
       {std::pair{"prod", &credentials.prod}, std::pair{"dev", &credentials.dev},
        std::pair{"mock", &credentials.mock}}) {
    if (!pair->id.empty()) config.clients.push_back({environment, pair->id, pair->secret});
  }
  config.users = built_in_users();
  config.stock_init = std::string(built_in_stock_init());
  return config;
}

Result<std::unique_ptr<Gateway>> Gateway::start(GatewaySettings settings) {
  auto state = SandboxState::create(std::move(settings.config));
  if (!state) return fail(std::move(state).error());
  std::unique_ptr<Gateway> broker(new Gateway(std::move(*state)));
  test::GatewaySettings gateway;
  gateway.certificate_chain_pem = std::move(settings.certificate_chain_pem);
  gateway.private_key_pem = std::move(settings.private_key_pem);
  gateway.port = settings.port;
  gateway.record_requests = settings.record_requests;
  try {
    broker->gateway_ = std::make_unique<test::FakeGateway>(gateway);
  } catch (const std::exception& e) {
    return fail("cannot listen on 127.0.0.1:" + std::to_string(settings.port) + ": " + e.what());
  }
  install_routes(*broker->gateway_, broker->state_);
  return broker;
}

Gateway::Gateway(SandboxState state) : state_(std::move(state)) {}

Gateway::~Gateway() {
  stop();
}

std::uint16_t Gateway::port() const {
  return gateway_->port();
}

std::string Gateway::base() const {
  return gateway_->base();
}

void Gateway::stop() {
  if (gateway_) gateway_->stop();
}

}  // namespace kovraplus::sandbox
