// The feature configuration holds every setting the page reads, a value the options set replaces
// the built-in one, and the last-update dates are the market's last trading day.
#include "routes/fixture.h"
#include "routes/settings.h"

namespace {

using namespace kovraplus::sandbox::route_tests;

boost::json::object answer_of(const HttpsReply& reply) {
  EXPECT_EQ(reply.status, 200) << reply.body;
  auto value = json::parse(reply.body);
  EXPECT_TRUE(value && value->is_object()) << reply.body;
  return value && value->is_object() ? value->as_object() : boost::json::object{};
}

TEST_F(SandboxRoutes, FeatureConfigHoldsWhatThePageReadsAndWhatTheOptionsSet) {
  const std::vector<std::string> app = {bearer(app_token())};
  auto settings = [&] {
    std::map<std::string, std::string> out;
    auto answer = answer_of(send("GET", "/kp-feature-config/v1/feature/config", app));
    for (const auto& entry : answer["data"].as_array()) {
      out[text_of(entry.as_object().at("feature"))] = json::write(entry.as_object().at("config"));
    }
    EXPECT_EQ(answer["length"].as_int64(), static_cast<std::int64_t>(answer["data"].as_array().size()));
    return out;
  };
  auto built_in = settings();
  for (const char* name : {"ADVANCED_ORDER", "PIN_LIFE_TIME", "MAX_ORDER_LIMIT_DAYS", "SPLIT_ORDER", "FAST_ORDER",
                           "MIN_ORDER_FEE_PERCENT", "BASE_URL_LOGO_PRODUCT", "BASE_URL_LOGO_COMMODITY",
                           "BASE_URL_LOGO_INDEX", "BASE_URL_LOGO_BANK", "BASE_URL_LOGO_CURRENCY"}) {
    EXPECT_TRUE(built_in.contains(name)) << name;
  }
  EXPECT_EQ(built_in["PIN_LIFE_TIME"], "180");

  ASSERT_TRUE(kovraplus::sandbox::set_feature_config(broker_->state(), "PIN_LIFE_TIME", " 30 "));
  ASSERT_TRUE(kovraplus::sandbox::set_feature_config(broker_->state(), "NEW_SWITCH", R"({"b":1})"));
  EXPECT_FALSE(kovraplus::sandbox::set_feature_config(broker_->state(), "PIN_LIFE_TIME", "thirty"));
  auto set = settings();
  EXPECT_EQ(set["PIN_LIFE_TIME"], "30");
  EXPECT_EQ(set["NEW_SWITCH"], R"({"b":1})");
  EXPECT_EQ(set.size(), built_in.size() + 1);
  ASSERT_TRUE(kovraplus::sandbox::set_feature_config(broker_->state(), "PIN_LIFE_TIME", "180"));

  EXPECT_EQ(send("GET", "/kp-feature-config/v1/feature/config").status, 401);
}

TEST_F(SandboxRoutes, LastDatesAreTheLastTradingDay) {
  const std::vector<std::string> app = {bearer(app_token())};
  for (const char* path : {"/kp-feature-config/v1/last-date/broker-summary", "/kp-feature-config/v1/last-date/market-info"}) {
    auto answer = answer_of(send("GET", path, app));
    const std::string date = text_of(answer["data"]);
    ASSERT_EQ(date.size(), 10u) << date;
    auto day = kovraplus::sandbox::brokerage::parse_date_text(date.substr(6, 4) + date.substr(3, 2) + date.substr(0, 2));
    ASSERT_TRUE(day) << date;
    const std::chrono::weekday weekday(*day);
    EXPECT_NE(weekday, std::chrono::Saturday) << date;
    EXPECT_NE(weekday, std::chrono::Sunday) << date;
    const auto today = kovraplus::sandbox::brokerage::trading_time(Clock::now()).date;
    EXPECT_LE(*day, today);
    EXPECT_GT(*day, today - std::chrono::days(3));
    EXPECT_EQ(send("GET", path).status, 401);
  }
}

}  // namespace
