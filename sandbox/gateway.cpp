/*
 * Builds the sandbox's configuration from a deployment and runs its HTTPS listeners over one
 * shared SandboxState. Gateway::start makes the state first, then the main server, then the chart
 * server if a port is set, and hands back the first failure as a Result. The routes work on the
 * state held inside the Gateway, so the object stays at one heap address for as long as its
 * servers run.
 */
#include "gateway.h"

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>
#include <exception>
#include <string_view>

#include "chart_site.h"
#include "https_server/server.h"
#include "routes/helpers.h"
#include "routes/registry.h"

namespace kovraplus::sandbox {

SandboxConfig built_in_config(const context::Deployment& deployment) {
  const context::AppClientCredentials& credentials = deployment.app_client_credentials;
  SandboxConfig config;
  for (const auto& [environment, pair] :
       {std::pair{"prod", &credentials.prod}, std::pair{"dev", &credentials.dev},
        std::pair{"mock", &credentials.mock}}) {
    // An environment with an empty client id gets no client: with only prod filled in, the list
    // has one entry.
    if (!pair->id.empty()) config.clients.push_back({environment, pair->id, pair->secret});
  }
  config.users = built_in_users();
  config.stock_init = std::string(built_in_stock_init());
  config.hidden_positions = deployment.pin_check_hidden_positions;
  return config;
}

namespace {

// A server on 127.0.0.1; `option` names the argument that picks another port.
Result<std::unique_ptr<https::Server>> listen_on(const https::ServerSettings& settings, std::string_view option) {
  const std::string address = "127.0.0.1:" + std::to_string(settings.port);
  try {
    return std::make_unique<https::Server>(settings);
  } catch (const boost::system::system_error& e) {
    // The code's own text: what() adds the library's source location, which tells a user nothing.
    if (e.code() == boost::asio::error::address_in_use) {
      return fail("cannot listen on " + address +
                  ": another program holds that port (a sandbox already running?); stop it, or start this one "
                  "with " + std::string(option) + " and another number");
    }
    return fail("cannot listen on " + address + ": " + e.code().message());
  } catch (const std::exception& e) {
    // system_error is itself a std::exception, so this handler has to come second; placed first,
    // it would hide the port-in-use advice.
    return fail("cannot listen on " + address + ": " + e.what());
  }
}

}  // namespace

Result<std::unique_ptr<Gateway>> Gateway::start(GatewaySettings settings) {
  auto state = SandboxState::create(std::move(settings.config));
  if (!state) return fail(std::move(state).error());
  // From here on an early return destroys the gateway, and its destructor stops whichever servers
  // exist by then.
  std::unique_ptr<Gateway> gateway(new Gateway(std::move(*state)));
  https::ServerSettings server;
  server.certificate_chain_pem = std::move(settings.certificate_chain_pem);
  server.private_key_pem = std::move(settings.private_key_pem);
  server.port = settings.port;
  server.record_requests = settings.record_requests;
  auto own = listen_on(server, "--port");
  if (!own) return fail(std::move(own).error());
  gateway->server_ = std::move(*own);
  if (settings.chart_port) {
    // The settings are reused with only the port changed, so the chart site presents the same
    // certificate chain and key and records requests as the main server does.
    server.port = *settings.chart_port;
    auto chart = listen_on(server, "--chart-port");
    if (!chart) return fail(std::move(chart).error());
    gateway->chart_server_ = std::move(*chart);
    install_chart_site(*gateway->chart_server_, gateway->state_);
  }
  install_routes(*gateway->server_, gateway->state_);
  gateway->server_->on_unrouted(
      [](const https::Request& request) { return not_served(request.method + " " + request.path()); });
  return gateway;
}

Gateway::Gateway(SandboxState state) : state_(std::move(state)) {}

Gateway::~Gateway() {
  stop();
}

// Reads server_ without a check: start returns a gateway only once that server is set.
std::uint16_t Gateway::port() const {
  return server_->port();
}

std::string Gateway::base() const {
  return server_->base();
}

std::string Gateway::chart_base() const {
  return chart_server_ ? chart_server_->base() : "";
}

void Gateway::stop() {
  // Either pointer may be null: the chart server is optional, and the destructor also runs on a
  // gateway whose start failed before it had a server.
  if (chart_server_) chart_server_->stop();
  if (server_) server_->stop();
}

}  // namespace kovraplus::sandbox
