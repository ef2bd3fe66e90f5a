#include "context/deployment.h"

#include <boost/describe/class.hpp>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "common/hidden_positions.h"
#include "framework/app_state.h"
#include "json/json.h"

namespace kovraplus::context {

// Generated at build time from deploy/<name>/ (see src/context/CMakeLists.txt).
extern const char* const EMBEDDED_DEPLOYMENT_JSON;
extern const char* const EMBEDDED_PINNED_CERTIFICATES;

BOOST_DESCRIBE_STRUCT(ClientCredentials, (), (id, secret))
BOOST_DESCRIBE_STRUCT(AppClientCredentials, (), (prod, dev, mock))
BOOST_DESCRIBE_STRUCT(Deployment, (),
                      (name, prod_api_base, dev_api_base, pinned_certificates, public_roots_file,
                       system_roots_file, public_key_pins, ipo_staging_origin, ipo_production_origin,
                       chart_production_origin, chart_development_origin, market_data_production_base,
                       market_data_development_base, registration_form_host, website_host,
                       update_public_key, pin_check_hidden_positions,
                       push,
                       app_client_credentials))

namespace {

// The port a variable names, or nothing when it is unset; a value that is no port stops the start.
std::optional<std::uint16_t> port_from_environment(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return std::nullopt;
  const std::string_view value(text);
  unsigned port = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
  if (ec != std::errc() || end != value.data() + value.size() || port == 0 || port > 65535)
    throw std::invalid_argument(std::string(name) + ": not a port number from 1 to 65535: " + std::string(value));
  return static_cast<std::uint16_t>(port);
}

// `url` ("scheme://host:port/path") with another port.
void set_port(std::string& url, std::uint16_t port) {
  const auto host = url.find("://");
  if (host == std::string::npos) return;
  const auto path = url.find('/', host + 3);
  const auto colon = url.rfind(':', path == std::string::npos ? url.size() : path);
  if (colon == std::string::npos || colon < host + 3) return;
  url.replace(colon + 1, (path == std::string::npos ? url.size() : path) - colon - 1, std::to_string(port));
}

// The sandbox runs on loopback ports that a second run side by side must choose otherwise; only the
// sandbox deployment takes them from the environment, so no variable can point a real deployment's
// credentials elsewhere.
void apply_sandbox_ports(Deployment& d) {
  if (d.name != "sandbox") return;
  if (auto port = port_from_environment(SANDBOX_GATEWAY_PORT_VARIABLE)) {
    set_port(d.prod_api_base, *port);
    set_port(d.dev_api_base, *port);
    // The sandbox gateway serves the e-IPO site too.
    set_port(d.ipo_staging_origin, *port);
    set_port(d.ipo_production_origin, *port);
  }
  if (auto port = port_from_environment(SANDBOX_MARKET_DATA_PORT_VARIABLE)) {
    set_port(d.market_data_production_base, *port);
    set_port(d.market_data_development_base, *port);
  }
  if (auto port = port_from_environment(SANDBOX_PUSH_PORT_VARIABLE)) {
    auto& e = d.push.endpoints;
    for (std::string* url : {&e.checkin_url, &e.register_url, &e.installations_base, &e.registrations_base, &e.send_base})
      set_port(*url, *port);
  }
  if (auto port = port_from_environment(SANDBOX_PUSH_CONNECTION_PORT_VARIABLE)) d.push.endpoints.connection_port = *port;
  if (auto port = port_from_environment(SANDBOX_CHART_PORT_VARIABLE)) {
    set_port(d.chart_production_origin, *port);
    set_port(d.chart_development_origin, *port);
  }
}

}  // namespace

Deployment built_in_deployment() {
  auto decoded = json::decode<Deployment>(EMBEDDED_DEPLOYMENT_JSON);
  // The file is part of the build; a broken one must stop the build's tests, not limp along.
  if (!decoded) throw std::logic_error("embedded deployment settings: " + decoded.error().message);
  Deployment d = std::move(*decoded);
  if (d.pinned_certificates.empty()) d.pinned_certificates = EMBEDDED_PINNED_CERTIFICATES;
  if (!is_increasing(d.pin_check_hidden_positions))
    throw std::logic_error("embedded deployment settings: pin_check_hidden_positions is not increasing");
#ifdef KOVRAPLUS_DEPLOYMENT_TEST_PKI
  // The build made this deployment's PKI and its push service presents it too: push trusts the
  // PKI's root, the bundle's last block, rather than the system's roots.
  if (d.push.endpoints.roots_pem.empty()) {
    const std::string_view bundle = EMBEDDED_PINNED_CERTIFICATES;
    const auto last = bundle.rfind("-----BEGIN CERTIFICATE-----");
    if (last == std::string_view::npos) throw std::logic_error("embedded test PKI bundle: no certificate");
    d.push.endpoints.roots_pem = std::string(bundle.substr(last));
  }
  // Its broker presents the PKI too: the clients of the system's roots (fetcher, scheme bridge,
  // updater) trust the generated bundle instead.
  if (d.system_roots_file.empty()) d.system_roots_file = KOVRAPLUS_DEPLOYMENT_TEST_PKI_BUNDLE;
#endif
  apply_sandbox_ports(d);
  return d;
}

std::shared_ptr<const Deployment> embedded_deployment() {
  static const std::shared_ptr<const Deployment> embedded = std::make_shared<const Deployment>(built_in_deployment());
  return embedded;
}

std::shared_ptr<const Deployment> deployment(const framework::App& app) {
  auto installed = framework::installed<std::shared_ptr<const Deployment>>(app);
  return installed ? installed : embedded_deployment();
}

void install_deployment(const framework::App& app, Deployment d) {
  framework::install(app, std::shared_ptr<const Deployment>(std::make_shared<const Deployment>(std::move(d))));
}

}  // namespace kovraplus::context
