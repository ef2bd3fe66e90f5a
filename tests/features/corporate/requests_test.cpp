// The wire request of every corporate command: raw target (path and query exactly as sent), one line
// per command and per form of its arguments where the form changes the request.
#include "features/corporate/commands.h"
#include "support/feature_test.h"

namespace kovraplus::corporate::testing {
namespace {

using kovraplus::test::WireCase;
using CorporateTest = kovraplus::test::FeatureTest<&commands>;

// The calendar and range rows and the categories row take this as the fourth field, the reply that
// lets a command finish. Null data is enough, since these rows are about the request and not about
// the list.
constexpr const char* LISTED = R"({"error":false,"message":"","data":null})";
// Carries no data member at all, in contrast to the null one of the body above.
constexpr const char* ENVELOPE = R"({"status":1,"message":"","length":0})";
// Shared by both readings of the news engine. The get_corporate_news row has a shorter body of its
// own with just the stock and lastupdate texts, although it goes to the same path.
constexpr const char* ENGINE = R"({"stock":"","lastupdate":"","lastprice":0,"outshared":0,"marketcap":0})";

// Argument names and query keys differ: categoryType travels as type, and stockCode travels as
// stock for get_corporate_news. Where a query has several keys they stand in alphabetical order,
// whatever the order of the arguments. An empty category drops its key, but an empty startDate,
// stock or ops keeps key and equals sign. Numbers are not range-checked: month 13 and year -1 go
// out as given. A blank becomes "%20" for get_corp_actions and get_news_engine and "+" in the
// other rows that hold one, so the encoders cannot be merged.
const WireCase WIRE[] = {
    {"get_corporate_action_categories", "{}", "/kp-sectors/v1/corporate-action/categories", LISTED},
    {"get_corporate_action_calendar", R"({"month":5,"year":2025,"categoryType":"T"})",
     "/kp-sectors/v1/corporate-action?month=5&type=T&year=2025", LISTED},
    // No category, null and the empty text ask for all; blanks are a category, "&" stays inside it.
    {"get_corporate_action_calendar", R"({"month":5,"year":2025})", "/kp-sectors/v1/corporate-action?month=5&year=2025",
     LISTED},
    {"get_corporate_action_calendar", R"({"month":5,"year":2025,"categoryType":null})",
     "/kp-sectors/v1/corporate-action?month=5&year=2025", LISTED},
    {"get_corporate_action_calendar", R"({"month":5,"year":2025,"categoryType":""})",
     "/kp-sectors/v1/corporate-action?month=5&year=2025", LISTED},
    {"get_corporate_action_calendar", R"({"month":5,"year":2025,"categoryType":"  "})",
     "/kp-sectors/v1/corporate-action?month=5&type=++&year=2025", LISTED},
    {"get_corporate_action_calendar", R"({"month":13,"year":-1,"categoryType":"A&month=1"})",
     "/kp-sectors/v1/corporate-action?month=13&type=A%26month%3D1&year=-1", LISTED},
    {"get_corporate_action_range", R"({"startDate":"2024-06-01","endDate":"2025-07-01"})",
     "/kp-sectors/v1/corporate-action?endDate=2025-07-01&startDate=2024-06-01", LISTED},
    {"get_corporate_action_range", R"({"startDate":"","endDate":"2025-07-01","categoryType":"RUPS"})",
     "/kp-sectors/v1/corporate-action?endDate=2025-07-01&startDate=&type=RUPS", LISTED},
    {"get_corp_actions", R"({"stock":"bbca"})", "/kp-sectors/v1/corp-actions?stock=bbca", "{}"},
    {"get_corp_actions", R"({"stock":""})", "/kp-sectors/v1/corp-actions?stock=", "{}"},
    {"get_corp_actions", R"({"stock":"A B&x=1#"})", "/kp-sectors/v1/corp-actions?stock=A%20B%26x%3D1%23", "{}"},
    {"get_corporate_action_stock_list", "{}", "/kp-sectors/v1/corporate-action/stock-list", "{}"},
    {"get_all_corporate_action", "{}", "/kp-stock-info/v2/corporate-action/all", ENVELOPE},
    {"get_corporate_news_deviden", R"({"stockCode":"ABCD"})", "/kp-stock-info/v2/corporate-action/deviden?stockCode=ABCD",
     ENVELOPE},
    {"get_corporate_news_public_expose", R"({"stockCode":""})",
     "/kp-stock-info/v2/corporate-action/publicExpose?stockCode=", ENVELOPE},
    {"get_corporate_news_right_issue", R"({"stockCode":"AB CD"})",
     "/kp-stock-info/v2/corporate-action/rightIssue?stockCode=AB+CD", ENVELOPE},
    {"get_corporate_news_rups", R"({"stockCode":"A&stockCode=B"})",
     "/kp-stock-info/v2/corporate-action/rups?stockCode=A%26stockCode%3DB", ENVELOPE},
    // Plain values give the two readings of the news engine the same target; a blank does not.
    {"get_news_engine", R"({"ops":"4","stock":"BBCA"})", "/kp-stock-util/v1/newsengine?ops=4&stock=BBCA", ENGINE},
    {"news_engine", R"({"ops":"4","stock":"BBCA"})", "/kp-stock-util/v1/newsengine?ops=4&stock=BBCA", ENGINE},
    {"get_news_engine", R"({"ops":"4","stock":"A B&ops=1#"})",
     "/kp-stock-util/v1/newsengine?ops=4&stock=A%20B%26ops%3D1%23", ENGINE},
    {"news_engine", R"({"ops":"","stock":"A B&ops=1#"})", "/kp-stock-util/v1/newsengine?ops=&stock=A+B%26ops%3D1%23",
     ENGINE},
    {"get_corporate_news", R"({"stockCode":"AB CD","ops":"1","history":"x&y"})",
     "/kp-stock-util/v1/newsengine?history=x%26y&ops=1&stock=AB+CD", R"({"stock":"","lastupdate":""})"},
};

// Targets are written in their encoded form, so "A+B" and "A%20B" count as two different requests
// even though a server may read both as "A B".
TEST_F(CorporateTest, EachCommandSendsItsRequest) {
  expect_requests(WIRE);
}

// The counterpart of the odd but well-typed values above: month 13 is sent, while a month of the
// wrong JSON type stops the command before the server is contacted.
TEST_F(CorporateTest, MistypedArgumentsAreRefusedBeforeAnyRequest) {
  // A month given as text, as 5.5, as null or not at all is refused. The category may be null or
  // absent, yet the number 1 is still refused. Digits do not turn into text either: ops must be
  // "4" and not 4, and startDate must be quoted. For get_corporate_news, history is required, so
  // leaving it out is enough to be refused.
  const std::pair<const char*, const char*> refused[] = {
      {"get_corporate_action_calendar", R"({"month":"5","year":2025})"},
      {"get_corporate_action_calendar", R"({"month":5.5,"year":2025})"},
      {"get_corporate_action_calendar", R"({"month":null,"year":2025})"},
      {"get_corporate_action_calendar", R"({"year":2025})"},
      {"get_corporate_action_calendar", R"({"month":5,"year":2025,"categoryType":1})"},
      {"get_corporate_action_range", R"({"startDate":20240601,"endDate":"2025-07-01"})"},
      {"get_corporate_action_range", R"({"startDate":"2024-06-01"})"},
      {"get_corp_actions", "{}"},
      {"get_corp_actions", R"({"stock":["BBCA"]})"},
      {"get_news_engine", R"({"ops":4,"stock":"BBCA"})"},
      {"news_engine", R"({"ops":"4","stock":5})"},
      {"get_corporate_news", R"({"stockCode":"BBCA","ops":"1"})"},
      {"get_corporate_news", R"({"stockCode":"BBCA","ops":1,"history":"0"})"},
      {"get_corporate_news_deviden", R"({"stockCode":1})"},
      {"get_corporate_news_rups", R"({"stockCode":null})"},
  };
  expect_refused_before_any_request(refused);
}

}  // namespace
}  // namespace kovraplus::corporate::testing
