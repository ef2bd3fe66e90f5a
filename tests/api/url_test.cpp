/*
 * Checks how the API layer turns a service, a path and a query into URL text, and how it builds
 * headers and loads pinned certificates. The URL cases run on a headless application that is given
 * two example bases, and the environment number set on that application picks the base. The number
 * stays set until it is changed, so a case that needs another environment sets it before building
 * a URL. The path, query, header and certificate cases call plain functions and need no
 * application.
 */
#include <gtest/gtest.h>

#include "api/certificates.h"
#include "api/client.h"
#include "api/environment.h"
#include "api/headers.h"
#include "api/http.h"
#include "api/url_encode.h"
#include "context/deployment.h"
#include "fake_gateway/fake_gateway.h"
#include "support/headless_app.h"

namespace kovraplus::api {
namespace {

// The two hosts differ, so an expected URL shows by itself which base was picked.
context::Deployment two_gateways() {
  context::Deployment d;
  d.prod_api_base = "https://gw.example";
  d.dev_api_base = "https://dev.example";
  return d;
}

class UrlTest : public ::testing::Test {
 protected:
  test::HeadlessApp headless{{.deployment = two_gateways()}};
  // Must stay declared after headless: members are initialised in declaration order, and this
  // reference comes from that object.
  framework::App& app = headless.app();
};

TEST_F(UrlTest, RestUrlsPerEnvironmentAndService) {
  struct Case {
    std::int32_t environment;
    ApiService service;
    std::string path;
    std::string url;
  };
  // Environment 0 picks the production base, 1 and -1 both pick the development base, and 2 has no
  // base, so the text begins at the service prefix. StockCompanyProfile and the two MiUtil
  // services have a fixed address and drop the path they are given. Elsewhere the path is joined
  // as it stands, so "/lead" after "v1/" gives "v1//lead" and a query in the path is kept.
  const Case cases[] = {
      {0, ApiService::AccountDetailV2, "oltuseraccount/info", "https://gw.example/kp-account-detail/v2/oltuseraccount/info"},
      {1, ApiService::AccountDetailV2, "oltuseraccount/info", "https://dev.example/kp-account-detail/v2/oltuseraccount/info"},
      {-1, ApiService::AccountDetailV2, "oltuseraccount/info", "https://dev.example/kp-account-detail/v2/oltuseraccount/info"},
      {2, ApiService::AccountDetailV2, "x", "/kp-account-detail/v2/x"},
      {0, ApiService::StockCompanyProfile, "ignored", "https://gw.example/kp-stock-info/v2/stock-company-profile"},
      {0, ApiService::NewsEngine, "", "https://gw.example/kp-stock-util/v1/newsengine"},
      {0, ApiService::MiUtilKovrami, "a", "https://gw.example/kp-mi-util/v1/kovrami"},
      {0, ApiService::MiUtilReadfile, "a", "https://gw.example/kp-mi-util/v1/readfile"},
      {0, ApiService::AccountSettingAlert, "", "https://gw.example/kp-account-setting-alert/v1/oltuserprofile/alert/"},
      {0, ApiService::StockUtilV1, "/lead", "https://gw.example/kp-stock-util/v1//lead"},
      {0, ApiService::WorkspaceV1, "workspace?x=1", "https://gw.example/kp-workspace/v1/workspace?x=1"},
  };
  for (const auto& c : cases) {
    // All rows share one application, so each row must set its own environment or it would run
    // with the one left by the row before.
    set_api_environment(app, c.environment);
    EXPECT_EQ(build_api_url(app, c.service, c.path), c.url) << c.environment << " " << c.path;
  }
  // With no base the built text is only a path, which has no scheme or host. build_api_url still
  // returns such text, while parse_api_url reports it as an error.
  set_api_environment(app, 2);
  EXPECT_EQ(parse_api_url(app, ApiService::DocV1, "x").error().message, "Failed parsing URL");
  set_api_environment(app, 0);
  EXPECT_EQ(*parse_api_url(app, ApiService::DocV1, "x"), "https://gw.example/kp-doc/v1/x");
}

TEST_F(UrlTest, AuthUrls) {
  // Auth URLs put the path straight after the base, with no service prefix. The optional pair
  // becomes a query parameter.
  EXPECT_EQ(*build_auth_url(app, "/token", std::pair{std::string("grant_type"), std::string("client_credentials")}),
            "https://gw.example/token?grant_type=client_credentials");
  // The path already holds a query here, so the pair is joined with "&" and not a second "?". In
  // the value the space becomes "+" and the "&" becomes "%26", which keeps "a b&c" one value.
  EXPECT_EQ(*build_auth_url(app, "/token/jwt"), "https://gw.example/token/jwt");
  EXPECT_EQ(*build_auth_url(app, "/t?a=b", std::pair{std::string("k"), std::string("a b&c")}),
            "https://gw.example/t?a=b&k=a+b%26c");
  // 7 selects no base either, but this function reports it with its own message.
  set_api_environment(app, 7);
  EXPECT_EQ(build_auth_url(app, "/token").error().message, "Failed to parse base URL");
}

// Each application has its own deployment and environment: a fresh one talks to the embedded
// deployment's production base whatever another application was switched to.
TEST_F(UrlTest, EnvironmentAndDeploymentBelongToOneApplication) {
  set_api_environment(app, 1);
  // Built without a deployment option, so it falls back to the embedded one.
  test::HeadlessApp fresh;
  EXPECT_EQ(read_api_environment(fresh.app()), 0);
  EXPECT_EQ(context::deployment(fresh.app()), context::embedded_deployment());
  EXPECT_EQ(build_api_url(fresh.app(), ApiService::DocV1, "x"),
            context::embedded_deployment()->prod_api_base + "/kp-doc/v1/x");
  EXPECT_EQ(build_api_url(app, ApiService::DocV1, "x"), "https://dev.example/kp-doc/v1/x");

  auto other = two_gateways();
  other.dev_api_base = "https://other.example";
  // Replacing the deployment takes effect on the next URL built, and the environment stays at 1,
  // so the new development base is used.
  context::install_deployment(app, other);
  EXPECT_EQ(build_api_url(app, ApiService::DocV1, "x"), "https://other.example/kp-doc/v1/x");
  EXPECT_EQ(context::deployment(fresh.app()), context::embedded_deployment());
}

TEST(PathSegment, OutsideTextStaysOneSegment) {
  EXPECT_EQ(encode_path_segment("BBCA01"), "BBCA01");
  EXPECT_EQ(encode_path_segment("A-b_c.d~e"), "A-b_c.d~e");
  // "/", "?" and "#" would end the segment, so they are escaped. The percent sign is escaped too,
  // otherwise "100%" could not be decoded back.
  EXPECT_EQ(encode_path_segment("a/b?c#d"), "a%2Fb%3Fc%23d");
  EXPECT_EQ(encode_path_segment("100%"), "100%25");
  // Dots are normally left alone, but a segment that is just "." or ".." means the current or
  // parent folder in a URL, so it is escaped whole. In "../x" the escaped slash already makes the
  // text an ordinary segment, and its dots stay.
  EXPECT_EQ(encode_path_segment(".."), "%2E%2E");
  EXPECT_EQ(encode_path_segment("."), "%2E");
  EXPECT_EQ(encode_path_segment("../x"), "..%2Fx");
}

TEST(QueryMap, OrderedByNameLastWins) {
  // Parameters come out sorted by name, and a repeated name keeps its last value: page=1 and then
  // page=2 leaves only page=2, placed before size.
  EXPECT_EQ(append_query("https://h/p", build_query_map(QueryPairs{{"page", std::int64_t{1}},
                                                                   {"size", std::int64_t{20}},
                                                                   {"page", std::int64_t{2}}})),
            "https://h/p?page=2&size=20");
  EXPECT_EQ(append_query("https://h/p", build_query_map(QueryPairs{{"dateTo", std::string("b")},
                                                                   {"dateFrom", std::string("a")}})),
            "https://h/p?dateFrom=a&dateTo=b");
  // Without parameters no "?" is added.
  EXPECT_EQ(append_query("https://h/p", build_query_map(std::nullopt)), "https://h/p");
  EXPECT_EQ(append_query("https://h/p?x=1", build_query_map(QueryPairs{{"ok", true}, {"rate", 1.5}})),
            "https://h/p?x=1&ok=true&rate=1.5");
  // Each character with a meaning in a query is escaped, so the value cannot start another
  // parameter or a fragment.
  EXPECT_EQ(append_query("https://h/p", build_query_map(QueryPairs{{"q", std::string("a b/c?&=#")}})),
            "https://h/p?q=a+b%2Fc%3F%26%3D%23");
}

TEST(Headers, TitleCaseAndInsertionOrder) {
  EXPECT_EQ(http::title_case("device-series"), "Device-Series");
  // Only a hyphen starts a new capital; an underscore does not.
  EXPECT_EQ(http::title_case("device_id"), "Device_id");
  EXPECT_EQ(http::title_case("accesstoken"), "Accesstoken");
  EXPECT_EQ(http::title_case("x-a-b"), "X-A-B");

  HeaderMap h;
  h.insert("device-type", "DESKTOP");
  h.insert("Accept", "a");
  // Names are compared without regard to case and stored in lower case. This third insert
  // therefore replaces the first value and keeps its place, leaving two entries.
  h.insert("DEVICE-TYPE", "OTHER");
  ASSERT_EQ(h.entries().size(), 2u);
  EXPECT_EQ(h.entries()[0], (HeaderMap::Entry{"device-type", "OTHER"}));
  EXPECT_EQ(h.entries()[1], (HeaderMap::Entry{"accept", "a"}));
  EXPECT_EQ(api_user_agent("Lenovo ThinkPad"), "Kovra Plus Desktop x86_64 windows kovraplus 1.12.0 Lenovo ThinkPad");
}

TEST(AuthorizationHeader, RefusesControlCharacters) {
  // A tab is legal inside a header value, but a line break would end the header line, so it is
  // refused.
  EXPECT_EQ(*build_authorization_header("Basic abc\tdef"), "Basic abc\tdef");
  EXPECT_EQ(build_authorization_header("Basic a\nb").error().message,
            "Error creating Authorization header: failed to parse header value");
}

TEST(PinnedCertificates, ReadsTheBundleBlocks) {
  const auto& chain = test::FakeGateway::pinned_chain();
  auto certs = load_pinned_certificates(chain.bundle_pem());
  ASSERT_TRUE(certs) << certs.error().message;
  // The blocks keep their order in the bundle: the leaf comes first and the old root fourth.
  ASSERT_EQ(certs->size(), 4u);
  EXPECT_EQ((*certs)[0].pem, chain.leaf_pem);
  EXPECT_EQ((*certs)[3].pem, chain.old_root_pem);
  // Text outside blocks is ignored.
  auto padded = load_pinned_certificates("junk\n" + chain.leaf_pem + "more junk\n");
  ASSERT_TRUE(padded);
  EXPECT_EQ(padded->size(), 1u);

  std::string broken = chain.leaf_pem;
  // The BEGIN line and its line break take 28 characters, so positions 40 and 41 fall in the
  // base64 body, where "!" is not a valid character.
  broken[40] = '!';
  broken[41] = '!';
  // Three kinds of damage: a body that is not base64, valid base64 that holds no certificate, and
  // bytes that are not text.
  const std::string bad_blocks[] = {
      broken,
      "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n",
      "-----BEGIN CERTIFICATE-----\n\xff\xfe\n-----END CERTIFICATE-----\n",
  };
  for (const auto& bad : bad_blocks) {
    // A good block comes first, so the error shows that one bad block fails the whole load and is
    // not skipped.
    EXPECT_EQ(load_pinned_certificates(chain.leaf_pem + bad).error().message, "failed to load all cert");
  }
}

}  // namespace
}  // namespace kovraplus::api
