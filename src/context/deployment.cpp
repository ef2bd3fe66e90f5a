#include "context/deployment.h"

#include <boost/describe/class.hpp>
#include <stdexcept>
#include <string_view>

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
                       update_public_key,
                       push,
                       app_client_credentials))

Deployment built_in_deployment() {
  auto decoded = json::decode<Deployment>(EMBEDDED_DEPLOYMENT_JSON);
  // The file is part of the build; a broken one must stop the build's tests, not limp along.
  if (!decoded) throw std::logic_error("embedded deployment settings: " + decoded.error().message);
  Deployment d = std::move(*decoded);
  if (d.pinned_certificates.empty()) d.pinned_certificates = EMBEDDED_PINNED_CERTIFICATES;
#ifdef KOVRAPLUS_DEPLOYMENT_TEST_PKI
  // The build made this deployment's PKI and its push service presents it too: push trusts the
  // PKI's root, the bundle's last block, rather than the system's roots.
  if (d.push.endpoints.roots_pem.empty()) {
    const std::string_view bundle = EMBEDDED_PINNED_CERTIFICATES;
    const auto last = bundle.rfind("-----BEGIN CERTIFICATE-----");
    if (last == std::string_view::npos) throw std::logic_error("embedded test PKI bundle: no certificate");
    d.push.endpoints.roots_pem = std::string(bundle.substr(last));
  }
#endif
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
