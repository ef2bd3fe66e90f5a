// The wire request of every statistics command: the key statistics' query in the path text, the
// profile's query pair, and the posted bodies of the statistics table and the seasonality with
// their fixed operation codes.
#include "features/statistics/commands.h"
#include "support/feature_test.h"

namespace kovraplus::statistics::testing {
namespace {

using kovraplus::test::WireCase;
using StatisticsTest = kovraplus::test::FeatureTest<&commands>;

// The smallest table that decodes: all four members are required, so "{}" would not do, as it does
// for the key statistics and the profile.
constexpr const char* TABLE = R"({"ops":"all","lastupdate":"","stock":"","data":[]})";
// Likewise the smallest seasonality reply, since its four members may be null but not left out.
constexpr const char* SEASONS = R"({"userid":"","stock":"","lastupdate":"","data":[]})";

// The page's values are escaped before they join the query: in "ab cd&x=1#" a bare & would start a
// second parameter and a bare # would end the query. An empty code still sends its key, as code=.
// For the table, x goes only into the query and the other arguments only into the body, in a fixed
// order with ops last.
const WireCase WIRE[] = {
    {"get_key_statistics", R"({"stock":"ABCD"})", "/kp-sectors/v1/key-stats?stock=ABCD", "{}"},
    {"get_key_statistics", R"({"stock":"ab cd&x=1#"})", "/kp-sectors/v1/key-stats?stock=ab+cd%26x%3D1%23", "{}"},
    {"company_detail", R"({"code":"BBCA"})", "/kp-stock-info/v2/stock-company-profile?code=BBCA", "{}"},
    {"company_detail", R"({"code":""})", "/kp-stock-info/v2/stock-company-profile?code=", "{}"},
    {"company_detail", R"({"code":"A B&c"})", "/kp-stock-info/v2/stock-company-profile?code=A+B%26c", "{}"},
    // "all" whatever ops the page adds.
    {"post_stock_all_statistic", R"({"x":"x","userId":"u1","stock":"ABC","ops":"valuation"})",
     "/kp-stock-financial/v1/stockstatistic?x=x", TABLE, false, "POST", R"({"userId":"u1","stock":"ABC","ops":"all"})"},
    {"post_stock_all_statistic", R"({"x":"","userId":"","stock":"a\"b"})", "/kp-stock-financial/v1/stockstatistic?x=",
     TABLE, false, "POST", R"({"userId":"","stock":"a\"b","ops":"all"})"},
    {"post_stock_statistic_by_ops", R"({"x":"a b","userId":"u1","stock":"abc","ops":"valuation"})",
     "/kp-stock-financial/v1/stockstatistic?x=a+b", TABLE, false, "POST",
     R"({"userId":"u1","stock":"abc","ops":"valuation"})"},
    // Ops "1" whatever the page adds; the years as the texts given.
    {"get_seasonality",
     R"({"userid":"u1","stock":"abc","startyear":"2016","endyear":"2025","requestid":"1734451200000","ops":"2"})",
     "/kp-personal-data/v1/seasonality", SEASONS, false, "POST",
     R"({"userid":"u1","stock":"abc","startyear":"2016","endyear":"2025","requestid":"1734451200000","ops":"1"})"},
};

TEST_F(StatisticsTest, EachCommandSendsItsRequest) {
  expect_requests(WIRE);
}

TEST_F(StatisticsTest, MistypedArgumentsAreRefusedBeforeAnyRequest) {
  // The command for a chosen table needs ops from the page and refuses a call without it, while
  // the one for all statistics supplies its own. Years are texts, so the number 2016 is refused
  // and not converted, and null does not stand for a stock.
  const std::pair<const char*, const char*> refused[] = {
      {"get_key_statistics", "{}"},
      {"get_key_statistics", R"({"stock":null})"},
      {"company_detail", R"({"code":1})"},
      {"post_stock_all_statistic", R"({"x":1,"userId":"u1","stock":"abc"})"},
      {"post_stock_statistic_by_ops", R"({"x":"x","userId":"u1","stock":"abc"})"},
      {"post_stock_statistic_by_ops", R"({"x":"x","userId":"u1","stock":"abc","ops":2})"},
      {"get_seasonality", R"({"userid":"u1","stock":"abc","startyear":2016,"endyear":"2025","requestid":"1"})"},
      {"get_seasonality", R"({"userid":"u1","stock":"abc","startyear":"2016","endyear":"2025"})"},
  };
  // A refused call must leave the gateway without a request, so a bad argument cannot reach the
  // service half filled.
  expect_refused_before_any_request(refused);
}

}  // namespace
}  // namespace kovraplus::statistics::testing
