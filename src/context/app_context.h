// The application context: the constant configuration the framework runs under. Built once at start,
// never read from a file and never changed afterwards; any thread may read it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kovraplus::context {

struct AssetTable;

inline constexpr std::string_view PRODUCT_NAME = "Kovra Plus";
inline constexpr std::string_view VERSION = "1.12.0";
inline constexpr std::string_view IDENTIFIER = "id.quendral.kovra";
inline constexpr std::string_view PACKAGE_NAME = "kovraplus";

// The hosts behind each role of the content security policy and of the updater. A deployment changes
// these and nothing else; the default names the local sandbox broker and loopback stand-ins.
struct DeploymentHosts {
  std::string_view chart_frame_production;   // the chart frame, production build
  std::string_view chart_frame_development;  // the chart frame, development build
  std::string_view tag_manager;              // tag manager script host
  std::string_view nats_gateway;             // NATS/WebSocket gateway (http and ws)
  std::string_view api_gateway;              // REST API gateway (wss)
  std::string_view ipc_origin;               // the framework's IPC origin (http)
  std::string_view analytics_ingestion;      // product analytics ingestion
  std::string_view push_installations;       // push service installations
  std::string_view push_api;                 // push service API
  std::string_view nats_development_direct;  // development NATS server, direct
  std::string_view nats_development;         // development NATS-over-WebSocket host
  std::string_view nats_production;          // production NATS-over-WebSocket host
  std::string_view update_cdn;               // content-delivery host of the update artifacts
};

inline constexpr DeploymentHosts SANDBOX_HOSTS{
    .chart_frame_production = "chart.sandbox.localhost",
    .chart_frame_development = "chart-dev.sandbox.localhost",
    .tag_manager = "tags.sandbox.localhost",
    .nats_gateway = "127.0.0.1:8222",
    .api_gateway = "127.0.0.1:8443",
    .ipc_origin = "ipc.localhost",
    .analytics_ingestion = "analytics.sandbox.localhost",
    .push_installations = "push-installations.sandbox.localhost",
    .push_api = "push.sandbox.localhost",
    .nats_development_direct = "127.0.0.1:18080",
    .nats_development = "nats-dev.sandbox.localhost",
    .nats_production = "nats.sandbox.localhost:18080",
    .update_cdn = "updates.sandbox.localhost",
};

struct SemanticVersion {
  int major = 0;
  int minor = 0;
  int patch = 0;
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// What the framework answers when the page asks for the application's name and version.
struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string package_name;
  std::string authors;
  std::string description;
};

struct UpdaterWindowsSettings {
  std::string install_mode;                 // "installMode"
  std::vector<std::string> installer_args;  // "installerArgs"
};

// The updater plugin's settings, members in the order of its configuration object.
struct UpdaterSettings {
  bool active = false;
  bool dialog = false;
  std::vector<std::string> endpoints;
  // The minisign public key (base64 of its two-line text) that update signatures are checked against.
  // Each deployment supplies its own signing key; none is built in.
  std::string pubkey;
  UpdaterWindowsSettings windows;
};

// The default window icon: 32 x 32 pixels, RGBA, rows top to bottom.
struct WindowIcon {
  int width = 32;
  int height = 32;
  std::vector<std::uint8_t> rgba;
};

// The brand mark drawn in code, so the icon needs no file at run time.
WindowIcon default_window_icon();

struct AppContext {
  std::string product_name;
  std::string version;
  SemanticVersion semantic_version;
  std::string identifier;
  std::string dev_url;               // the page's development server (development builds only)
  std::string frontend_dist;         // where the page's build is taken from
  std::vector<std::string> windows;  // declared windows: none, the setup hook creates the main window

  std::string csp;      // content security policy of every HTML answer
  std::string dev_csp;  // the same text, for development builds
  // Extra headers of every asset answer.
  std::vector<std::pair<std::string, std::string>> headers;

  std::vector<std::string> bundle_icons;
  WindowIcon window_icon;
  PackageInfo package;
  UpdaterSettings updater;

  // The embedded page; tests point this at a table of their own.
  const AssetTable* assets = nullptr;
};

// The four directives of the content security policy, with the hosts of one deployment.
std::string content_security_policy(const DeploymentHosts& hosts);

// The complete context of this build, over the embedded assets.
AppContext build_app_context();

}  // namespace kovraplus::context
