// The constant configuration: identity, the shape of the content policy and the updater settings.
#include "context/app_context.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kovraplus::context {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// Keeps empty parts, so the number of parts is the number of separators plus one: "a;;b" gives
// "a", "" and "b", and an empty string gives one empty part. A trailing separator therefore shows
// up in the size.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t end = s.find(sep, pos);
    out.push_back(s.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end == std::string::npos) return out;
    pos = end + 1;
  }
}

// Drops the empty parts that split leaves for leading, trailing and doubled blanks, so directives
// can be compared without regard to their spacing.
std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  for (const std::string& w : split(s, ' ')) {
    if (!w.empty()) out.push_back(w);
  }
  return out;
}

TEST(AppContext, IdentityAndPackage) {
  const AppContext ctx = build_app_context();
  EXPECT_EQ(ctx.product_name, "Kovra Plus");
  EXPECT_EQ(ctx.package.name, "Kovra Plus");
  EXPECT_EQ(ctx.version, "1.12.0");
  EXPECT_EQ(ctx.semantic_version, (SemanticVersion{1, 12, 0}));
  EXPECT_EQ(ctx.package.version, (SemanticVersion{1, 12, 0}));
  EXPECT_EQ(ctx.identifier, "id.quendral.kovra");
  EXPECT_EQ(ctx.package.package_name, "kovraplus");
  EXPECT_TRUE(ctx.windows.empty());
  EXPECT_THAT(ctx.bundle_icons, ElementsAre("icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                            "icons/icon.icns", "icons/icon.ico"));
  EXPECT_THAT(ctx.headers, ElementsAre(Pair("Cross-Origin-Opener-Policy", "*")));
  EXPECT_NE(ctx.assets, nullptr);
}

TEST(AppContext, PolicyHasFiveDirectivesAndFramesOnlyFromOurOriginAndTheEmbeddedSchemes) {
  const AppContext ctx = build_app_context();
  EXPECT_EQ(ctx.csp, ctx.dev_csp);
  const auto directives = split(ctx.csp, ';');
  // An ASSERT, because the indexes up to 4 below need it. A stray ; at the end of the policy would
  // make a sixth, empty part and stop here, before front() is called on a part without words.
  ASSERT_EQ(directives.size(), 5u);
  std::vector<std::string> names;
  for (const auto& d : directives) names.push_back(words(d).front());
  EXPECT_THAT(names, ElementsAre("default-src", "script-src", "connect-src", "media-src", "frame-src"));
  EXPECT_THAT(words(directives[4]), ElementsAre("frame-src", "'self'", "ipo:", "tradingview:"));

  // img-src: and frame-src: are sources of default-src, so images fall back to it.
  const auto default_src = words(directives[0]);
  // Only the tail is compared in order; the loop below looks for the other sources wherever they
  // stand.
  EXPECT_THAT(std::vector<std::string>(default_src.end() - 5, default_src.end()),
              ElementsAre("'self'", "img-src:", "'self'", "frame-src:", "tradingview:"));
  for (const char* s :
       {"https:", "http:", "data:", "blob:", "ipo:", "tradingview:", "app:", "'unsafe-inline'"}) {
    EXPECT_NE(std::find(default_src.begin(), default_src.end(), s), default_src.end()) << s;
  }
  const auto script_src = words(directives[1]);
  EXPECT_THAT(std::vector<std::string>(script_src.begin(), script_src.begin() + 5),
              ElementsAre("script-src", "blob:", "data:", "'self'", "'unsafe-inline'"));
  // Spacing is checked on the raw directive, since words() would lose it.
  EXPECT_TRUE(directives[1].ends_with(" ")) << "script-src ends with a blank before its ;";
  EXPECT_TRUE(directives[2].ends_with("  ws://localhost:8097/"));
  EXPECT_EQ(directives[3], " media-src 'self' data: blob:");
  EXPECT_EQ(directives[4], " frame-src 'self' ipo: tradingview:");
  // Hosts come from the deployment's table.
  EXPECT_NE(ctx.csp.find(std::string("wss://") + std::string(SANDBOX_HOSTS.api_gateway)), std::string::npos);
  // Building the policy again from the same hosts must give the same text, so the context adds
  // nothing of its own to it.
  EXPECT_EQ(content_security_policy(SANDBOX_HOSTS), ctx.csp);
  // A copy with one host changed shows that the policy follows the table passed in and not a fixed
  // one.
  DeploymentHosts other = SANDBOX_HOSTS;
  other.api_gateway = "gateway.example:9443";
  EXPECT_NE(content_security_policy(other).find("wss://gateway.example:9443"), std::string::npos);
}

TEST(AppContext, UpdaterSettings) {
  const UpdaterSettings u = build_app_context().updater;
  EXPECT_TRUE(u.active);
  EXPECT_FALSE(u.dialog);
  ASSERT_EQ(u.endpoints.size(), 1u);
  EXPECT_TRUE(u.endpoints[0].starts_with("https://"));
  EXPECT_TRUE(u.endpoints[0].ends_with("/artifacts/desktop/stable/latest.json"));
  EXPECT_TRUE(u.pubkey.empty()) << "no signing key is built in";
  EXPECT_EQ(u.windows.install_mode, "passive");
  EXPECT_TRUE(u.windows.installer_args.empty());
}

}  // namespace
}  // namespace kovraplus::context

namespace kovraplus::context {
namespace {

TEST(AppContext, DefaultWindowIconIs32By32RgbaWithTransparentCorners) {
  auto icon = build_app_context().window_icon;
  ASSERT_EQ(icon.width, 32);
  ASSERT_EQ(icon.height, 32);
  // Four bytes for each of 32 * 32 pixels make 4096. It is an ASSERT because alpha() below indexes
  // without a bounds check.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Pixels lie row by row and alpha is the fourth byte of each. For (16, 16) the index is (16 * 32
  // + 16) * 4 + 3 = 2115; for (31, 31) it is 4095, the last byte.
  auto alpha = [&](int x, int y) { return icon.rgba[(y * 32 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(31, 31), 0);
  EXPECT_EQ(alpha(16, 16), 255);
}

}  // namespace
}  // namespace kovraplus::context
