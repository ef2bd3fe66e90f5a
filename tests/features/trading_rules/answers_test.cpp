// What the page receives from the trading rules, one case per answer family: plain text, typed
// records, and the error value.
#include "features/trading_rules/commands.h"
#include "support/feature_test.h"
#include "support/log_capture.h"

namespace kovraplus::trading_rules::testing {
namespace {

using kovraplus::test::AnswerCase;
using kovraplus::test::FakeResponse;
using kovraplus::test::LogCapture;
using TradingRulesTest = kovraplus::test::FeatureTest<&commands>;

// The error value for a reply that came back with status 200 but does not fit its record.
constexpr const char* UNDECODABLE = R"({"body":"error decoding response body","message":"Struct Deserialization error"})";

// The list is not decoded at all, so there is no form to check: the body becomes one JSON string,
// and even a 500 counts as a success.
TEST_F(TradingRulesTest, StockInitAnswersTheTextOfAnyStatus) {
  gateway.on("GET", "/kp-stock-util/v1/stockinit", FakeResponse::text(200, "A|\"RG\"\nB|RG\n"));
  auto answer = call("stock_init", "{}");
  EXPECT_TRUE(answer.ok);
  // In this raw literal the backslashes are real characters: the quotes and line ends of the body
  // arrive escaped, and the last line end is kept.
  EXPECT_EQ(answer.json, R"("A|\"RG\"\nB|RG\n")");

  // Registers the same method and path again; the second call relies on this reply being served in
  // place of the first.
  gateway.on("GET", "/kp-stock-util/v1/stockinit", FakeResponse::text(500, ""));
  answer = call("stock_init", "{}");
  EXPECT_TRUE(answer.ok);
  // An empty body gives an empty JSON string, not an error.
  EXPECT_EQ(answer.json, R"("")");
}

TEST_F(TradingRulesTest, TypedAnswersAreDecodedAndWrittenAgain) {
  // The records differ in what they demand. A market status may lack every member, and each is
  // then written as null; unknown ones such as state are dropped. A trading session needs ntime,
  // and -1 is a valid value for it. In the price table a row may be {}, but data itself may not be
  // null. Integers must be written as integers: 50 is read, 50.0 is refused. The third member of a
  // row is the served reply, and the flag after it tells whether the call succeeds.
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
  expect_answers(cases);
}

TEST_F(TradingRulesTest, AnUndecodableAnswerIsLoggedOnceWithoutItsText) {
  // The capture must be in place before the call, or the line under test would be gone by the time
  // it is read.
  LogCapture::install({"kovraplus::api"});
  LogCapture log("kovraplus::api");
  // The reply lacks data, so decoding fails after a message with a recognisable text has been
  // received; that text is what must not turn up in the log.
  gateway.on("GET", "/kp-equity-mi/v3/marketinfo/fraksi",
             FakeResponse::json(200, R"({"status":0,"message":"secret-text","length":1})"));
  auto answer = call("get_fraksi", "{}");
  EXPECT_EQ(answer.json, UNDECODABLE);
  std::vector<std::string> parse_lines;
  for (const auto& line : log.lines()) {
    // Keeps only the parse errors, so other lines from the same log target do not disturb the
    // count.
    if (line.starts_with("Error parse_response: ")) parse_lines.push_back(line);
  }
  // An assertion that stops the test, because the next lines read the first element.
  ASSERT_EQ(parse_lines.size(), 1u);
  // The line must still be useful: it names the member that was absent, while the server's own
  // text stays out.
  EXPECT_NE(parse_lines[0].find("missing field `data`"), std::string::npos) << parse_lines[0];
  EXPECT_EQ(parse_lines[0].find("secret-text"), std::string::npos) << parse_lines[0];
}

}  // namespace
}  // namespace kovraplus::trading_rules::testing
