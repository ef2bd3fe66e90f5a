// The wire request of every order-entry command: method, raw target, body bytes and header set,
// one line per command. Order texts come with their keys out of order and with keys the records
// do not know; the body carries the record's keys alone, in record order.
#include <string>
#include <vector>

#include "orders_fixture.h"
#include "platform/device_info.h"

namespace kovraplus::orders::testing {
namespace {

using kovraplus::test::WireCase;

// Plays a table of command calls against the gateway double and compares the method, target and
// body that reached it with the expected ones. The cases come from wire(), go to expect_requests
// as WireCase entries, and are then walked a second time beside the gateway's record of requests
// to check the headers. That second pass pairs by index, so it counts on one request per case, in
// table order. Every case holds the canned answer next to the expected request and owns its text,
// since several bodies are put together at run time.
struct Wire {
  // The rows in wire() fill these by position, and all six are strings, so a swapped pair still
  // compiles and shows up only as a failing case. GET rows leave body empty.
  std::string command, args, target, answer, method, body;
};

// Answers the plain, smart, advanced and market order cases. Bulk sell has "[]" in its own rows,
// because its answer is a list and not a status object.
const char* const PLACED = R"({"status":0})";
const char* const AMENDED = R"({"status":0,"length":0})";
// Same text as BUDGET but a constant of its own, so the cancel answer can change without touching
// the budget cases. The smart cancel does not use it: its row carries an answer with a data
// object.
const char* const WITHDRAWN = R"({"status":0,"message":"ok","length":0})";
const char* const BUDGET = R"({"status":0,"message":"ok","length":0})";

// Left without its closing brace on purpose: each case appends either "}" or a split member and
// the brace. The stock code stands first here and label is an extra key, so a body that merely
// copied the input would not match ORDER_SENT.
const std::string ORDER =
    R"({"stockCode":"BBCA","buySell":"B","clOrderRef":"R1","clientCode":"C1","insvtType":"I","ordPrice":9000,)"
    R"("ordQty":500,"orderPeriod":0,"slPrice":0,"stopLimit":"0","timeInForce":"0","label":"Normal")";
// Stops right after the split key, so each case must append the value and the brace. An order with
// no split and one with a null split both end in null}, while an empty text stays "".
const std::string ORDER_SENT =
    R"({"buySell":"B","clOrderRef":"R1","clientCode":"C1","insvtType":"I","ordPrice":9000,"ordQty":500,)"
    R"("orderPeriod":0,"slPrice":0,"stockCode":"BBCA","stopLimit":"0","timeInForce":"0","split":)";

// A function and not a constant, because the device series is only known at run time. The user
// name is the one OrdersTest::SetUp writes to the session table; change both together.
std::string sku_body() {
  // The series goes through json::write so that a quote or backslash in it is escaped and the
  // expected body stays valid JSON.
  return R"({"username":"budi","deviceSeries":)" +
         json::write(boost::json::value(boost::json::string(platform::device_info_or_unknown().series))) +
         R"(,"deviceType":"DESKTOP","appVersion":"1.12.0"})";
}

// The split cases fix how the target is chosen: without a split, or with null, the order goes to
// the base path; with any text, even an empty one, it goes to /split. The bulk sell, amend and
// withdraw rows also give records as arrays, read by position: ["X-1","","O1","N1"] becomes
// orderID X-1, an empty clientCode, oldCliOrderRef O1 and newCliOrderRef N1. Blanks or a line
// break around the request text make no difference.
std::vector<Wire> wire() {
  // Number forms matter as the bodies are compared as text. An amend price of 1500.50 leaves as
  // 1500.5 and 1500.00 as 1500.0, while the text "300" stays a text. Budget figures are always
  // floating: 1000000 leaves as 1000000.0 and 1e-1 as 0.1. In the buying-power paths a slash
  // inside an argument becomes %2F, so it cannot add a segment. A segment that is just ".."
  // becomes %2E%2E, so it cannot climb the path, but the dots in "C 1/.." stay as they are.
  return {
      {"post_buy_sell_order", request_body(ORDER + "}"), "/kp-order-stock/v3/", PLACED, "POST", ORDER_SENT + "null}"},
      {"post_buy_sell_order", request_body(ORDER + R"(,"split":null})"), "/kp-order-stock/v3/", PLACED, "POST",
       ORDER_SENT + "null}"},
      {"post_buy_sell_order", request_body(ORDER + R"(,"split":""})"), "/kp-order-stock/v3/split", PLACED, "POST",
       ORDER_SENT + R"(""})"},
      {"post_buy_sell_order", request_body(ORDER + R"(,"split":"3,0,0"})"), "/kp-order-stock/v3/split", PLACED,
       "POST", ORDER_SENT + R"("3,0,0"})"},
      {"post_buy_sell_order_smart", request_body(ORDER + "}"), "/kp-order-stock/v3/split-smart", PLACED, "POST",
       ORDER_SENT + "null}"},
      {"post_buy_sell_order_advanced",
       request_body(R"({"timeInForce":"0","advType":2,"buySell":"B","clOrderRef":"R2","clientCode":"C1","opr":4,)"
                    R"("ordPrice":-5,"ordQty":100,"ordType":0,"stockCode":"TLKM","triggerVal":3000,"validUntil":0,)"
                    R"("kind":"Stop loss"})"),
       "/kp-order-stock/v3/advanced", PLACED, "POST",
       R"({"additionalCondition":null,"additionalValue":null,"advType":2,"buySell":"B","clOrderRef":"R2",)"
       R"("clientCode":"C1","opr":4,"ordPrice":-5,"ordQty":100,"ordType":0,"stockCode":"TLKM","triggerVal":3000,)"
       R"("validUntil":0,"timeInForce":"0"})"},
      {"post_buy_sell_order_advanced",
       request_body(R"({"additionalCondition":3,"additionalValue":50,"advType":3,"buySell":"S","clOrderRef":"R2",)"
                    R"("clientCode":"C1","opr":4,"ordPrice":1,"ordQty":100,"ordType":0,"stockCode":"TLKM",)"
                    R"("triggerVal":3000,"validUntil":0,"timeInForce":"1"} )"),
       "/kp-order-stock/v3/advanced", PLACED, "POST",
       R"({"additionalCondition":3,"additionalValue":50,"advType":3,"buySell":"S","clOrderRef":"R2",)"
       R"("clientCode":"C1","opr":4,"ordPrice":1,"ordQty":100,"ordType":0,"stockCode":"TLKM","triggerVal":3000,)"
       R"("validUntil":0,"timeInForce":"1"})"},
      {"post_order_market",
       R"({"clientCode":"C1","ordQty":500,"ordType":3,"stockCode":"BBCA","buySell":"S","clOrderRef":"R3"})",
       "/kp-order-stock/v3/market", PLACED, "POST",
       R"({"clOrderRef":"R3","buySell":"S","stockCode":"BBCA","ordType":3,"ordQty":500,"clientCode":"C1"})"},
      {"post_order_market_bulk_sell",
       R"({"clientCode":"C1","listSell":[{"ordQty":100,"clOrderRef":"R4","stockCode":"BBCA","ordType":0,"x":1},)"
       R"(["R5","TLKM",4,-5]]})",
       "/kp-order-stock/v3/market/bulk/sell", "[]", "POST",
       R"({"clientCode":"C1","listSell":[{"clOrderRef":"R4","stockCode":"BBCA","ordType":0,"ordQty":100},)"
       R"({"clOrderRef":"R5","stockCode":"TLKM","ordType":4,"ordQty":-5}]})"},
      {"post_order_market_bulk_sell", R"({"clientCode":"","listSell":[]})", "/kp-order-stock/v3/market/bulk/sell",
       "[]", "POST", R"({"clientCode":"","listSell":[]})"},
      {"post_amend_order",
       request_body(R"({"parent":false,"clientCode":"C1","newCliOrderRef":"N1","newOrdPeriod":0,"newPrice":1500.50,)"
                    R"("newQty":"300","newTimeInForce":"0","oldCliOrderRef":"O1","orderID":"X-1","lots":3})"),
       "/kp-order-stock/v3/amend", AMENDED, "POST",
       R"({"clientCode":"C1","newCliOrderRef":"N1","newOrdPeriod":0,"newPrice":1500.5,"newQty":"300",)"
       R"("newTimeInForce":"0","oldCliOrderRef":"O1","orderID":"X-1","parent":false})"},
      {"post_amend_order", request_body(R"(["C1","N1",-1,null,300,"0","O1","X-1",true])"), "/kp-order-stock/v3/amend",
       AMENDED, "POST",
       R"({"clientCode":"C1","newCliOrderRef":"N1","newOrdPeriod":-1,"newPrice":null,"newQty":300,)"
       R"("newTimeInForce":"0","oldCliOrderRef":"O1","orderID":"X-1","parent":true})"},
      {"post_amend_bulk_order",
       request_body(R"({"clientCode":"C1","amendItem":[{"orderID":"X-1","newCliOrderRef":"N2","newOrdPeriod":0,)"
                    R"("newPrice":1500.00,"newQty":null,"newTimeInForce":"0","oldCliOrderRef":"O2","extra":1},)"
                    R"(["N3",-1,"1500",{"a":1},"0","O3","X-2"]]})"),
       "/kp-order-stock/v3/amend/bulk", AMENDED, "POST",
       R"({"amendItem":[{"newCliOrderRef":"N2","newOrdPeriod":0,"newPrice":1500.0,"newQty":null,)"
       R"("newTimeInForce":"0","oldCliOrderRef":"O2","orderID":"X-1"},{"newCliOrderRef":"N3","newOrdPeriod":-1,)"
       R"("newPrice":"1500","newQty":{"a":1},"newTimeInForce":"0","oldCliOrderRef":"O3","orderID":"X-2"}],)"
       R"("clientCode":"C1"})"},
      {"post_amend_bulk_order", request_body(R"({"amendItem":[],"clientCode":"C1"})"), "/kp-order-stock/v3/amend/bulk",
       AMENDED, "POST", R"({"amendItem":[],"clientCode":"C1"})"},
      {"post_amend_trading_limit",
       request_body(R"({"orderPrice":1500,"clientCode":"C1","orderID":0,"stockCode":"BBCA","orderQty":200})"),
       "/kp-order-stock/v3/amendTradingLimit", R"({"status":"ok","stockcode":"BBCA","tradinglimit":1,"cash":2})",
       "POST", R"({"clientCode":"C1","orderID":0,"stockCode":"BBCA","orderQty":200,"orderPrice":1500})"},
      {"post_withdraw_order",
       request_body(R"({"newCliOrderRef":"N1","orderID":"X-1","oldCliOrderRef":"O1","clientCode":"C1","s":1})"),
       "/kp-order-stock/v3/cancel", WITHDRAWN, "POST",
       R"({"orderID":"X-1","clientCode":"C1","oldCliOrderRef":"O1","newCliOrderRef":"N1"})"},
      {"post_withdraw_order", request_body(R"( ["X-1","","O1","N1"]
)"),
       "/kp-order-stock/v3/cancel", WITHDRAWN, "POST",
       R"({"orderID":"X-1","clientCode":"","oldCliOrderRef":"O1","newCliOrderRef":"N1"})"},
      {"post_withdraw_order_bulk",
       request_body(R"({"cancelItem":[{"orderID":"X-1","oldCliOrderRef":"O1","newCliOrderRef":"N1",)"
                    R"("stockCode":"BBCA"}],"clientCode":"C1"})"),
       "/kp-order-stock/v3/cancel/bulk", WITHDRAWN, "POST",
       R"({"clientCode":"C1","cancelItem":[{"newCliOrderRef":"N1","oldCliOrderRef":"O1","orderID":"X-1"}]})"},
      {"post_withdraw_order_bulk", request_body(R"(["C1",[]])"), "/kp-order-stock/v3/cancel/bulk", WITHDRAWN, "POST",
       R"({"clientCode":"C1","cancelItem":[]})"},
      {"post_withdraw_order_smart", request_body(R"({"orderNo":"12345","clientCode":"C1"})"),
       "/kp-order-stock/v3/split-smart/cancel",
       R"({"status":0,"message":"ok","data":{"action":"a","user":"u","status":0,"message":"m","orderno":12345}})",
       "POST", R"({"clientCode":"C1","orderNo":"12345"})"},
      {"post_withdraw_advanced_order",
       request_body(R"({"clientCode":"C1","clOrderRef":"R2","orderId":"A-1","stockCode":"TLKM"})"),
       "/kp-order-stock/v3/advanced/stop", WITHDRAWN, "POST", R"({"orderId":"A-1","clientCode":"C1","clOrderRef":"R2"})"},
      {"get_order_buying_power_by_stock_code", R"({"clientCode":"C 1/..","stockCode":".."})",
       "/kp-order-stock/v3/bpStock/C%201%2F../%2E%2E",
       R"({"status":"ok","stockcode":"..","tradinglimitmin":0,"tradinglimitmax":1,"rratio":0})", "GET", ""},
      {"get_order_buying_power_by_stock_code", R"({"clientCode":"C1","stockCode":"BB?CA#%"})",
       "/kp-order-stock/v3/bpStock/C1/BB%3FCA%23%25",
       R"({"status":"ok","stockcode":"BB","tradinglimitmin":0,"tradinglimitmax":1,"rratio":0})", "GET", ""},
      {"get_user_budget", "{}", "/kp-account-detail/v1/oltuserprofile/budget", BUDGET, "GET", ""},
      {"update_user_budget",
       R"({"budgetValue":1000000,"budgetFrac1":0.5,"budgetFrac2":0.5,"budgetFrac3":1e-1,"fractions":[0.5,1]})",
       "/kp-account-detail/v1/oltuserprofile/budget", BUDGET, "PUT",
       R"({"budgetValue":1000000.0,"budgetFrac1":0.5,"budgetFrac2":0.5,"budgetFrac3":0.1,"fractions":[0.5,1.0]})"},
      {"update_user_budget",
       R"({"budgetValue":0,"budgetFrac1":0,"budgetFrac2":0,"budgetFrac3":0,"fractions":[]})",
       "/kp-account-detail/v1/oltuserprofile/budget", BUDGET, "PUT",
       R"({"budgetValue":0.0,"budgetFrac1":0.0,"budgetFrac2":0.0,"budgetFrac3":0.0,"fractions":[]})"},
      {"update_sku_adv_order", "{}", "/kp-account-auth/v4/auth/sku-adv-order", R"({"status":0,"message":"OK","data":{}})",
       "POST", sku_body()},
  };
}

TEST_F(OrdersTest, EachCommandSendsItsRequest) {
  // Kept in a named variable for the whole test: the table below is filled from c_str() pointers
  // into these strings, and the header loop reads the cases again.
  const std::vector<Wire> cases = wire();
  std::vector<WireCase> table;
  // By reference, so the pointers lead into cases itself. Those taken from a by-value copy would
  // end with each turn of the loop.
  for (const Wire& w : cases) {
    table.push_back({.command = w.command.c_str(),
                     .args = w.args.c_str(),
                     .target = w.target.c_str(),
                     .answer = w.answer.c_str(),
                     .method = w.method.c_str(),
                     .body = w.body.c_str()});
  }
  expect_requests(table);
  // Read only after expect_requests has made the calls. The vector is the test's own, so it stays
  // the same while the loop walks it.
  const std::vector<kovraplus::test::RecordedRequest> seen = gateway.requests();
  // Stops the test on a mismatch: the loop uses an index of seen on cases, so a surplus request
  // would read past the end, and a missing one would pair requests with the wrong command.
  ASSERT_EQ(seen.size(), cases.size());

  // The header set: the device headers, the application's and the user's token, and the body's type;
  // the terms acceptance also asks for JSON. Each name once.
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // Puts the command's name on each failure in this turn. Commands with several rows share a
    // name, so compare the target as well to find the row.
    SCOPED_TRACE(cases[i].command);
    const auto& r = seen[i];
    EXPECT_EQ(r.header("authorization"), "Bearer app-token");
    EXPECT_EQ(r.header("device-type"), "DESKTOP");
    // The same version stands as appVersion in sku_body, so a version change touches both places.
    // The device type is likewise repeated there.
    EXPECT_EQ(r.header("app-version"), "1.12.0");
    EXPECT_EQ(r.header("source"), "KPLUS");
    // These four are checked for being there, not for a value.
    EXPECT_TRUE(r.header("device-series") && r.header("device_id") && r.header("user-agent") &&
                r.header("public-key-pins"));
    // Covers the POST and PUT rows. For GET, which has no body here, nothing is asserted about the
    // type.
    if (cases[i].method != "GET") {
      EXPECT_EQ(r.header("content-type"), "application/json");
    }
    if (cases[i].command == "update_sku_adv_order") {
      EXPECT_EQ(r.header("accept"), "application/json");
    }
    // Gathered in lower case because HTTP header names ignore case: Accept and accept count as one
    // name sent twice.
    std::vector<std::string> names;
    for (const auto& [name, value] : r.headers) {
      std::string lower = name;
      // The cast to unsigned char is needed because std::tolower is undefined for negative values
      // other than EOF, and a plain char may be signed.
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      names.push_back(lower);
    }
    // adjacent_find sees only equal neighbours, so the names must be sorted first: accept, source,
    // accept becomes accept, accept, source, and the repeat is found.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "a header name twice";
  }
}

}  // namespace
}  // namespace kovraplus::orders::testing
