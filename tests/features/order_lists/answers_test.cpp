// What the page receives from the order and trade lists: their answers pass through untyped, and
// the error value.
#include "features/order_lists/commands.h"
#include "support/feature_test.h"

namespace kovraplus::order_lists::testing {
namespace {

using kovraplus::test::AnswerCase;
using kovraplus::test::FakeResponse;
using OrderListsTest = kovraplus::test::FeatureTest<&commands>;

// Expected here for a 200 answer whose body is empty. Unlike the 404 error value in the table, it
// carries no status key.
constexpr const char* UNDECODABLE = R"({"body":"error decoding response body","message":"Struct Deserialization error"})";

TEST_F(OrderListsTest, UntypedAnswersPassThroughWithKeysAscending) {
  // Keys are sorted at each depth, array order stays, and of a repeated key the last value is
  // kept: z is 1, then 3, and 3 remains. Numbers keep their form at both 64-bit ends, and 2.0 does
  // not become 2. The text null is an answer, while an empty body is an error. The blank and
  // newline after the list are dropped.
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
  expect_answers(cases);
}

}  // namespace
}  // namespace kovraplus::order_lists::testing
