// The wire request of every settings command: method, raw target and body bytes; the feature
// configuration's with the service's extra headers beside the usual set.
#include "features/settings/commands.h"
#include "support/feature_test.h"

namespace kovraplus::settings::testing {
namespace {

using kovraplus::test::WireCase;
using SettingsTest = kovraplus::test::FeatureTest<&commands>;

// One reply serves both last-date rows below; the data member is a plain text here, where the
// alert reply has null.
constexpr const char* DATE = R"({"status":0,"message":"","length":1,"data":"01-02-2026"})";
constexpr const char* ALERTS = R"({"status":200,"message":"success","length":0,"data":null})";

// Each row gives the command, its arguments, the raw target and the reply served; the members left
// out (flag, method, body) stay at their defaults. The test below compares the number of recorded
// requests with the size of this table, so a row must stand for exactly one request.
const WireCase CONFIG_WIRE[] = {
    {"get_feature_config", "{}", "/kp-feature-config/v1/feature/config",
     R"({"status":0,"message":"","length":0,"data":[]})"},
    {"get_last_date_broker_summary", "{}", "/kp-feature-config/v1/last-date/broker-summary", DATE},
    {"get_last_date_market_info", "{}", "/kp-feature-config/v1/last-date/market-info", DATE},
};

// Runs the table first, then reads back what the gateway recorded, so the header checks cover the
// very requests the table produced.
TEST_F(SettingsTest, EachCommandSendsItsRequestWithBothHeaderForms) {
  expect_requests(CONFIG_WIRE);
  const auto seen = gateway.requests();
  // Without this count the loop below would pass on an empty list. It also shows a command that
  // sends twice.
  ASSERT_EQ(seen.size(), std::size(CONFIG_WIRE));
  for (const auto& r : seen) {
    // Adds the target to each failure message in the loop, since the header checks alone would not
    // tell which of the three requests failed.
    SCOPED_TRACE(r.target);
    // The version and the device type go out twice, hyphenated and in camel case, and both forms
    // must carry the same value.
    const std::pair<const char*, const char*> headers[] = {
        {"app-version", "1.12.0"}, {"appVersion", "1.12.0"}, {"device-type", "DESKTOP"}, {"deviceType", "DESKTOP"},
        {"source", "KPLUS"},       {"content-type", "application/json"}, {"authorization", "Bearer app-token"},
    };
    for (const auto& [name, value] : headers) EXPECT_EQ(r.header(name), value) << name;
    // The camel-case names are headers of their own, not a second value of the usual ones.
    std::size_t sources = 0;
    // The two comparisons are joined before the addition, so one header adds at most 1. A request
    // carrying both source and Source would give 2 and fail.
    for (const auto& [name, value] : r.headers) sources += name == "source" || name == "Source";
    EXPECT_EQ(sources, 1u);
  }
}

// After the reply come a flag, the method and the exact body. The flag is true only for the
// delete, whose reply is empty and not JSON. In the array forms members are matched by position:
// in [2,["K",[1,"P",3,false,"5000"]]] the 2 becomes subsType, "K" alertKey and 1 alertType.
// Whichever form comes in, the body goes out as an object with every member present, so the
// unknown x is dropped and an absent alertKey becomes null.
const WireCase WORKSPACE_AND_ALERT_WIRE[] = {
    {"get_workspace", "{}", "/kp-workspace/v1/workspace", "[]"},
    {"get_workspace_template", "{}", "/kp-workspace/v1/workspace-template", "[]"},
    // Only the required members given: every other one goes out as null, in the record's order;
    // a member the record lacks (the page's own "saved" flag) is not sent.
    {"save_workspace", R"({"workspace":{"saved":true,"layoutData":"[]","active":true,"defaultWorkspace":false,"workspaceName":"Mine"}})",
     "/kp-workspace/v1/workspace/save", R"({"id":"w1"})", false, "POST",
     R"({"id":null,"workspaceName":"Mine","description":null,"defaultWorkspace":false,"layoutData":"[]",)"
     R"("thumbnail":null,"thumbnailDir":null,"userId":null,"active":true,"createdAt":null,"updatedAt":null})"},
    // The array form, in declaration order.
    {"save_workspace",
     R"({"workspace":["w2","Two","d",true,"{\"a\":1}","data:image/png;base64,AA==",null,null,false,null,"2026-01-01"]})",
     "/kp-workspace/v1/workspace/save", R"({"id":"w2"})", false, "POST",
     R"({"id":"w2","workspaceName":"Two","description":"d","defaultWorkspace":true,"layoutData":"{\"a\":1}",)"
     R"("thumbnail":"data:image/png;base64,AA==","thumbnailDir":null,"userId":null,"active":false,"createdAt":null,)"
     R"("updatedAt":"2026-01-01"})"},
    // Form-encoded in the query: a blank as a plus, the ampersand escaped.
    {"delete_workspace", R"({"id":"a b&c"})", "/kp-workspace/v1/workspace?id=a+b%26c", "", true, "DELETE"},
    // The service's own path is empty: the URL keeps the prefix's trailing slash.
    {"get_alert", "{}", "/kp-account-setting-alert/v1/oltuserprofile/alert/", ALERTS},
    {"set_alert", R"({"body":{"subsType":1,"x":0,"alertInfo":{"alertData":{"alertType":-1,"parameter":"P1","inputType":0,"alertOnOff":true}}}})",
     "/kp-account-setting-alert/v1/oltuserprofile/alert/subs", ALERTS, false, "PUT",
     R"({"subsType":1,"alertInfo":{"alertKey":null,"alertData":{"alertType":-1,"parameter":"P1","inputType":0,)"
     R"("alertOnOff":true,"alertInput":null}}})"},
    // Both records as arrays.
    {"set_alert", R"({"body":[2,["K",[1,"P",3,false,"5000"]]]})", "/kp-account-setting-alert/v1/oltuserprofile/alert/subs",
     ALERTS, false, "PUT",
     R"({"subsType":2,"alertInfo":{"alertKey":"K","alertData":{"alertType":1,"parameter":"P","inputType":3,)"
     R"("alertOnOff":false,"alertInput":"5000"}}})"},
};

// The bodies are compared as text, so a change in member order shows here even if the JSON means
// the same.
TEST_F(SettingsTest, WorkspaceAndAlertCommandsSendTheirRecordsWhole) {
  expect_requests(WORKSPACE_AND_ALERT_WIRE);
}

TEST_F(SettingsTest, RecordArgumentsThatDoNotReadAreRefusedBeforeAnythingIsSent) {
  // Each row has one fault: a key left out, a record given as JSON text, a flag given as "false"
  // or 0, or a wrong number. 2147483648 is one above the largest signed 32-bit integer, and 1.5 is
  // not an integer. Array forms need their exact length: the workspace with ten elements lacks
  // only updatedAt, which the object form may omit, and is still refused; the alert body with a
  // third element is refused as too long.
  const std::pair<const char*, const char*> calls[] = {
      {"save_workspace", "{}"},
      {"save_workspace", R"({"workspace":"{\"workspaceName\":\"a\",\"defaultWorkspace\":true,\"layoutData\":\"\",\"active\":true}"})"},
      {"save_workspace", R"({"workspace":{"workspaceName":"a","defaultWorkspace":"false","layoutData":"","active":true}})"},
      {"save_workspace", R"({"workspace":{"workspaceName":"a","defaultWorkspace":0,"layoutData":"","active":true}})"},
      {"save_workspace", R"({"workspace":{"workspaceName":"a","defaultWorkspace":true,"active":true}})"},
      {"save_workspace", R"({"workspace":{"workspaceName":1,"defaultWorkspace":true,"layoutData":"","active":true}})"},
      {"save_workspace", R"({"workspace":["w","n",null,true,"",null,null,null,true,null]})"},
      {"delete_workspace", "{}"},
      {"delete_workspace", R"({"id":7})"},
      {"set_alert", "{}"},
      {"set_alert", R"({"body":"{\"subsType\":1}"})"},
      {"set_alert", R"({"body":{"subsType":2147483648,"alertInfo":{"alertData":{"alertType":1,"parameter":"P","inputType":0,"alertOnOff":true}}}})"},
      {"set_alert", R"({"body":{"subsType":1,"alertInfo":{"alertData":{"alertType":2147483648,"parameter":"P","inputType":0,"alertOnOff":true}}}})"},
      {"set_alert", R"({"body":{"subsType":1,"alertInfo":{"alertData":{"alertType":1.5,"parameter":"P","inputType":0,"alertOnOff":true}}}})"},
      {"set_alert", R"({"body":{"subsType":1,"alertInfo":{"alertData":{"alertType":1,"parameter":"P","inputType":0,"alertOnOff":null}}}})"},
      {"set_alert", R"({"body":{"subsType":1,"alertInfo":{"alertKey":5,"alertData":{"alertType":1,"parameter":"P","inputType":0,"alertOnOff":true}}}})"},
      {"set_alert", R"({"body":{"subsType":1,"alertInfo":{"alertData":{"alertType":1,"parameter":"P","inputType":0,"alertOnOff":true,"alertInput":{}}}}})"},
      {"set_alert", R"({"body":[1,[null,[1,"P",0,true,null]],3]})"},
  };
  expect_refused_before_any_request(calls);
}

TEST_F(SettingsTest, RefusalsNameTheKeyTheCommandAndWhatWasExpected) {
  // The first pair of a row is the command with its arguments; the second half of the second pair
  // is the fragment its error must contain.
  const std::pair<const char*, const char*> cases[][2] = {
      {{"save_workspace", "{}"}, {"", "command save_workspace missing required key workspace"}},
      {{"save_workspace", R"({"workspace":["w","n",null,true,"",null,null,null,true,null]})"},
       {"", "struct WorkspaceRequestData with 11 elements"}},
      {{"save_workspace", R"({"workspace":"x"})"}, {"", "expected struct WorkspaceRequestData"}},
      {{"save_workspace", R"({"workspace":{"workspaceName":"a","defaultWorkspace":true,"active":true}})"},
       {"", "missing field `layoutData`"}},
      {{"set_alert", R"({"body":{"subsType":1,"alertInfo":{"alertData":[1,"P",0]}}})"},
       {"", "struct AlertData with 5 elements"}},
  };
  for (const auto& c : cases) {
    auto answer = call(c[0].first, c[0].second);
    EXPECT_FALSE(answer.ok);
    // The refusal reaches the page as a JSON string, hence the leading quote in the prefix. The
    // command is looked for with its closing backtick and colon, so a longer command name would
    // not match.
    EXPECT_TRUE(answer.json.starts_with(std::string("\"invalid args `")) &&
                answer.json.find(std::string("for command `") + c[0].first + "`: ") != std::string::npos)
        << answer.json;
    // Only a fragment is compared, so the wording around it may change. Too short an array reports
    // the full length wanted, 11 or 5, and not the length given.
    EXPECT_NE(answer.json.find(c[1].second), std::string::npos) << answer.json;
  }
  // Checked once after the loop, so it covers all the calls: a refusal must come before the
  // gateway is touched.
  EXPECT_TRUE(gateway.requests().empty());
}

}  // namespace
}  // namespace kovraplus::settings::testing
