// The wire request of every command: method, raw target and body bytes, one line per command.
#include "fixture.h"

namespace kovraplus::order_lists::testing {
namespace {

struct WireCase {
  const char* command;
  const char* args;
  const char* target;  // path and query exactly as sent
  const char* answer;  // a 200 answer the command accepts
};

constexpr const char* ANY = "[]";
constexpr const char* SESSION = R"({"state":"Open","state_id":2,"description":"d","ntime":90000})";

const WireCase WIRE[] = {
    {"get_order_list_stock", R"({"clientCode":"C1"})", "/kp-order-stock/v3/list/C1", ANY},
    {"get_order_list_stock_paging", R"({"clientCode":"C1","page":-1})", "/kp-order-stock/v3/list/C1/-1", ANY},
    {"get_order_list_per_stock", R"({"clientCode":"C 1","stockCode":"a/b?c#d"})",
     "/kp-order-stock/v3/orderStockPerClient/C%201/a%2Fb%3Fc%23d", ANY},
    {"get_fast_order_list", R"({"clientCode":"C1","stockCode":"BB CA"})", "/kp-order-stock/v3/fast-order/C1/BB%20CA",
     ANY},
    {"get_active_order_list", R"({"clientCode":".."})", "/kp-order-stock/v4/active/%2E%2E", ANY},
    {"get_market_order_list_stock", R"({"clientCode":""})", "/kp-order-stock/v3/list/market/", ANY},
    {"get_order_list_split_smart_stock", R"({"clientCode":"C-1.x_~"})",
     "/kp-order-stock/v3/split-smart/list/C-1.x_~", ANY},
    {"get_advanced_order_list_stock", R"({"clientCode":"C1"})", "/kp-order-stock/v3/advanced/list-all/C1", ANY},
    {"get_order_list_history_stock", R"({"clientCode":"100%"})", "/kp-order-stock/v3/list/history/100%25", ANY},
    {"get_trade_list_stock", R"({"clientCode":"C1","dateFrom":"","dateTo":"","limit":10,"page":-2})",
     "/kp-order-stock/v3/list/tradebyperiod/C1?dateFrom=&dateTo=&limit=10&page=-2", ANY},
    {"get_trade_list_history",
     R"({"clientCode":"C1","dateFrom":"20240101","dateTo":"20240131","page":1,"stockCode":"BB CA"})",
     "/kp-order-stock/v3/list/tradebyhistory/C1?dateFrom=20240101&dateTo=20240131&page=1&stockCode=BB+CA", ANY},
    {"stock_init", "{}", "/kp-stock-util/v1/stockinit?seq=1", "BBCA|RG|Bank"},
    {"stock_notation", R"({"notation":"X Y","stock":"A&B#C"})",
     "/kp-stock-util/v1/stocknotation?notation=X%20Y&stock=A%26B%23C", R"({"status":0,"description":[]})"},
    {"market_status", "{}", "/kp-equity-mi/v3/marketinfo/tradeStatus", "{}"},
    {"get_trading_session", R"({"paramType":"trading session&x"})",
     "/kp-equity-mi/v3/marketinfo/tradeStatus?type=trading+session%26x", SESSION},
    {"get_fraksi", "{}", "/kp-equity-mi/v3/marketinfo/fraksi", R"({"status":0,"message":"","length":0,"data":[]})"},
};

TEST_F(OrderListsTest, EachCommandSendsItsRequest) {
  for (const WireCase& c : WIRE) {
    std::string target = c.target;
    gateway.on("GET", target.substr(0, target.find('?')), FakeResponse::json(200, c.answer));
    std::size_t before = gateway.requests().size();
    auto answer = call(c.command, c.args);
    EXPECT_TRUE(answer.ok) << c.command << ": " << answer.json;
    auto seen = gateway.requests();
    ASSERT_EQ(seen.size(), before + 1) << c.command;
    const RecordedRequest& r = seen.back();
    EXPECT_EQ(r.method, "GET") << c.command;
    EXPECT_EQ(r.target, c.target) << c.command;
    EXPECT_EQ(r.body, "") << c.command;
    EXPECT_EQ(r.header("accesstoken"), "user-token") << c.command;
    // The plain path sends what default_api_headers gives; the JSON path says it has no body.
    if (std::string_view(c.command) != "stock_init") {
      EXPECT_EQ(r.header("content-length"), "0") << c.command;
    }
  }
}

TEST_F(OrderListsTest, MistypedArgumentsAreRefusedBeforeAnyRequest) {
  const std::pair<const char*, const char*> refused[] = {
      {"get_order_list_stock_paging", R"({"clientCode":"C1","page":1.5})"},
      {"get_order_list_stock_paging", R"({"clientCode":"C1","page":1e2})"},
      {"get_order_list_stock_paging", R"({"clientCode":"C1","page":"1"})"},
      {"get_trade_list_stock", R"({"clientCode":"C1","dateFrom":"","dateTo":"","limit":10})"},
      {"get_trading_session", R"({"paramType":1})"},
  };
  for (const auto& [command, args] : refused) {
    auto answer = call(command, args);
    EXPECT_FALSE(answer.ok) << command << " " << args;
    EXPECT_TRUE(answer.json.starts_with("\"invalid args `")) << answer.json;
  }
  EXPECT_TRUE(gateway.requests().empty());
}

}  // namespace
}  // namespace kovraplus::order_lists::testing
