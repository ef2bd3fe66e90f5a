// The wire request of every indices command: method, raw target and body bytes. The two that
// compute their body or send a second request have tests of their own.
#include <chrono>

#include "features/indices/commands.h"
#include "support/feature_test.h"

namespace kovraplus::indices::testing {
namespace {

using kovraplus::test::FakeResponse;
using kovraplus::test::WireCase;
using IndicesTest = kovraplus::test::FeatureTest<&commands>;

// The board answer has required parts, so this fixture spells out all of them, including an
// explicit null `total`; a shorter text would fail to decode.
constexpr const char* BOARD =
    R"({"status":0,"remarks":null,"msInfo":{"msBoardInfo":{"regular":{"value":1,"volume":2,"frequency":3},)"
    R"("negotiated":{"value":1,"volume":2,"frequency":3},"cash":{"value":1,"volume":2,"frequency":3},"total":null},)"
    R"("msForeignInfo":null}})";
// Every member of a quote list is optional, so a status alone is enough for the call to succeed.
constexpr const char* QUOTES = R"({"status":0})";

// Each row gives the command, the page's arguments, the raw target expected on the wire and the
// body the server answers with. The targets are compared in encoded form: the symbol "A B&C/?"
// must be sent as A+B%26C%2F%3F.
const WireCase WIRE[] = {
    {"get_ihsg_board_data", "{}", "/kp-equity-mi/v2/marketinfo/marketStatistic/0", BOARD},
    {"get_ihsg_init_data", "{}", "/kp-equity-mi/v2/marketinfo/ihsg", R"({"status":0})"},
    // Arguments the page passes change nothing.
    {"get_index_global_quote", R"({"code":"x"})", "/kp-index-com/v1/quote/index-global", QUOTES},
    {"get_currency_quote", "{}", "/kp-index-com/v1/quote/currency", QUOTES},
    {"get_commodity_quote", "{}", "/kp-index-com/v1/quote/commodity", QUOTES},
    // The query in name order, countback always 1 whatever the page sends; texts form-encoded.
    {"get_index_chart_data", R"({"to":2,"symbol":"COMPOSITE","resolution":"1D","from":1,"countback":9})",
     "/kp-chart-data/v1/history/lite?countback=1&from=1&resolution=1D&symbol=COMPOSITE&to=2", "[]"},
    {"get_index_chart_data", R"({"symbol":"A B&C/?","resolution":"1","from":-5,"to":-9})",
     "/kp-chart-data/v1/history/lite?countback=1&from=-5&resolution=1&symbol=A+B%26C%2F%3F&to=-9", "[]"},
};

TEST_F(IndicesTest, EachCommandSendsItsRequest) {
  expect_requests(WIRE);
  // The token check runs over everything the table has sent, so a command added there is covered
  // without a line of its own.
  for (const auto& r : gateway.requests()) EXPECT_EQ(r.header("authorization"), "Bearer app-token") << r.target;
}

TEST_F(IndicesTest, TheDomesticQuoteBodyCarriesTheSessionIdAndTheTimeOfTheCall) {
  const std::string path = "/kp-index-com/v1/quote/index-domestik";
  gateway.on("POST", path, FakeResponse::json(200, "{}"));
  // The clock is read in milliseconds ahead of both calls, which makes it a lower bound for the
  // time in either body.
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
  // A user id with a trailing space shows that nothing is trimmed: the space must be in both
  // `userid` and `sid`. An empty id still sends a body, with a `sid` of just "ADR+".
  for (const char* userid : {"Budi ", ""}) {
    auto answer = call("get_index_domestic_quote", std::string(R"({"code":"lq45","userid":")") + userid + R"("})");
    EXPECT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, R"({"status":null,"message":null,"length":null,"data":null})");
    const auto r = gateway.requests().back();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, path);
    // The time can't be known beforehand, so it is read out of the body first and then put into
    // the expected text, which lets the rest be compared byte for byte.
    auto body = json::parse(r.body);
    ASSERT_TRUE(body && body->is_object()) << r.body;
    const auto& o = body->as_object();
    const std::int64_t time = o.at("time").as_int64();
    EXPECT_GE(time, before);
    // The upper bound allows a minute, 60,000 milliseconds, for a slow run.
    EXPECT_LT(time, before + 60'000);
    // Exactly these members in this order, the texts unchanged.
    EXPECT_EQ(r.body, std::string(R"({"code":"lq45","userid":")") + userid + R"(","sid":"ADR+)" + userid +
                          R"(","time":)" + std::to_string(time) + R"(,"appid":"kovraplus"})");
  }
}

TEST_F(IndicesTest, MistypedArgumentsAreRefusedBeforeAnyRequest) {
  // Each entry breaks one rule. 1e3 is a whole number but isn't written as an integer, so `to`
  // refuses it. `page` takes no negative number, fraction or text. A missing `sortType` or
  // `userid` is refused, and so is null for `code` or `stockCodes`: only an empty list means no
  // stocks.
  const std::pair<const char*, const char*> refused[] = {
      {"get_index_domestic_quote", R"({"code":null,"userid":"u"})"},
      {"get_index_domestic_quote", R"({"code":"lq45"})"},
      {"get_index_chart_data", R"({"symbol":"S","resolution":"1","from":1.5,"to":2})"},
      {"get_index_chart_data", R"({"symbol":"S","resolution":"1","from":1,"to":1e3})"},
      {"get_index_chart_data", R"({"symbol":1,"resolution":"1","from":1,"to":2})"},
      {"post_stock_summary", R"({"page":-1,"pageSize":50,"sortBy":1,"sortType":1,"stockCodes":[]})"},
      {"post_stock_summary", R"({"page":1.5,"pageSize":50,"sortBy":1,"sortType":1,"stockCodes":[]})"},
      {"post_stock_summary", R"({"page":"1","pageSize":50,"sortBy":1,"sortType":1,"stockCodes":[]})"},
      {"post_stock_summary_without_zero", R"({"page":1,"pageSize":50,"sortBy":1,"stockCodes":[]})"},
      {"post_stock_summary_without_zero", R"({"page":1,"pageSize":50,"sortBy":1,"sortType":1,"stockCodes":null})"},
  };
  expect_refused_before_any_request(refused);
}

}  // namespace
}  // namespace kovraplus::indices::testing
