/*
 * Builds the constant configuration that the application runs under. The host table is turned into
 * the text of the content security policy, and that text, the drawn window icon, the package
 * details and the updater settings are gathered into one AppContext. The context holds only a
 * pointer to the embedded asset table. When pages are served, the policy built here is the base to
 * which each page's script nonces and hashes are added.
 */
#include "context/app_context.h"

#include "context/assets.h"
#include "context/deployment.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace kovraplus::context {
namespace {

// Puts one space between the parts and none at the ends, so a directive's name and its sources can
// be passed as one list.
std::string join(std::initializer_list<std::string> sources) {
  std::string out;
  for (const std::string& s : sources) {
    if (!out.empty()) out += ' ';
    out += s;
  }
  return out;
}

std::string at(std::string_view scheme, std::string_view host) {
  return std::string(scheme) + std::string(host);
}

}  // namespace

std::string content_security_policy(const DeploymentHosts& h) {
  // "img-src:" and "frame-src:" stand without ";" before them: they are sources of default-src that
  // match nothing, so images fall back to default-src. The page relies on that. Frames have a
  // directive of their own at the end: our origin and the chart and e-IPO schemes only, so no
  // outside page is ever framed inside ours.
  const std::string default_src =
      join({"default-src", "blob:",        "data:",         "filesystem:",     "ws:",
            "wss:",        "nats:",        "http:",         "https:",          "app:",
            "ipo:",        "tradingview:", "'unsafe-eval'", "'unsafe-hashes'", "'unsafe-inline'",
            "'self'",      "img-src:",     "'self'",        "frame-src:",      "tradingview:"});
  // Serving a page appends its nonces and hashes to this directive, which is found by its name,
  // "script-src".
  const std::string script_src = join(
      {"script-src", "blob:", "data:", "'self'", "'unsafe-inline'", at("https://", h.chart_frame_production),
       at("https://", h.chart_frame_development), "http://localhost:3000", at("https://", h.tag_manager),
       at("http://", h.nats_gateway), at("ws://", h.nats_gateway), at("wss://", h.api_gateway)});
  const std::string connect_src = join(
      {"connect-src", "blob:", "data:", "ws:", "wss:", "ipc:", at("http://", h.ipc_origin),
       at("https://", h.analytics_ingestion), at("https://", h.push_installations),
       at("https://", h.push_api), at("ws://", h.nats_development_direct), at("ws://", h.nats_development),
       at("wss://", h.nats_production), at("https://", h.chart_frame_production),
       at("https://", h.chart_frame_development), "http://localhost:3000", at("http://", h.nats_gateway),
       at("ws://", h.nats_gateway), at("wss://", h.api_gateway)});
  const std::string media_src = join({"media-src", "'self'", "data:", "blob:"});
  const std::string frame_src = join({"frame-src", "'self'", "ipo:", "tradingview:"});
  // The localhost:8097 source stands before the semicolon and so belongs to connect-src. A source
  // added after that semicolon would be read as part of the next directive.
  return default_src + "; " + script_src + " ; " + connect_src + "  ws://localhost:8097/; " + media_src + "; " +
         frame_src;
}

WindowIcon default_window_icon() {
  // A filled disc in the brand colour with a light ring, anti-aliased at the edge.
  WindowIcon icon;
  // Four bytes a pixel: 32 x 32 x 4 = 4096.
  icon.rgba.resize(static_cast<std::size_t>(icon.width) * icon.height * 4);
  // Pixel centres run from 0 to 31, so the middle is 15.5, between two pixels.
  const double c = (icon.width - 1) / 2.0, outer = 15.5, ring = 11.0;
  for (int y = 0; y < icon.height; ++y) {
    for (int x = 0; x < icon.width; ++x) {
      double d = std::hypot(x - c, y - c);
      // Opacity falls from 1 to 0 over the last pixel of the radius: distance 14.5 or less is
      // opaque, 15 gives 0.5 (stored as 127), and 15.5 or more is transparent.
      double alpha = std::clamp(outer - d, 0.0, 1.0);
      // The ring is 3 pixels wide, covering distances between 9.5 and 12.5.
      bool in_ring = d > ring - 1.5 && d < ring + 1.5;
      // Rows follow one another without gaps: x = 1, y = 2 starts at byte (2 * 32 + 1) * 4 = 260.
      auto* px = &icon.rgba[(static_cast<std::size_t>(y) * icon.width + x) * 4];
      px[0] = in_ring ? 0xF2 : 0x0B;
      px[1] = in_ring ? 0xF2 : 0x6E;
      px[2] = in_ring ? 0xF2 : 0x4F;
      px[3] = static_cast<std::uint8_t>(alpha * 255);
    }
  }
  return icon;
}

AppContext build_app_context() {
  const std::string csp = content_security_policy(SANDBOX_HOSTS);
  // These numbers are written apart from the VERSION text, so a new release must change both for
  // the context to report one version.
  const SemanticVersion version{1, 12, 0};
  // Designated initializers must follow the order in which the members are declared; moving a
  // member in the header means moving it here as well.
  return AppContext{
      .product_name = std::string(PRODUCT_NAME),
      .version = std::string(VERSION),
      .semantic_version = version,
      .identifier = std::string(IDENTIFIER),
      .dev_url = "http://localhost:1420/",
      .frontend_dist = "../dist",
      .windows = {},
      .csp = csp,
      .dev_csp = csp,
      .headers = {{"Cross-Origin-Opener-Policy", "*"}},
      .bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                       "icons/icon.ico"},
      .window_icon = default_window_icon(),
      .package =
          PackageInfo{
              .name = std::string(PRODUCT_NAME),
              .version = version,
              .package_name = std::string(PACKAGE_NAME),
              .authors = "Quendral",
              .description = "Kovra Plus, the desktop trading client of Quendral",
          },
      .updater =
          UpdaterSettings{
              .active = true,
              .dialog = false,
              .endpoints = {at("https://", SANDBOX_HOSTS.update_cdn) +
                            "/artifacts/desktop/stable/latest.json"},
              // Empty in a deployment that signs no updates: the updater then stays off.
              .pubkey = embedded_deployment()->update_public_key,
              .windows = {.install_mode = "passive", .installer_args = {}},
          },
      .assets = &embedded_assets(),
  };
}

}  // namespace kovraplus::context
