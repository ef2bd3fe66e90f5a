// What the page receives, one case per answer family: untyped pass-through, plain text, typed
// records, and the error value.
#include "fixture.h"
#include "support/log_capture.h"

namespace kovraplus::order_lists::testing {
namespace {

using kovraplus::test::LogCapture;

constexpr const char* UNDECODABLE = R"({"body":"error decoding response body","message":"Struct Deserialization error"})";

struct AnswerCase {
  const char* command;
  const char* args;
  const char* path;
  FakeResponse answer;
  bool ok;
  const char* page;  // the JSON the page receives
};

TEST_F(OrderListsTest, UntypedAnswersPassThroughWithKeysAscending) {
  const AnswerCase cases[] = {
      {"get_order_list_stock", R"({"clientCode":"C1"})", "/kp-order-stock/v3/list/C1",
       FakeResponse::json(200, R"({"z":1,"a":{"d":[{"y":1,"x":2}],"c":null},"z":3})"), true,
       R"({"a":{"c":null,"d":[{"x":2,"y":1}]},"z":3})"},
      {"get_order_list_stock", R"({"clientCode":"C1"})", "/kp-order-stock/v3/list/C1",
       FakeResponse::json(200, "[18446744073709551615,-9223372036854775808,2.0,\"s\"] \n"), true,
       R"([18446744073709551615,-9223372036854775808,2.0,"s"])"},
      {"get_active_order_list", R"({"clientCode":"C1"})", "/kp-order-stock/v4/active/C1",
       FakeResponse::json(200, "null"), true, "null"},
      {"get_active_order_list", R"({"clientCode":"C1"})", "/kp-order-stock/v4/active/C1",
       FakeResponse::json(200, ""), false, UNDECODABLE},
      {"get_order_list_history_stock", R"({"clientCode":"C1"})", "/kp-order-stock/v3/list/history/C1",
       FakeResponse::text(404, "none"), false, R"({"body":"none","message":"Not found","status":"404"})"},
  };
  for (const AnswerCase& c : cases) {
    gateway.on("GET", c.path, c.answer);
    auto answer = call(c.command, c.args);
    EXPECT_EQ(answer.ok, c.ok) << c.page;
    EXPECT_EQ(answer.json, c.page);
  }
}

TEST_F(OrderListsTest, StockInitAnswersTheTextOfAnyStatus) {
  gateway.on("GET", "/kp-stock-util/v1/stockinit", FakeResponse::text(200, "A|\"RG\"\nB|RG\n"));
  auto answer = call("stock_init", "{}");
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.json, R"("A|\"RG\"\nB|RG\n")");

  gateway.on("GET", "/kp-stock-util/v1/stockinit", FakeResponse::text(500, ""));
  answer = call("stock_init", "{}");
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.json, R"("")");
}

TEST_F(OrderListsTest, TypedAnswersAreDecodedAndWrittenAgain) {
  const AnswerCase cases[] = {
      {"stock_notation", R"({"notation":"","stock":""})", "/kp-stock-util/v1/stocknotation",
       FakeResponse::json(200, R"({"description":[{"description":"d","extra":1,"value":"v","key":"k"}],"status":1})"),
       true, R"({"status":1,"description":[{"key":"k","value":"v","description":"d"}]})"},
      {"stock_notation", R"({"notation":"","stock":""})", "/kp-stock-util/v1/stocknotation",
       FakeResponse::json(200, R"({"status":1.5,"description":[]})"), false, UNDECODABLE},
      {"market_status", "{}", "/kp-equity-mi/v3/marketinfo/tradeStatus", FakeResponse::json(200, R"({"state":"x"})"),
       true,
       R"({"source":null,"msgtype":null,"time":null,"servertime":null,"board":null,"instrument":null,"status":null,"desc":null,"active":null})"},
      {"market_status", "{}", "/kp-equity-mi/v3/marketinfo/tradeStatus", FakeResponse::json(200, R"({"active":"true"})"),
       false, UNDECODABLE},
      {"get_trading_session", R"({"paramType":"tradingsession"})", "/kp-equity-mi/v3/marketinfo/tradeStatus",
       FakeResponse::json(200, R"({"ntime":-1,"description":"d","state_id":2,"state":"Open","servertime":"t"})"), true,
       R"({"state":"Open","state_id":2,"description":"d","ntime":-1})"},
      {"get_trading_session", R"({"paramType":"tradingsession"})", "/kp-equity-mi/v3/marketinfo/tradeStatus",
       FakeResponse::json(200, R"({"state":"Open","state_id":2,"description":"d"})"), false, UNDECODABLE},
      {"get_fraksi", "{}", "/kp-equity-mi/v3/marketinfo/fraksi",
       FakeResponse::json(200, R"({"status":-1,"message":"m","length":5,"data":[{},{"group":"g","minPrice":50}]})"), true,
       R"({"status":-1,"message":"m","length":5,"data":[{"group":null,"minPrice":null,"maxPrice":null,"fraction":null,"maxChange":null},{"group":"g","minPrice":50,"maxPrice":null,"fraction":null,"maxChange":null}]})"},
      {"get_fraksi", "{}", "/kp-equity-mi/v3/marketinfo/fraksi",
       FakeResponse::json(200, R"({"status":0,"message":"m","length":1,"data":[{"minPrice":50.0}]})"), false,
       UNDECODABLE},
      {"get_fraksi", "{}", "/kp-equity-mi/v3/marketinfo/fraksi",
       FakeResponse::json(200, R"({"status":0,"message":"m","length":1,"data":null})"), false, UNDECODABLE},
  };
  for (const AnswerCase& c : cases) {
    gateway.on("GET", c.path, c.answer);
    auto answer = call(c.command, c.args);
    EXPECT_EQ(answer.ok, c.ok) << c.command << " " << c.answer.body;
    EXPECT_EQ(answer.json, c.page) << c.command << " " << c.answer.body;
  }
}

TEST_F(OrderListsTest, AnUndecodableAnswerIsLoggedOnceWithoutItsText) {
  LogCapture::install({"kovraplus::api"});
  LogCapture log("kovraplus::api");
  gateway.on("GET", "/kp-equity-mi/v3/marketinfo/fraksi",
             FakeResponse::json(200, R"({"status":0,"message":"secret-text","length":1})"));
  auto answer = call("get_fraksi", "{}");
  EXPECT_EQ(answer.json, UNDECODABLE);
  std::vector<std::string> parse_lines;
  for (const auto& line : log.lines()) {
    if (line.starts_with("Error parse_response: ")) parse_lines.push_back(line);
  }
  ASSERT_EQ(parse_lines.size(), 1u);
  EXPECT_NE(parse_lines[0].find("missing field `data`"), std::string::npos) << parse_lines[0];
  EXPECT_EQ(parse_lines[0].find("secret-text"), std::string::npos) << parse_lines[0];
}

}  // namespace
}  // namespace kovraplus::order_lists::testing
