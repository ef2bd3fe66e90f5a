// What the page receives from the order-entry commands: one case per answer family, the request
// texts and arguments refused before anything is sent, the one resend after a renewed token, the
// outcomes the client cannot know (time-out, dropped connection: one request, never a second), the
// PIN event, and the advanced-order terms status row.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/sender.h"
#include "api/session_hooks.h"
#include "orders_fixture.h"
#include "support/log_capture.h"

namespace kovraplus::orders::testing {
namespace {

using kovraplus::test::AnswerCase;
using kovraplus::test::FakeResponse;
using kovraplus::test::LogCapture;

// Expected wherever a 200 body does not fit the command's record. A missing key, a forbidden null
// and a wrong type all give this one text, so the page cannot tell them apart.
const char* const UNDECODABLE = R"({"body":"error decoding response body","message":"Struct Deserialization error"})";
// Expected when a request text does not read. It is compared whole, so nothing of the reader's
// message or of the text may reach the page.
const char* const UNREADABLE = R"({"message":"Unable to process JSON request"})";

// Some commands take their whole request as one JSON text, which request_body turns into the
// call's arguments; others, such as the market order, take each field as an argument. The two
// kinds fail differently: a bad text gives UNREADABLE, a bad argument an "invalid args" message.
const std::string ORDER_BODY = request_body(
    R"({"buySell":"B","clOrderRef":"R1","clientCode":"C1","insvtType":"I","ordPrice":9000,"ordQty":500,)"
    R"("orderPeriod":0,"slPrice":0,"stockCode":"BBCA","stopLimit":"0","timeInForce":"0"})");
const std::string AMEND = request_body(
    R"({"clientCode":"C1","newCliOrderRef":"N1","newOrdPeriod":0,"newPrice":1,"newQty":1,"newTimeInForce":"0",)"
    R"("oldCliOrderRef":"O1","orderID":"X-1","parent":false})");
const std::string WITHDRAW =
    request_body(R"({"orderID":"X-1","clientCode":"C1","oldCliOrderRef":"O1","newCliOrderRef":"N1"})");
const std::string SMART = request_body(R"({"clientCode":"C1","orderNo":"1"})");
const std::string ADVANCED_STOP = request_body(R"({"orderId":"A-1","clientCode":"C1","clOrderRef":"R2"})");
// Here orderID is a number, while the amendment and withdrawal texts above carry it as text. The
// price is whole, since a fractional one such as 1500.5 is refused further down.
const std::string LIMIT = request_body(R"({"clientCode":"C1","orderID":7,"stockCode":"BBCA","orderQty":100,"orderPrice":1})");
const char* const MARKET =
    R"({"clOrderRef":"R3","buySell":"S","stockCode":"BBCA","ordType":3,"ordQty":500,"clientCode":"C1"})";
const char* const BULK_SELL = R"({"clientCode":"C1","listSell":[]})";
const char* const POWER = R"({"clientCode":"C1","stockCode":"BBCA"})";

// This is the complete path a plain order is posted to, closing slash included, and not only the
// common start of the paths below.
const char* const ROOT = "/kp-order-stock/v3/";
const char* const AMEND_PATH = "/kp-order-stock/v3/amend";
const char* const CANCEL = "/kp-order-stock/v3/cancel";
const char* const SMART_CANCEL = "/kp-order-stock/v3/split-smart/cancel";
const char* const STOP = "/kp-order-stock/v3/advanced/stop";
const char* const LIMIT_PATH = "/kp-order-stock/v3/amendTradingLimit";
const char* const MARKET_PATH = "/kp-order-stock/v3/market";
const char* const BULK_SELL_PATH = "/kp-order-stock/v3/market/bulk/sell";
const char* const POWER_PATH = "/kp-order-stock/v3/bpStock/C1/BBCA";
const char* const BUDGET_PATH = "/kp-account-detail/v1/oltuserprofile/budget";
const char* const SKU_PATH = "/kp-account-auth/v4/auth/sku-adv-order";

// With the status fixed at 200, a failure in the tables below comes from the body alone.
FakeResponse ok(const char* body) {
  return FakeResponse::json(200, body);
}

TEST_F(OrdersTest, PlacementAnswersReachThePageInRecordForm) {
  // Each pair is the gateway's body and the text the page gets. Absent fields are filled with
  // null, and unknown keys such as more and x are dropped. Inside an untyped field the key order
  // is kept: the status object still has b before a, where the order lists would sort them.
  const std::string cases_data[][2] = {
      {R"({"status":0})", R"({"status":0,"message":null,"length":null,"data":null,"error":null})"},
      // A refusal is an answer, not an error; status is kept as it came (a text here).
      {R"({"status":"-1","message":"m","data":{"rejectReason":"Saldo tidak cukup","orderID":"X-1","more":1},"x":2})",
       R"({"status":"-1","message":"m","length":null,"data":{"orderID":"X-1","clOrderRef":null,"status":null,)"
       R"("rejectReason":"Saldo tidak cukup","inputBy":null},"error":null})"},
      {R"({"status":{"b":1,"a":2},"length":[1],"error":true})",
       R"({"status":{"b":1,"a":2},"message":null,"length":[1],"data":null,"error":true})"},
  };
  for (const auto& [answer, page] : cases_data) {
    // Both commands answer with the same record, so each body is tried on both. The braced list
    // needs elements of one type, hence c_str(): a std::string in the first tuple would make it
    // differ from the second.
    for (const auto& [command, args, path] :
         {std::tuple{"post_buy_sell_order", ORDER_BODY.c_str(), ROOT},
          std::tuple{"post_order_market", MARKET, MARKET_PATH}}) {
      // The case holds pointers into answer and page, which live in cases_data and outlast it.
      // Address and length 1 pass it as a run of one.
      const AnswerCase c{command, args, path, ok(answer.c_str()), true, page.c_str(), "POST"};
      expect_answers({&c, 1});
    }
  }
  // Of the placement record's own fields, status is the one that must be there: {"status":0}
  // passes above, a lone message fails here. A 201 counts as an error although HTTP calls it a
  // success. The body of an error answer stays one escaped text, so the rejectReason inside the
  // 500 is not lifted out.
  const AnswerCase failures[] = {
      {"post_buy_sell_order", ORDER_BODY.c_str(), ROOT, ok(R"({"message":"no status"})"), false, UNDECODABLE, "POST"},
      {"post_buy_sell_order", ORDER_BODY.c_str(), ROOT, ok(R"({"status":0,"data":{"orderID":5}})"), false, UNDECODABLE,
       "POST"},
      {"post_buy_sell_order", ORDER_BODY.c_str(), ROOT, FakeResponse::json(201, "{}"), false,
       R"({"body":"{}","message":"Something went wrong handling this request","status":"201"})", "POST"},
      {"post_order_market", MARKET, MARKET_PATH, FakeResponse::json(500, R"({"data":{"rejectReason":"closed"}})"),
       false,
       R"({"body":"{\"data\":{\"rejectReason\":\"closed\"}}","message":"Internal server error","status":"500"})",
       "POST"},
  };
  expect_answers(failures);
}

TEST_F(OrdersTest, AmendmentAndTradingLimitAnswers) {
  // An amendment answer needs length, which a placement answer may lack, and its data needs
  // inputBy. newQty keeps the kind it came in, here the text "3", while newOrdPeriod must be whole
  // or null, so 2.5 fails. The trading limit also reads as a plain list in the order status,
  // stockcode, tradinglimit, cash. Its amounts become floating point: 250000 comes out as 250000.0
  // and 1e20 as 1e+20.
  const AnswerCase cases[] = {
      {"post_amend_order", AMEND.c_str(), AMEND_PATH, ok(R"({"length":1,"status":0})"), true,
       R"({"status":0,"message":null,"length":1,"data":null})", "POST"},
      {"post_amend_order", AMEND.c_str(), AMEND_PATH,
       ok(R"({"status":-1,"length":0,"data":{"status":"R","inputBy":"u","rejectReason":"no","newPrice":1500.50,)"
          R"("newOrdPeriod":null,"newQty":"3"}})"),
       true,
       R"({"status":-1,"message":null,"length":0,"data":{"orderID":null,"newOrderID":null,"oldOrderID":null,)"
       R"("newQty":"3","newMQty":null,"newPrice":1500.5,"status":"R","avgPrice":null,"newTimeInForce":null,)"
       R"("newOrdPeriod":null,"newCliOrderRef":null,"oldCliOrderRef":null,"newExOrdId":null,"oldExOrdId":null,)"
       R"("inputBy":"u","rejectReason":"no","stockCode":null,"buySell":null}})",
       "POST"},
      {"post_amend_order", AMEND.c_str(), AMEND_PATH, ok(R"({"status":0,"length":0,"data":{"status":"R"}})"), false,
       UNDECODABLE, "POST"},
      {"post_amend_order", AMEND.c_str(), AMEND_PATH,
       ok(R"({"status":0,"length":0,"data":{"status":"R","inputBy":"u","orderID":1}})"), false, UNDECODABLE, "POST"},
      {"post_amend_order", AMEND.c_str(), AMEND_PATH,
       ok(R"({"status":0,"length":0,"data":{"status":"R","inputBy":"u","newOrdPeriod":2.5}})"), false, UNDECODABLE,
       "POST"},
      {"post_amend_order", AMEND.c_str(), AMEND_PATH, ok(R"({"status":0})"), false, UNDECODABLE, "POST"},
      {"post_amend_trading_limit", LIMIT.c_str(), LIMIT_PATH,
       ok(R"({"cash":250000,"tradinglimit":1500000,"stockcode":"TLKM","status":"ok","message":"x","data":{}})"), true,
       R"({"status":"ok","stockcode":"TLKM","tradinglimit":1500000.0,"cash":250000.0})", "POST"},
      {"post_amend_trading_limit", LIMIT.c_str(), LIMIT_PATH, ok(R"(["ok","BBCA",-0.5,1e20])"), true,
       R"({"status":"ok","stockcode":"BBCA","tradinglimit":-0.5,"cash":1e+20})", "POST"},
      {"post_amend_trading_limit", LIMIT.c_str(), LIMIT_PATH,
       ok(R"({"status":0,"stockcode":"BBCA","tradinglimit":1,"cash":1})"), false, UNDECODABLE, "POST"},
      {"post_amend_trading_limit", LIMIT.c_str(), LIMIT_PATH, ok(R"({"status":"ok","stockcode":"BBCA","tradinglimit":1})"),
       false, UNDECODABLE, "POST"},
  };
  expect_answers(cases);
}

TEST_F(OrdersTest, WithdrawalAnswers) {
  // The answer in the first case has no data key; the page still gets one, as null.
  const char* const empty_data = R"({"status":0,"message":"ok","length":1,"data":null})";
  // An empty cancelItem list is accepted and sent; nothing requires at least one order in it.
  const std::string bulk = request_body(R"({"clientCode":"C1","cancelItem":[]})");
  // Data with orderQty null is accepted, but data without the orderQty key is refused, although
  // keys such as newOrderID may be absent. The outer status must be written as a whole number, so
  // 0.0 fails, and message may not be null. The smart withdrawal turns this round: length may be
  // absent, but data must be there and not null. It may also come as a list, read in the order
  // action, user, status, message, orderno. The advanced withdrawal needs length again.
  const AnswerCase cases[] = {
      {"post_withdraw_order", WITHDRAW.c_str(), CANCEL, ok(R"({"status":0,"message":"ok","length":1})"), true,
       empty_data, "POST"},
      {"post_withdraw_order", WITHDRAW.c_str(), CANCEL,
       ok(R"({"status":0,"message":"ok","length":1,"data":{"status":"W","inputBy":"u","orderQty":null,)"
          R"("avgPrice":"1250.50","mqty":300,"oldOrderID":"X-1","x":1}})"),
       true,
       R"({"status":0,"message":"ok","length":1,"data":{"newOrderID":null,"oldOrderID":"X-1","status":"W",)"
       R"("rejectReason":null,"orderQty":null,"avgPrice":"1250.50","newCliOrderRef":null,"oldCliOrderRef":null,)"
       R"("inputBy":"u","mqty":300}})",
       "POST"},
      {"post_withdraw_order_bulk", bulk.c_str(),
       "/kp-order-stock/v3/cancel/bulk",
       ok(R"({"status":0,"message":"ok","length":1,"data":{"status":"W","inputBy":"u","orderQty":500,)"
          R"("avgPrice":1250.50,"mqty":-1}})"),
       true,
       R"({"status":0,"message":"ok","length":1,"data":{"newOrderID":null,"oldOrderID":null,"status":"W",)"
       R"("rejectReason":null,"orderQty":500,"avgPrice":1250.5,"newCliOrderRef":null,"oldCliOrderRef":null,)"
       R"("inputBy":"u","mqty":-1}})",
       "POST"},
      {"post_withdraw_order", WITHDRAW.c_str(), CANCEL,
       ok(R"({"status":0,"message":"ok","length":1,"data":{"status":"W","inputBy":"u","avgPrice":1,"mqty":1}})"),
       false, UNDECODABLE, "POST"},
      {"post_withdraw_order", WITHDRAW.c_str(), CANCEL, ok(R"({"status":0.0,"message":"ok","length":1})"), false,
       UNDECODABLE, "POST"},
      {"post_withdraw_order", WITHDRAW.c_str(), CANCEL, ok(R"({"status":0,"message":null,"length":1})"), false,
       UNDECODABLE, "POST"},
      {"post_withdraw_order_smart", SMART.c_str(), SMART_CANCEL,
       ok(R"({"status":0,"message":"ok","data":{"action":"a","user":"u","status":0,"message":"m","orderno":1}})"), true,
       R"({"status":0,"message":"ok","length":null,"data":{"action":"a","user":"u","status":0,"message":"m",)"
       R"("orderno":1},"error":null})",
       "POST"},
      {"post_withdraw_order_smart", SMART.c_str(), SMART_CANCEL,
       ok(R"({"status":1,"message":"gone","length":0,"error":true,"data":["a","u",1,"m",2]})"), true,
       R"({"status":1,"message":"gone","length":0,"data":{"action":"a","user":"u","status":1,"message":"m",)"
       R"("orderno":2},"error":true})",
       "POST"},
      {"post_withdraw_order_smart", SMART.c_str(), SMART_CANCEL, ok(R"({"status":0,"message":"ok","data":null})"),
       false, UNDECODABLE, "POST"},
      {"post_withdraw_order_smart", SMART.c_str(), SMART_CANCEL,
       ok(R"({"status":0,"message":"ok","data":{"action":"a","user":"u","status":0,"message":"m","orderno":"1"}})"),
       false, UNDECODABLE, "POST"},
      {"post_withdraw_advanced_order", ADVANCED_STOP.c_str(), STOP, ok(R"({"status":0,"message":"ok","length":0})"),
       true, R"({"status":0,"message":"ok","length":0,"data":null})", "POST"},
      {"post_withdraw_advanced_order", ADVANCED_STOP.c_str(), STOP,
       ok(R"({"status":0,"message":"ok","length":0,"data":{"orderId":"A-1","status":"S","inputBy":"u"}})"), true,
       R"({"status":0,"message":"ok","length":0,"data":{"orderId":"A-1","status":"S","rejectReason":null,)"
       R"("inputBy":"u"}})",
       "POST"},
      {"post_withdraw_advanced_order", ADVANCED_STOP.c_str(), STOP, ok(R"({"status":0,"message":"ok"})"), false,
       UNDECODABLE, "POST"},
      {"post_withdraw_advanced_order", ADVANCED_STOP.c_str(), STOP,
       ok(R"({"status":0,"message":"ok","length":0,"data":{"orderId":"A-1","status":"S","inputBy":null}})"), false,
       UNDECODABLE, "POST"},
  };
  expect_answers(cases);
}

TEST_F(OrdersTest, MarketSellBuyingPowerBudgetAndTermsAnswers) {
  // The bulk sale answers with a list, and a single object in its place is refused. Key names
  // count by case: stockCode does not stand for stockcode in the buying power. The budget's status
  // is a signed 32-bit number, so 2147483648, one above the largest, fails. Budget amounts come
  // out as floating point, 500000 as 500000.0, and fractions may be null. The terms report differs
  // from the budget in that its length may be absent.
  const AnswerCase cases[] = {
      {"post_order_market_bulk_sell", BULK_SELL, BULK_SELL_PATH,
       ok(R"([{"status":0,"message":"ok","data":{"clOrderRef":"R4","stockCode":"BBCA","ordType":0,"ordQty":100,"z":1}},)"
          R"({"status":-1,"message":"no","data":null,"y":2},{"message":"later","status":3}] )"),
       true,
       R"([{"status":0,"message":"ok","data":{"clOrderRef":"R4","stockCode":"BBCA","ordType":0,"ordQty":100}},)"
       R"({"status":-1,"message":"no","data":null},{"status":3,"message":"later","data":null}])",
       "POST"},
      {"post_order_market_bulk_sell", BULK_SELL, BULK_SELL_PATH, ok("[]"), true, "[]", "POST"},
      {"post_order_market_bulk_sell", BULK_SELL, BULK_SELL_PATH, ok(R"({"status":0,"message":"ok"})"), false,
       UNDECODABLE, "POST"},
      {"post_order_market_bulk_sell", BULK_SELL, BULK_SELL_PATH, ok(R"([{"status":0,"message":null}])"), false,
       UNDECODABLE, "POST"},
      {"get_order_buying_power_by_stock_code", POWER, POWER_PATH,
       ok(R"({"rratio":0.5,"tradinglimitmax":5000000,"tradinglimitmin":-1250000.75,"stockcode":"BBCA","status":"ok",)"
          R"("extra":1})"),
       true, R"({"status":"ok","stockcode":"BBCA","tradinglimitmin":-1250000.75,"tradinglimitmax":5000000.0,"rratio":0.5})"},
      {"get_order_buying_power_by_stock_code", POWER, POWER_PATH,
       ok(R"({"status":"ok","stockCode":"BBCA","tradinglimitmin":0,"tradinglimitmax":1,"rratio":0})"), false,
       UNDECODABLE},
      {"get_order_buying_power_by_stock_code", POWER, POWER_PATH,
       ok(R"({"status":"ok","stockcode":"BBCA","tradinglimitmin":0,"tradinglimitmax":"1","rratio":0})"), false,
       UNDECODABLE},
      {"get_order_buying_power_by_stock_code", POWER, POWER_PATH,
       ok(R"({"status":"ok","stockcode":"BBCA","tradinglimitmin":0,"tradinglimitmax":1})"), false, UNDECODABLE},
      {"get_user_budget", "{}", BUDGET_PATH,
       ok(R"({"status":0,"message":"ok","length":1,"data":{"budgetValue":500000,"budgetFrac1":0.5,)"
          R"("budgetFrac2":0.5,"budgetFrac3":1,"fractions":[1,0.5]}})"),
       true,
       R"({"status":0,"message":"ok","length":1,"data":{"budgetValue":500000.0,"budgetFrac1":0.5,"budgetFrac2":0.5,)"
       R"("budgetFrac3":1.0,"fractions":[1.0,0.5]}})"},
      {"get_user_budget", "{}", BUDGET_PATH,
       ok(R"({"status":0,"message":"ok","length":1,"data":{"budgetValue":1,"budgetFrac1":0,"budgetFrac2":0,)"
          R"("budgetFrac3":0,"fractions":null}})"),
       true,
       R"({"status":0,"message":"ok","length":1,"data":{"budgetValue":1.0,"budgetFrac1":0.0,"budgetFrac2":0.0,)"
       R"("budgetFrac3":0.0,"fractions":null}})"},
      {"get_user_budget", "{}", BUDGET_PATH, ok(R"({"status":0,"message":"ok","length":0,"data":null})"), true,
       R"({"status":0,"message":"ok","length":0,"data":null})"},
      {"get_user_budget", "{}", BUDGET_PATH, ok(R"({"status":2147483648,"message":"ok","length":0})"), false,
       UNDECODABLE},
      {"get_user_budget", "{}", BUDGET_PATH, ok(R"({"status":0,"message":"ok"})"), false, UNDECODABLE},
      {"get_user_budget", "{}", BUDGET_PATH,
       ok(R"({"status":0,"message":"ok","length":0,"data":{"budgetValue":1,"budgetFrac1":0,"budgetFrac3":0}})"), false,
       UNDECODABLE},
      {"update_sku_adv_order", "{}", SKU_PATH, ok(R"({"status":0,"message":"OK","data":{}})"), true,
       R"({"status":0,"message":"OK","length":null,"data":{}})", "POST"},
  };
  expect_answers(cases);
}

// The reader's message may quote what it found; the log keeps neither that nor the text.
TEST_F(OrdersTest, RequestTextsThatDoNotReadAreRefusedAndSendNothing) {
  LogCapture::install({"kovraplus::command"});
  // These fields are all valid and end in a comma, so each row below adds the remaining ones and
  // goes wrong in what it adds. The SECRET values are markers that the log is searched for
  // afterwards.
  const char* const order_head =
      R"({"buySell":"B","clOrderRef":"SECRET-REF","clientCode":"SECRET-C","insvtType":"I","orderPeriod":0,)"
      R"("stockCode":"BBCA","stopLimit":"0","timeInForce":"0",)";
  // Held as a std::string because two character pointers cannot be joined with +.
  const std::string order = order_head;
  // Whole numbers must be written as such, so 1500.0 and 1e2 are refused. A repeated stockCode is
  // refused too, where the untyped list answers would keep the last one. Text after the closing
  // brace spoils an otherwise complete order. The amendment given as a list holds eight values
  // against the nine fields of AMEND: parent is the one missing. In the row after it, parent is 0,
  // which does not pass for false.
  const std::pair<const char*, std::string> cases[] = {
      {"post_buy_sell_order", order + R"("ordPrice":1500.0,"ordQty":100,"slPrice":0})"},
      {"post_buy_sell_order", order + R"("ordPrice":"SECRET-PRICE","ordQty":100,"slPrice":0})"},
      {"post_buy_sell_order", order + R"("ordPrice":1500,"ordQty":100})"},
      {"post_buy_sell_order", order + R"("ordPrice":1500,"ordQty":100,"slPrice":0,"stockCode":"SECRET"})"},
      {"post_buy_sell_order_smart", order + R"("ordPrice":1500,"ordQty":1e2,"slPrice":0})"},
      {"post_buy_sell_order", order + R"("ordPrice":1500,"ordQty":100,"slPrice":0} x)"},
      {"post_buy_sell_order", ""},
      {"post_buy_sell_order", "null"},
      {"post_buy_sell_order", R"("SECRET-TEXT")"},
      {"post_buy_sell_order_advanced", R"({"additionalValue":1.5,"clientCode":"SECRET-C"})"},
      {"post_buy_sell_order_advanced", R"({})"},
      {"post_amend_order", R"({})"},
      {"post_amend_order", R"(["SECRET-C","N1",0,1,1,"0","O1","X-1"])"},
      {"post_amend_order",
       R"({"clientCode":"SECRET-C","newCliOrderRef":"N1","newOrdPeriod":0,"newPrice":1,"newQty":1,)"
       R"("newTimeInForce":"0","oldCliOrderRef":"O1","orderID":"X-1","parent":0})"},
      {"post_amend_bulk_order",
       R"({"clientCode":"SECRET-C","amendItem":[{"newCliOrderRef":"N","newOrdPeriod":"SECRET-0","newPrice":1,)"
       R"("newQty":1,"newTimeInForce":"0","oldCliOrderRef":"O","orderID":"X"}]})"},
      {"post_amend_trading_limit",
       R"({"clientCode":"SECRET-C","orderID":0,"stockCode":"BBCA","orderQty":200,"orderPrice":1500.5})"},
      {"post_withdraw_order", R"({"orderID":123,"clientCode":"SECRET-C","oldCliOrderRef":"O","newCliOrderRef":"N"})"},
      {"post_withdraw_order", R"({"orderID":"X","clientCode":"SECRET-C","clientCode":"C","oldCliOrderRef":"O"})"},
      {"post_withdraw_order_bulk", R"({"clientCode":"SECRET-C","cancelItem":[{"newCliOrderRef":"N","orderID":"X"}]})"},
      {"post_withdraw_order_smart", R"({"clientCode":"SECRET-C","orderNo":12345})"},
      {"post_withdraw_advanced_order", R"({"orderId":"A","clientCode":true,"clOrderRef":"SECRET-REF"})"},
  };
  for (const auto& [command, text] : cases) {
    SCOPED_TRACE(text);
    // A new capture for each row, made before the call, lets the check for exactly one line speak
    // of this row alone.
    LogCapture log("kovraplus::command");
    // The broken text travels as a value inside well-formed arguments, so the refusal comes from
    // reading the text and not from the arguments around it.
    auto answer = call(command, request_body(text));
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, UNREADABLE);
    const auto lines = log.lines();
    // This has to be an ASSERT, because the checks after it read lines[0], which does not exist
    // when nothing was logged.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("Error parse_request: ")) << lines[0];
    // The log gives the text's length in bytes in place of the text: an empty text is logged as 0
    // bytes, the text null as 4.
    EXPECT_NE(lines[0].find("(request text of " + std::to_string(text.size()) + " bytes)"), std::string::npos)
        << lines[0];
    // One search finds every marker, since SECRET-REF, SECRET-C and the others share this
    // beginning. Rows without a marker, such as the empty text, pass it in any case.
    EXPECT_EQ(lines[0].find("SECRET"), std::string::npos) << lines[0];
  }
  // Recorded requests add up over the test, so one look after the loop covers all rows.
  EXPECT_TRUE(gateway.requests().empty());
}

TEST_F(OrdersTest, ArgumentsOfTheWrongKindAreRefusedBeforeAnyRequest) {
  // requestBody has to be a text: the same fields given as an object are refused. Quantities of
  // 100.5, 100.0 and "100" all fail, in the single order or in the list. One wrong element is
  // enough to refuse the whole fractions list. A null there is refused as well, although the
  // budget answer may carry one.
  const std::pair<const char*, const char*> refused[] = {
      {"post_buy_sell_order", R"({})"},
      {"post_buy_sell_order", R"({"requestBody":{"buySell":"B"}})"},
      {"post_order_market",
       R"({"clOrderRef":"R","buySell":"S","stockCode":"BBCA","ordType":3,"ordQty":100.5,"clientCode":"C1"})"},
      {"post_order_market",
       R"({"clOrderRef":"R","buySell":"S","stockCode":"BBCA","ordType":3,"ordQty":"100","clientCode":"C1"})"},
      {"post_order_market", R"({"clOrderRef":"R","buySell":"S","stockCode":"BBCA","ordType":3,"clientCode":"C1"})"},
      {"post_order_market_bulk_sell",
       R"({"clientCode":"C1","listSell":[{"clOrderRef":"R","stockCode":"B","ordType":0,"ordQty":100.0}]})"},
      {"post_order_market_bulk_sell",
       R"({"clientCode":"C1","listSell":[{"clOrderRef":"R","stockCode":"B","ordType":0,"ordQty":"100"}]})"},
      {"post_order_market_bulk_sell", R"({"clientCode":"C1","listSell":{}})"},
      {"get_order_buying_power_by_stock_code", R"({"clientCode":"C1","stockCode":5})"},
      {"update_user_budget",
       R"({"budgetValue":1,"budgetFrac1":0.5,"budgetFrac2":0.5,"budgetFrac3":0.5,"fractions":null})"},
      {"update_user_budget",
       R"({"budgetValue":"1","budgetFrac1":0.5,"budgetFrac2":0.5,"budgetFrac3":0.5,"fractions":[]})"},
      {"update_user_budget",
       R"({"budgetValue":1,"budgetFrac1":0.5,"budgetFrac2":0.5,"budgetFrac3":0.5,"fractions":[0.5,"1"]})"},
  };
  expect_refused_before_any_request(refused);

  auto missing = call("post_order_market",
                      R"({"clOrderRef":"R","buySell":"S","stockCode":"BBCA","ordType":3,"clientCode":"C1"})");
  // The page gets this refusal as a bare JSON string, quotes included, and not as an object with a
  // message key like the other errors. It names both the argument and the command.
  EXPECT_EQ(missing.json,
            R"("invalid args `ordQty` for command `post_order_market`: command post_order_market missing required key ordQty")");
  // This item lacks both ordType and ordQty, and the error is expected to name ordType. Only that
  // part of the message is compared.
  auto both = call("post_order_market_bulk_sell", R"({"clientCode":"C1","listSell":[{"clOrderRef":"R","stockCode":"B"}]})");
  EXPECT_NE(both.json.find("missing field `ordType`"), std::string::npos) << both.json;
  // The two calls just above did not go through expect_refused_before_any_request, so they need
  // their own check that nothing was sent.
  EXPECT_TRUE(gateway.requests().empty());
}

// Renewal that swaps the user token, counting its runs.
api::SessionHooks renewing(std::atomic<int>& renewals) {
  api::SessionHooks hooks;
  // The counter is held by reference, so the test's variable must outlive the installed hooks. The
  // captures belong to the lambda object and not to the coroutine's frame, while app is a
  // parameter by value and stays valid across the await.
  hooks.revalidate_session = [&renewals](framework::App app) -> asio::awaitable<Result<>> {
    ++renewals;
    // The new token must be in the session before success is returned, because the resend that
    // follows takes its token from there. Awaiting the update ensures that order.
    co_await app.state<store::SessionCache>().update([](store::Session& s) { s.user_access_token = "renewed"; });
    co_return Result<>{};
  };
  // Reports success and leaves the session as it is, so the renewed token is still there for the
  // next case if this hook runs.
  hooks.clean_session = [](framework::App) -> asio::awaitable<Result<>> { co_return Result<>{}; };
  return hooks;
}

// The one resend an order ever gets: after a 401 and a renewed token, the same bytes (the same
// client order reference) with the new token; a second 401 ends it.
TEST_F(OrdersTest, An401GetsOneIdenticalResendWithTheRenewedToken) {
  // Atomic because the hook may run on another thread than the test, which reads the count at the
  // end.
  std::atomic<int> renewals = 0;
  // The hooks have to be in place before the first call, or its 401 would not meet the counting
  // renewal.
  api::install_session_hooks(*app, renewing(renewals));
  const struct {
    const char* command;
    std::string args;
    const char* path;
  } cases[] = {
      {"post_buy_sell_order", ORDER_BODY, ROOT},
      {"post_order_market", MARKET, MARKET_PATH},
      {"post_withdraw_order", WITHDRAW, CANCEL},
      {"post_amend_order", AMEND, AMEND_PATH},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // The second answer is chosen to fit all four commands: a withdrawal needs message and length,
    // an amendment needs length, and the two placements need status alone.
    gateway.on_sequence("POST", c.path,
                        {FakeResponse::json(401, "expired"), FakeResponse::json(200, R"({"status":0,"message":"ok","length":0})")});
    // The gateway keeps the requests of earlier cases, so each case counts from where it starts:
    // seen[before] is its first sending and seen[before + 1] the resend.
    const std::size_t before = gateway.requests().size();
    auto answer = call(c.command, c.args);
    EXPECT_TRUE(answer.ok) << answer.json;
    const auto seen = gateway.requests();
    // Stops the test when there is no second request, since the next lines index it.
    ASSERT_EQ(seen.size(), before + 2);
    EXPECT_EQ(seen[before + 1].target, seen[before].target);
    EXPECT_EQ(seen[before + 1].body, seen[before].body);
    // Two empty bodies would also be equal, so the comparison above proves something only if the
    // body is not empty.
    EXPECT_FALSE(seen[before].body.empty());
    EXPECT_EQ(seen[before + 1].header("accesstoken"), "renewed");

    // From here on the path answers 401 each time, so the resend is refused as well. Two more
    // requests and no third show that the call gives up there.
    gateway.on("POST", c.path, FakeResponse::json(401, "expired"));
    const std::size_t again = gateway.requests().size();
    auto refused = call(c.command, c.args);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.json, R"({"message":"Authentication failed after retry"})");
    EXPECT_EQ(gateway.requests().size(), again + 2);
  }
  // Four cases with two calls each meet a 401, eight calls in all, yet one renewal runs. Each call
  // still gets its resend, so the resend does not depend on a fresh renewal. The count holds only
  // while the whole loop fits into the quiet time.
  EXPECT_EQ(renewals, 1);  // the later 401s come within the renewal's quiet time
}

TEST_F(OrdersTest, A403OpensThePinFormAndRejectsTheCall) {
  std::atomic<int> pin_forms = 0;
  // The listener is registered before the call, so that an event raised while the call runs is
  // counted.
  app->listen("show_pin_form_immediately", [&pin_forms](const std::string&) { ++pin_forms; });
  gateway.on("POST", ROOT, FakeResponse::json(403, R"({"message":"pin"})"));
  auto answer = call("post_buy_sell_order", ORDER_BODY);
  // Gives an event still waiting in the backend its turn before the count is read.
  headless->backend().pump();
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.json, R"({"body":"{\"message\":\"pin\"}","message":"This endpoint requires a token","status":"403"})");
  EXPECT_EQ(pin_forms, 1);
  // Unlike a 401, a 403 leads to no resend: the order went out once, and the page has to start the
  // next attempt.
  EXPECT_EQ(gateway.requests().size(), 1u);
}

// An order that gets no answer may have been carried out: the page hears the failure and the client
// sends nothing more, neither on the same connection nor on a new one.
TEST_F(OrdersTest, AnOrderWithoutAnAnswerIsNeverSentAgain) {
  // The silent gateway waits 3 seconds, far beyond these 400 milliseconds, so the client's
  // time-out ends the call and not a late answer.
  api::set_default_request_timeout(*app, std::chrono::milliseconds(400));
  // Both bodies would be a valid success for a market order, so the failure can only come from the
  // delay or from the dropped connection.
  FakeResponse silent = FakeResponse::json(200, R"({"status":0})");
  silent.delay_before_head = std::chrono::seconds(3);
  FakeResponse dropped = FakeResponse::json(200, R"({"status":0})");
  dropped.reset_after = 0;
  const struct {
    FakeResponse answer;
    // A null page means that the error text is not compared: for the dropped connection only the
    // failure itself is checked.
    const char* page;
  } cases[] = {
      {silent, R"({"message":"The request timed out. Please try again."})"},
      {dropped, nullptr},
  };
  for (const auto& c : cases) {
    gateway.on("POST", MARKET_PATH, c.answer);
    const std::size_t before = gateway.requests().size();
    // Connections are counted beside requests, because a resend on a new connection could open one
    // without its request being recorded yet. Exactly one more means that the call opened its own
    // and nothing followed it.
    const std::size_t connections = gateway.connections_accepted();
    auto answer = call("post_order_market", MARKET);
    EXPECT_FALSE(answer.ok) << answer.json;
    if (c.page) {
      EXPECT_EQ(answer.json, c.page);
    }
    // Long enough for a resend of the client's own to have arrived.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(gateway.requests().size(), before + 1);
    EXPECT_EQ(gateway.connections_accepted(), connections + 1);
  }
}

TEST_F(OrdersTest, TheTermsStatusIsStoredAfterTheReportWhateverItsOutcome) {
  // The rows cover an accepted report, a server error and a 200 that does not decode for lack of
  // message. The page hears three different results, but the stored status ends the same.
  const struct {
    FakeResponse answer;
    bool ok;
    const char* page;
  } cases[] = {
      {ok(R"({"status":0,"message":"OK","data":null,"length":2})"), true,
       R"({"status":0,"message":"OK","length":2,"data":null})"},
      {FakeResponse::json(500, "down"), false, R"({"body":"down","message":"Internal server error","status":"500"})"},
      {ok(R"({"status":0})"), false, UNDECODABLE},
  };
  for (const auto& c : cases) {
    // Set back to 0 for each case; otherwise the 1 left by the case before would satisfy the check
    // even if this call stored nothing.
    set_row("sku_adv_order_status", "0");
    gateway.on("POST", SKU_PATH, c.answer);
    auto answer = call("update_sku_adv_order", "{}");
    EXPECT_EQ(answer.ok, c.ok);
    EXPECT_EQ(answer.json, c.page);
    EXPECT_EQ(row("sku_adv_order_status"), "1");
  }
}

// A status that cannot be stored changes nothing the page sees, and leaves the earlier row.
TEST_F(OrdersTest, TheTermsReportIsAnsweredWhenItsStatusCannotBeStored) {
  // The earlier row is written first, because the trigger below refuses any insert under this name
  // from then on.
  set_row("sku_adv_order_status", "0");
  {
    // The inner block ends the test's own connection before the command needs the database.
    auto c = connection();
    // RAISE(ABORT) makes the insert fail and undoes what that statement changed, so the row from
    // before stays. The WHEN clause limits this to one name, and other session rows can still be
    // written.
    ASSERT_TRUE(c.execute_batch("CREATE TRIGGER refuse_status BEFORE INSERT ON session "
                                "WHEN NEW.name = 'sku_adv_order_status' BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
  }
  gateway.on("POST", SKU_PATH, ok(R"({"status":0,"message":"OK","data":1})"));
  auto answer = call("update_sku_adv_order", "{}");
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.json, R"({"status":0,"message":"OK","length":null,"data":1})");
  // The old value proves that the trigger did refuse the write, so the success above was given in
  // spite of a real storage failure.
  EXPECT_EQ(row("sku_adv_order_status"), "0");
}

TEST_F(OrdersTest, TheTermsReportNeedsTheStoredUserName) {
  set_row("sku_adv_order_status", "0");
  // The user name is needed before the report can go out. Without it the call ends early and the
  // status row stays 0, unlike a report that was sent and failed, which still stores 1.
  delete_row("username");
  auto answer = call("update_sku_adv_order", "{}");
  EXPECT_FALSE(answer.ok);
  // The status 400 does not come from a server, since no request is made; the client puts it into
  // the error itself.
  EXPECT_EQ(answer.json, R"({"message":"No row found for `username` in the database.","status":"400"})");
  EXPECT_EQ(row("sku_adv_order_status"), "0");

  {
    auto c = connection();
    // Now the row exists but holds NULL, which is a different failure from a missing row: the
    // query finds it, and taking the name out as text fails.
    ASSERT_TRUE(c.execute_batch("INSERT INTO session (name, content) VALUES ('username', NULL);"));
  }
  auto null_name = call("update_sku_adv_order", "{}");
  EXPECT_FALSE(null_name.ok);
  // Only the beginning and the end are compared, which leaves the database library's own wording
  // between them free to change.
  EXPECT_TRUE(null_name.json.starts_with(R"({"message":"Error extracting value from the database: )")) << null_name.json;
  EXPECT_TRUE(null_name.json.ends_with(R"(","status":"400"})")) << null_name.json;
  EXPECT_EQ(row("sku_adv_order_status"), "0");

  // No database file at all: the pool opens on first use, so the query reports it.
  std::filesystem::remove(app->dirs().app_data / store::DATABASE_FILE_NAME);
  // Only the answer is checked this time: with the file gone there is no status row left to
  // compare.
  auto no_file = call("update_sku_adv_order", "{}");
  EXPECT_FALSE(no_file.ok);
  EXPECT_TRUE(no_file.json.starts_with(R"({"message":"Error querying database: )")) << no_file.json;
  // Covers all three calls: whichever way the name could not be read, no report was sent.
  EXPECT_TRUE(gateway.requests().empty());
}

}  // namespace
}  // namespace kovraplus::orders::testing
