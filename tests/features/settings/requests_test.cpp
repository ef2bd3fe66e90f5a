// The wire request of every settings command: method, raw target, body bytes and the service's
// extra headers beside the usual set.
#include "features/settings/commands.h"
#include "support/feature_test.h"

namespace kovraplus::settings::testing {
namespace {

using kovraplus::test::WireCase;
using SettingsTest = kovraplus::test::FeatureTest<&commands>;

constexpr const char* DATE = R"({"status":0,"message":"","length":1,"data":"01-02-2026"})";

const WireCase WIRE[] = {
    {"get_feature_config", "{}", "/kp-feature-config/v1/feature/config",
     R"({"status":0,"message":"","length":0,"data":[]})"},
    {"get_last_date_broker_summary", "{}", "/kp-feature-config/v1/last-date/broker-summary", DATE},
    {"get_last_date_market_info", "{}", "/kp-feature-config/v1/last-date/market-info", DATE},
};

TEST_F(SettingsTest, EachCommandSendsItsRequestWithBothHeaderForms) {
  expect_requests(WIRE);
  const auto seen = gateway.requests();
  ASSERT_EQ(seen.size(), std::size(WIRE));
  for (const auto& r : seen) {
    SCOPED_TRACE(r.target);
    const std::pair<const char*, const char*> headers[] = {
        {"app-version", "1.12.0"}, {"appVersion", "1.12.0"}, {"device-type", "DESKTOP"}, {"deviceType", "DESKTOP"},
        {"source", "KPLUS"},       {"content-type", "application/json"}, {"authorization", "Bearer app-token"},
    };
    for (const auto& [name, value] : headers) EXPECT_EQ(r.header(name), value) << name;
    // The camel-case names are headers of their own, not a second value of the usual ones.
    std::size_t sources = 0;
    for (const auto& [name, value] : r.headers) sources += name == "source" || name == "Source";
    EXPECT_EQ(sources, 1u);
  }
}

}  // namespace
}  // namespace kovraplus::settings::testing
