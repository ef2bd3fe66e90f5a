// The wire request of every order and trade list command: method, raw target and body bytes, one line
// per command.
#include "features/order_lists/commands.h"
#include "support/feature_test.h"

namespace kovraplus::order_lists::testing {
namespace {

using kovraplus::test::WireCase;
using OrderListsTest = kovraplus::test::FeatureTest<&commands>;

// Each row passes this same text, so the rows differ in command, arguments and target alone.
constexpr const char* ANY = "[]";

// A path argument stays one segment: the slash in a/b?c#d becomes %2F, and the client code of two
// dots becomes %2E%2E, which cannot be taken for a parent directory. The characters - . _ ~ in
// C-1.x_~ stay as they are. A blank is %20 in the path but + in the query, as BB CA shows. Empty
// dates are sent as dateFrom= and not left out, and an empty client code leaves the closing slash.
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
};

TEST_F(OrderListsTest, EachCommandSendsItsRequest) {
  expect_requests(WIRE);
}

TEST_F(OrderListsTest, MistypedArgumentsAreRefusedBeforeAnyRequest) {
  // A page must be written as a whole number: 1e2 is refused although it equals 100, and so is the
  // text "1". The last row has no page at all, which shows that the argument has no default.
  const std::pair<const char*, const char*> refused[] = {
      {"get_order_list_stock_paging", R"({"clientCode":"C1","page":1.5})"},
      {"get_order_list_stock_paging", R"({"clientCode":"C1","page":1e2})"},
      {"get_order_list_stock_paging", R"({"clientCode":"C1","page":"1"})"},
      {"get_trade_list_stock", R"({"clientCode":"C1","dateFrom":"","dateTo":"","limit":10})"},
  };
  expect_refused_before_any_request(refused);
}

}  // namespace
}  // namespace kovraplus::order_lists::testing
