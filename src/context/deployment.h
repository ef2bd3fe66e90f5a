// The deployment settings an application talks to: REST bases, the trusted certificate bundle,
// proxy origins and the other per-deployment values. The build embeds one deployment (sandbox by
// default) and every application uses it unless another is installed on it (tests install their
// own before anything reads them).
//
// Threads: any. deployment() hands out a snapshot; install_deployment() replaces it for later
// readers only.
#pragma once

#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/app.h"
#include "push/settings.h"

namespace kovraplus::context {

// The gateway's OAuth client of one environment (application-token calls).
struct ClientCredentials {
  std::string id;
  std::string secret;
};

struct AppClientCredentials {
  ClientCredentials prod;  // environment 0
  ClientCredentials dev;   // environment 1
  ClientCredentials mock;  // environment -1
};

struct Deployment {
  std::string name;
  // REST and token bases: scheme "://" host[:port], no trailing slash.
  std::string prod_api_base;
  std::string dev_api_base;
  // The gateway's chain as four PEM blocks: server, intermediate, cross-signed root, old root.
  std::string pinned_certificates;
  // The public root list of the authentication client (a CA file); empty: the list built into the
  // program.
  std::string public_roots_file;
  // Roots of the clients that use the system's trust (proxy, fetches); empty: the system default.
  std::string system_roots_file;
  // 44-character base64 of a SHA-256 digest, sent as "public-key-pins".
  std::string public_key_pins;
  // Origins ("https://" host) of the sites behind the "ipo" and "tradingview" schemes.
  std::string ipo_staging_origin;
  std::string ipo_production_origin;
  std::string chart_production_origin;
  std::string chart_development_origin;
  // Market-data WebSocket bases: scheme "://" host[:port], no trailing slash; the path is fixed.
  // Production is "wss://" + the API gateway host, development "ws://" + the WebSocket proxy host.
  std::string market_data_production_base;
  std::string market_data_development_base;
  // Hosts of the broker's own pages, reached over HTTPS: the registration form and the website.
  std::string registration_form_host;
  std::string website_host;
  // Base64 of the minisign public key that signs this deployment's update packages; empty when it
  // publishes none.
  std::string update_public_key;
  // The hidden-position series shared with this deployment's authentication service (see
  // common/hidden_positions.h); it must be the one that service uses. Empty: no positions.
  std::vector<std::uint32_t> pin_check_hidden_positions;
  // The web-push service's addresses and trust, and the application's two push configurations.
  push::PushDeployment push;
  AppClientCredentials app_client_credentials;
};

// The application's deployment: the one installed on it, else the embedded one.
std::shared_ptr<const Deployment> deployment(const framework::App& app);
void install_deployment(const framework::App& app, Deployment deployment);
// The sandbox deployment's loopback ports, when set, replace its own (a value that is no port
// throws): the REST gateway, the market-data server, the push service's HTTPS and connection ports,
// and the technical-chart site.
inline constexpr const char* SANDBOX_GATEWAY_PORT_VARIABLE = "KOVRAPLUS_SANDBOX_GATEWAY_PORT";
inline constexpr const char* SANDBOX_MARKET_DATA_PORT_VARIABLE = "KOVRAPLUS_SANDBOX_MARKET_DATA_PORT";
inline constexpr const char* SANDBOX_PUSH_PORT_VARIABLE = "KOVRAPLUS_SANDBOX_PUSH_PORT";
inline constexpr const char* SANDBOX_PUSH_CONNECTION_PORT_VARIABLE = "KOVRAPLUS_SANDBOX_PUSH_CONNECTION_PORT";
inline constexpr const char* SANDBOX_CHART_PORT_VARIABLE = "KOVRAPLUS_SANDBOX_CHART_PORT";
// The deployment embedded at build time, decoded anew (tests start from it); embedded_deployment()
// is the same, decoded once and shared.
Deployment built_in_deployment();
std::shared_ptr<const Deployment> embedded_deployment();

}  // namespace kovraplus::context
