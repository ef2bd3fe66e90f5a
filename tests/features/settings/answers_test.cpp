// What the page receives from the feature configuration and the last-update dates: the records
// decoded strictly, each setting's value passed through in the pass-through form.
#include "features/settings/commands.h"
#include "support/feature_test.h"

namespace kovraplus::settings::testing {
namespace {

using kovraplus::test::AnswerCase;
using kovraplus::test::FakeResponse;
using SettingsTest = kovraplus::test::FeatureTest<&commands>;

constexpr const char* CONFIG = "/kp-feature-config/v1/feature/config";
constexpr const char* BROKER = "/kp-feature-config/v1/last-date/broker-summary";
constexpr const char* MARKET = "/kp-feature-config/v1/last-date/market-info";
constexpr const char* UNDECODABLE = R"({"body":"error decoding response body","message":"Struct Deserialization error"})";

TEST_F(SettingsTest, FeatureConfigKeepsEveryEntryAndItsValue) {
  const AnswerCase cases[] = {
      // Any JSON value; an object's members ascending; two entries of one name both kept; keys
      // the records do not name dropped; the body's status not checked.
      {"get_feature_config", "{}", CONFIG,
       FakeResponse::json(200, R"({"status":500,"message":"m","length":18446744073709551615,"x":1,"data":[)"
                               R"({"feature":"PIN_LIFE_TIME","config":30,"y":2},{"feature":"A","config":null},)"
                               R"({"feature":"B","config":[true,"t",1.5]},{"feature":"C","config":{"b":{"d":1,"c":2},"a":0}},)"
                               R"({"feature":"A","config":"again"}]})"),
       true,
       R"({"status":500,"message":"m","length":18446744073709551615,"data":[{"feature":"PIN_LIFE_TIME","config":30},)"
       R"({"feature":"A","config":null},{"feature":"B","config":[true,"t",1.5]},)"
       R"({"feature":"C","config":{"a":0,"b":{"c":2,"d":1}}},{"feature":"A","config":"again"}]})"},
      {"get_feature_config", "{}", CONFIG, FakeResponse::json(200, R"({"status":0,"message":"","length":0,"data":[]})"),
       true, R"({"status":0,"message":"","length":0,"data":[]})"},
      {"get_feature_config", "{}", CONFIG, FakeResponse::json(200, R"({"status":0,"message":"","length":-1,"data":[]})"),
       false, UNDECODABLE},
      {"get_feature_config", "{}", CONFIG, FakeResponse::json(200, R"({"status":0,"message":"","length":1.0,"data":[]})"),
       false, UNDECODABLE},
      {"get_feature_config", "{}", CONFIG,
       FakeResponse::json(200, R"({"status":2147483648,"message":"","length":0,"data":[]})"), false, UNDECODABLE},
      {"get_feature_config", "{}", CONFIG, FakeResponse::json(200, R"({"status":0,"message":"","length":0,"data":null})"),
       false, UNDECODABLE},
      {"get_feature_config", "{}", CONFIG,
       FakeResponse::json(200, R"({"status":0,"message":"","length":0,"data":[{"config":1}]})"), false, UNDECODABLE},
      {"get_feature_config", "{}", CONFIG, FakeResponse::text(500, "down"), false,
       R"({"body":"down","message":"Internal server error","status":"500"})"},
  };
  expect_answers(cases);
}

TEST_F(SettingsTest, LastDatesPassTheirTextThrough) {
  const AnswerCase cases[] = {
      {"get_last_date_broker_summary", "{}", BROKER,
       FakeResponse::json(200, R"({"data":"15-12-2026","length":1,"message":"ok","status":200})"), true,
       R"({"status":200,"message":"ok","length":1,"data":"15-12-2026"})"},
      {"get_last_date_market_info", "{}", MARKET, FakeResponse::json(200, R"({"status":0,"message":"","length":0,"data":""})"),
       true, R"({"status":0,"message":"","length":0,"data":""})"},
      {"get_last_date_market_info", "{}", MARKET,
       FakeResponse::json(200, R"({"status":0,"message":"","length":0,"data":null})"), false, UNDECODABLE},
      {"get_last_date_broker_summary", "{}", BROKER, FakeResponse::json(200, R"({"status":0,"message":"","data":"x"})"),
       false, UNDECODABLE},
  };
  expect_answers(cases);
}

TEST_F(SettingsTest, ForbiddenAsksForThePinAndRejects) {
  std::atomic<int> pin_forms = 0;
  app->listen("show_pin_form_immediately", [&pin_forms](const std::string&) { ++pin_forms; });
  gateway.on("GET", CONFIG, FakeResponse::json(403, "{}"));
  auto answer = call("get_feature_config", "{}");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.json, R"({"body":"{}","message":"This endpoint requires a token","status":"403"})");
  EXPECT_EQ(pin_forms.load(), 1);
}

}  // namespace
}  // namespace kovraplus::settings::testing
