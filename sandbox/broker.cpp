#include "broker.h"

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>
#include <exception>

#include "routes/registry.h"
#include "support/fake_gateway/fake_gateway.h"

namespace kovraplus::sandbox {

SandboxConfig built_in_config(const context::AppClientCredentials& credentials) {
  SandboxConfig config;
  for (const auto& [environment, pair] :
       {std::pair{"prod", &credentials.prod}, std::pair{"dev", &credentials.dev},
        std::pair{"mock", &credentials.mock}}) {
    // An environment whose client id is empty gets no client entry, so credentials with just a dev
    // id give a list of one.
    if (!pair->id.empty()) config.clients.push_back({environment, pair->id, pair->secret});
  }
  config.users = built_in_users();
  config.stock_init = std::string(built_in_stock_init());
  return config;
}

Result<std::unique_ptr<Broker>> Broker::start(BrokerSettings settings) {
  auto state = SandboxState::create(std::move(settings.config));
  if (!state) return fail(std::move(state).error());
  std::unique_ptr<Broker> broker(new Broker(std::move(*state)));
  test::GatewaySettings gateway;
  gateway.certificate_chain_pem = std::move(settings.certificate_chain_pem);
  gateway.private_key_pem = std::move(settings.private_key_pem);
  gateway.port = settings.port;
  gateway.record_requests = settings.record_requests;
  const std::string address = "127.0.0.1:" + std::to_string(settings.port);
  try {
    broker->gateway_ = std::make_unique<test::FakeGateway>(gateway);
  } catch (const boost::system::system_error& e) {
    // The code's own text: what() adds the library's source location, which tells a user nothing.
    if (e.code() == boost::asio::error::address_in_use) {
      return fail("cannot listen on " + address +
                  ": another program holds that port (a sandbox already running?); stop it, or start this one "
                  "with --port and another number");
    }
    return fail("cannot listen on " + address + ": " + e.code().message());
  } catch (const std::exception& e) {
    return fail("cannot listen on " + address + ": " + e.what());
  }
  // The routes work on the state inside the heap-allocated Broker, whose address stays the same
  // when the unique_ptr is returned.
  install_routes(*broker->gateway_, broker->state_);
  return broker;
}

Broker::Broker(SandboxState state) : state_(std::move(state)) {}

Broker::~Broker() {
  stop();
}

std::uint16_t Broker::port() const {
  return gateway_->port();
}

std::string Broker::base() const {
  return gateway_->base();
}

void Broker::stop() {
  // The gateway is still null when its construction failed in start, and the destructor then comes
  // through here.
  if (gateway_) gateway_->stop();
}

}  // namespace kovraplus::sandbox
