// The wire request of every quotes command: method, raw target and body bytes, one line per
// command (and per form of its arguments where the form changes the request).
#include "features/quotes/commands.h"
#include "support/feature_test.h"

namespace kovraplus::quotes::testing {
namespace {

using kovraplus::test::WireCase;
using QuotesTest = kovraplus::test::FeatureTest<&commands>;

// Runs the quotes commands against a table of expected requests, then against arguments that must
// be turned away. A row of WIRE pairs a command and its JSON arguments with the target the server
// should see, the body it answers with and, for the POST commands, the method and the JSON body
// sent. PRICES, LIVE and TIME are named answer bodies for those rows. Both tests hand their table
// to a shared helper, so covering another command or argument form takes a new row rather than a
// new test.
constexpr const char* PRICES = R"({"status":0,"remarks":"","sendingTime":0})";
constexpr const char* LIVE = R"({"status":0,"remarks":null,"msg":""})";
constexpr const char* TIME =
    R"({"meta":{"stockCode":"","tradeDate":"","interval":""},"summary":[0,0,0,0,0,0,0,0],"histories":[]})";

// Path and query encode differently: the space of "A B" becomes %20 in the path, that of "T 9"
// becomes + in the query. The dots of a ".." stock code are escaped in the path, while a file name
// in the query keeps its dots and has its slash escaped. Query pairs stand in order of name, so
// change_pct_max comes before change_pct_min whatever the order of the arguments. An absent or
// null dir is sent as up, but an empty one stays empty. A percentage of 2 goes out as 2.0, whereas
// limit stays a whole number.
const WireCase WIRE[] = {
    {"get_marketinfo_latestprice", R"({"stockCode":"BB/CA?#%"})", "/kp-equity-mi/v2/marketinfo/latestprice/BB%2FCA%3F%23%25",
     PRICES},
    {"get_marketinfo_latestprice", R"({"stockCode":".."})", "/kp-equity-mi/v2/marketinfo/latestprice/%2E%2E", PRICES},
    {"get_marketinfo_latestprice_list", R"({"stockList":["BBCA","TLKM","BBCA"]})",
     "/kp-equity-mi/v2/marketinfo/latestprice/list", PRICES, false, "POST", R"({"list":["BBCA","TLKM","BBCA"]})"},
    {"get_marketinfo_latestprice_list", R"({"stockList":[]})", "/kp-equity-mi/v2/marketinfo/latestprice/list", PRICES,
     false, "POST", R"({"list":[]})"},
    {"get_order_book", R"({"stockCode":"BBCA","all":false})", "/kp-equity-mi/v4/marketinfo/orderbook/BBCA?deep=10", PRICES},
    {"get_order_book", R"({"stockCode":"A B","all":true})", "/kp-equity-mi/v4/marketinfo/orderbook/A%20B", PRICES},
    {"get_eip_eiv", R"({"stockCode":"BBCA"})", "/kp-equity-mi/v3/marketinfo/iepiev/BBCA", R"({"b":1})"},
    {"get_live_trade", "{}", "/kp-equity-mi/v3/marketinfo/livetrade?dir=up", LIVE},
    {"get_live_trade", R"({"dir":null,"action":""})", "/kp-equity-mi/v3/marketinfo/livetrade?action=&dir=up", LIVE},
    {"get_live_trade", R"({"dir":"","changePctMin":2,"changePctMax":1.25,"limit":-5,"stock":"BBCA|TLKM"})",
     "/kp-equity-mi/v3/marketinfo/livetrade?change_pct_max=1.25&change_pct_min=2.0&dir=&limit=-5&stock=BBCA%7CTLKM",
     LIVE},
    {"get_live_trade",
     R"({"action":"BUY","board":"RG","dir":"down","changePctMin":-1.5,"changePctMax":3,"lastTradeNo":"T 9",)"
     R"("limit":20,"priceMin":50,"priceMax":900,"minLot":10,"stock":"BBCA","buyerCode":"YP","sellerCode":"CC",)"
     R"("startTime":"09:00:00","endTime":"10:00:00"})",
     "/kp-equity-mi/v3/marketinfo/livetrade?action=BUY&board=RG&buyer_code=YP&change_pct_max=3.0&change_pct_min=-1.5"
     "&dir=down&end_time=10%3A00%3A00&last_trade_no=T+9&limit=20&min_lot=10&price_max=900&price_min=50"
     "&seller_code=CC&start_time=09%3A00%3A00&stock=BBCA",
     LIVE},
    {"get_mini_price_multi", R"({"stockCodes":"bbca|TLKM"})", "/kp-stock-util/v2/kovramiminipricemulti?x=", "{}", false,
     "POST", R"({"stock":"bbca|TLKM"})"},
    {"get_mini_price_multi", R"({"stockCodes":"bbca","listAfterTime":null})", "/kp-stock-util/v2/kovramiminipricemulti?x=",
     "{}", false, "POST", R"({"stock":"bbca"})"},
    {"get_mini_price_multi", R"({"stockCodes":"bbca|tlkm","listAfterTime":"090000|"})",
     "/kp-stock-util/v2/kovramiminipricemulti?x=", "{}", false, "POST",
     R"({"listaftertime":"090000|","stock":"bbca|tlkm"})"},
    {"get_trade_book_type_time", R"({"stockCode":"BBCA"})", "/kp-equity-mi/v4/marketinfo/tradebook/BBCA?type=TIME", TIME},
    {"get_trade_book_type_chart", R"({"stockCode":"BBCA"})", "/kp-equity-mi/v4/marketinfo/tradebook/BBCA?interval=1&type=CHART",
     "{}"},
    {"get_trade_book_type_chart", R"({"stockCode":"BBCA","interval":null})",
     "/kp-equity-mi/v4/marketinfo/tradebook/BBCA?interval=1&type=CHART", "{}"},
    {"get_trade_book_type_chart", R"({"stockCode":"BBCA","interval":0})",
     "/kp-equity-mi/v4/marketinfo/tradebook/BBCA?interval=0&type=CHART", "{}"},
    {"get_trade_book_type_chart", R"({"stockCode":"BBCA","interval":255})",
     "/kp-equity-mi/v4/marketinfo/tradebook/BBCA?interval=255&type=CHART", "{}"},
    {"get_trade_book_type_price", R"({"stockCode":"BBCA"})", "/kp-mi-util/v1/kovrami?ops=200&stock=BBCA", "", true},
    {"get_trade_done_single_stock", R"({"stockCode":"BB CA&x=1"})", "/kp-mi-util/v1/kovrami?ops=2&stock=BB+CA%26x%3D1",
     "", true},
    {"get_trade_done_buysell_single_stock", R"({"stockCode":"BBCA"})", "/kp-mi-util/v1/kovrami?ops=20&stock=BBCA", "",
     true},
    {"get_last_price_single_stock", R"({"stockCode":""})", "/kp-mi-util/v1/kovrami?ops=0&stock=", "", true},
    // The page's file name stays one query value: no other pair, no path.
    {"readfile_json", R"({"filename":"../a b&ops=2#x.json"})",
     "/kp-mi-util/v1/readfile?filename=..%2Fa+b%26ops%3D2%23x.json", "{}", true},
    {"get_suspend_stock_list", "{}", "/kp-mi-util/v1/readfile?filename=list.stock.suspend.txt", "", true},
};

// In the order-book rows, all set to false adds deep=10 and all set to true sends no query. The
// POST bodies keep the order and the duplicates of the stock list, send an empty list as it is,
// and leave listaftertime out when its argument is absent or null. An absent or null interval is
// sent as 1, while 0 and 255, the ends of the accepted range, go out as given.
TEST_F(QuotesTest, EachCommandSendsItsRequest) {
  expect_requests(WIRE);
}

// Arguments are not converted from one JSON type to another: "20" and 20.0 are both refused for
// limit, and "true" and 1 are both refused for all.
TEST_F(QuotesTest, MistypedArgumentsAreRefusedBeforeAnyRequest) {
  // The interval values 256 and -1 lie one step outside the range whose ends WIRE accepts. A
  // single wrong element, the 1 after "BBCA", refuses the whole stock list. Required arguments may
  // be neither absent nor null, as stockCode, all and filename show, while optional ones such as
  // limit and stock may be left out but must have the right type when given.
  const std::pair<const char*, const char*> refused[] = {
      {"get_marketinfo_latestprice", "{}"},
      {"get_marketinfo_latestprice_list", R"({"stockList":"BBCA"})"},
      {"get_marketinfo_latestprice_list", R"({"stockList":["BBCA",1]})"},
      {"get_order_book", R"({"stockCode":"BBCA","all":"true"})"},
      {"get_order_book", R"({"stockCode":"BBCA","all":1})"},
      {"get_order_book", R"({"stockCode":"BBCA"})"},
      {"get_live_trade", R"({"limit":20.0})"},
      {"get_live_trade", R"({"limit":"20"})"},
      {"get_live_trade", R"({"priceMin":1.5})"},
      {"get_live_trade", R"({"stock":5})"},
      {"get_mini_price_multi", R"({"stockCodes":["bbca"]})"},
      {"get_mini_price_multi", R"({"stockCodes":"bbca","listAfterTime":1})"},
      {"get_trade_book_type_chart", R"({"stockCode":"BBCA","interval":256})"},
      {"get_trade_book_type_chart", R"({"stockCode":"BBCA","interval":-1})"},
      {"get_trade_book_type_chart", R"({"stockCode":"BBCA","interval":"1"})"},
      {"get_trade_book_type_chart", R"({"stockCode":"BBCA","interval":1.0})"},
      {"readfile_json", R"({"filename":null})"},
  };
  expect_refused_before_any_request(refused);
}

}  // namespace
}  // namespace kovraplus::quotes::testing
