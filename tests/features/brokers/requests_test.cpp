// The market-capitalisation command: the request it sends and what the page receives.
#include "features/brokers/commands.h"
#include "support/feature_test.h"

namespace kovraplus::brokers::testing {
namespace {

using kovraplus::test::AnswerCase;
using kovraplus::test::FakeResponse;
using kovraplus::test::WireCase;
using BrokersTest = kovraplus::test::FeatureTest<&commands>;

constexpr const char* PATH = "/kp-stock-util/v1/marketcap";
constexpr const char* EMPTY = R"({"ops":"query","servertime":"t","numofstocks":0,"data":[]})";
constexpr const char* UNDECODABLE = R"({"body":"error decoding response body","message":"Struct Deserialization error"})";

const WireCase WIRE[] = {
    {"get_market_cap", R"({"stockList":[]})", "/kp-stock-util/v1/marketcap?x=1", EMPTY, false, "POST",
     R"({"ops":"query","listdata":[]})"},
    // Repeats kept, in order; quotes and backslashes escaped in the body.
    {"get_market_cap", R"({"stockList":["BBCA","BBCA","a\"b\\c"]})", "/kp-stock-util/v1/marketcap?x=1", EMPTY, false,
     "POST", R"({"ops":"query","listdata":["BBCA","BBCA","a\"b\\c"]})"},
};

TEST_F(BrokersTest, TheMarketCapRequestIsAPostWithTheListInItsBody) {
  expect_requests(WIRE);
}

TEST_F(BrokersTest, MistypedArgumentsAreRefusedBeforeAnyRequest) {
  const std::pair<const char*, const char*> refused[] = {
      {"get_market_cap", R"({"stockList":"BBCA"})"},
      {"get_market_cap", R"({"stockList":["BBCA",1]})"},
      {"get_market_cap", R"({"stockList":null})"},
      {"get_market_cap", "{}"},
  };
  expect_refused_before_any_request(refused);
}

std::string entry(const std::string& stock, const std::string& tail = R"("marketcap":1500000.5,"lastupdate":"u")") {
  return R"({"stock":")" + stock + R"(","listedshares":1000,"tradeableshares":900.5,"prevprice":1500,)" + tail + "}";
}

TEST_F(BrokersTest, AnswersAreDecodedStrictlyAndPassedOnWhole) {
  const std::string two = R"({"ops":"q","servertime":"t","numofstocks":3,"status":1,"data":[)" + entry("BBCA") + "," +
                          R"(["TLKM",1,2,3,4,"v"]]})";
  const AnswerCase cases[] = {
      // numofstocks is not checked against the list; an extra key is dropped; an entry as an array.
      {"get_market_cap", R"({"stockList":["BBCA"]})", PATH, FakeResponse::json(200, two), true,
       R"({"ops":"q","servertime":"t","numofstocks":3,"data":[{"stock":"BBCA","listedshares":1000.0,)"
       R"("tradeableshares":900.5,"prevprice":1500.0,"marketcap":1500000.5,"lastupdate":"u"},)"
       R"({"stock":"TLKM","listedshares":1.0,"tradeableshares":2.0,"prevprice":3.0,"marketcap":4.0,"lastupdate":"v"}]})",
       "POST"},
      {"get_market_cap", R"({"stockList":[]})", PATH, FakeResponse::json(200, EMPTY), true, EMPTY, "POST"},
      {"get_market_cap", R"({"stockList":[]})", PATH,
       FakeResponse::json(200, R"({"ops":"q","servertime":"t","numofstocks":3.0,"data":[]})"), false, UNDECODABLE,
       "POST"},
      {"get_market_cap", R"({"stockList":[]})", PATH,
       FakeResponse::json(200, R"({"ops":"q","servertime":"t","numofstocks":0,"data":null})"), false, UNDECODABLE,
       "POST"},
      {"get_market_cap", R"({"stockList":[]})", PATH,
       FakeResponse::json(200, R"({"ops":"q","servertime":"t","numofstocks":1,"data":[)" +
                                   entry("A", R"("marketcap":null,"lastupdate":"u")") + "]}"),
       false, UNDECODABLE, "POST"},
      {"get_market_cap", R"({"stockList":[]})", PATH,
       FakeResponse::json(200, R"({"ops":"q","servertime":"t","numofstocks":1,"data":[)" +
                                   entry("A", R"("marketcap":1)") + "]}"),
       false, UNDECODABLE, "POST"},
      {"get_market_cap", R"({"stockList":[]})", PATH, FakeResponse::text(500, "down"), false,
       R"({"body":"down","message":"Internal server error","status":"500"})", "POST"},
  };
  expect_answers(cases);
}

}  // namespace
}  // namespace kovraplus::brokers::testing
