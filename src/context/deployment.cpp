#include "context/deployment.h"

#include <boost/describe/class.hpp>
#include <mutex>
#include <stdexcept>
#include <string_view>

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

namespace {

std::mutex& slot_mutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<const Deployment>& slot() {
  static std::shared_ptr<const Deployment> current;
  return current;
}

}  // namespace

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

std::shared_ptr<const Deployment> deployment() {
  std::lock_guard lock(slot_mutex());
  if (!slot()) slot() = std::make_shared<const Deployment>(built_in_deployment());
  return slot();
}

void install_deployment(Deployment d) {
  auto next = std::make_shared<const Deployment>(std::move(d));
  std::lock_guard lock(slot_mutex());
  slot() = std::move(next);
}

}  // namespace kovraplus::context
