// The wire request of every broker-activity, market-mover and ideas command: method, raw target and
// body bytes, one line per command; and the arguments refused before anything is sent.
#include "features/brokers/commands.h"
#include "support/feature_test.h"

namespace kovraplus::brokers::testing {
namespace {

using kovraplus::test::WireCase;
using BrokersTest = kovraplus::test::FeatureTest<&commands>;

// Shared by the foreign activity, flow and foreign top transaction rows.
constexpr const char* ANY = "[]";
// Its count of 0 agrees with the empty data list.
constexpr const char* EMPTY_CAP = R"({"ops":"query","servertime":"t","numofstocks":0,"data":[]})";
// Shared by the top stock and history top broker rows; header is an empty object while data is an
// empty list.
constexpr const char* TABLE = R"({"numberofrows":0,"service":"s","number":0,"time":"t","header":{},"data":[]})";
// TABLE with datetrx added, for get_top_broker alone.
constexpr const char* TOP_BROKERS =
    R"({"datetrx":"d","numberofrows":0,"service":"s","number":0,"time":"t","header":{},"data":[]})";
// Shared by the broker list, stock picks and promo rows, which report a numeric status.
constexpr const char* ENVELOPE = R"({"status":200,"message":"","length":0,"data":[]})";
// Two lengths and no lists at all, for both the summary and the activity rows.
constexpr const char* SIDES = R"({"status":200,"message":"","buyerLength":0,"sellerLength":0})";
// This family flags failure with a boolean error instead of a status number.
constexpr const char* IDEAS = R"({"error":false,"message":"","totalData":0,"data":[]})";

// Rows that post spell out the last three members; the others leave them to the defaults of
// WireCase. The strings are raw, so a backslash before a quote is part of the JSON. Path and query
// escape differently: a space becomes %20 in a path segment and + in a query, and ".." becomes
// %2E%2E so that it stays a plain segment. An empty segment keeps its slash, as in v1//a%2Fb. The
// ideas page goes out unclamped, from -20 up to 9223372036854775807, the largest signed 64-bit
// value, followed by a fixed 20.
const WireCase WIRE[] = {
    {"get_market_cap", R"({"stockList":[]})", "/kp-stock-util/v1/marketcap?x=1", EMPTY_CAP, false, "POST",
     R"({"ops":"query","listdata":[]})"},
    // Repeats kept, in order; quotes and backslashes escaped in the body.
    {"get_market_cap", R"({"stockList":["BBCA","BBCA","a\"b\\c"]})", "/kp-stock-util/v1/marketcap?x=1", EMPTY_CAP,
     false, "POST", R"({"ops":"query","listdata":["BBCA","BBCA","a\"b\\c"]})"},
    // The body in its own key order, whatever the page's; empty texts sent as they are.
    {"get_top_stock",
     R"({"reptype":"net","bos":"b","to":"20240131","from":"20240101","invtype":"A","board":"RG","top":"50","ops":""})",
     "/kp-stock-util/v2/mytopstock?x=x", TABLE, false, "POST",
     R"({"ops":"","top":"50","board":"RG","invtype":"A","from":"20240101","to":"20240131","bos":"b","reptype":"net"})"},
    // No arguments read: extra members change nothing.
    {"get_top_broker", R"({"ops":"9","x":1})", "/kp-stock-util/v1/brokersumm?ops=2", TOP_BROKERS},
    {"get_history_top_broker", R"({"ops":"4","enddate":"","startdate":"","accno":"C\"1","userid":"budi"})",
     "/kp-stock-financial/v2/histtopbroker?x=x", TABLE, false, "POST",
     R"({"userid":"budi","accno":"C\"1","startdate":"","enddate":"","ops":"4"})"},
    {"get_broker_list", R"({"any":[1]})", "/kp-broker-summary/v1/master-list", ENVELOPE},
    // The summary's path begins with its first argument; the activity's carries it last.
    {"get_broker_summary",
     R"({"sumNet":"nett","stockCode":"BBCA","dateFrom":"20240101","dateTo":"20240131","category":"A","trxType":"R"})",
     "/kp-broker-summary/v1/nett/BBCA/20240101/20240131/A/R", SIDES},
    {"get_broker_summary",
     R"({"sumNet":"","stockCode":"a/b","dateFrom":"..","dateTo":"x y","category":"?","trxType":"#"})",
     "/kp-broker-summary/v1//a%2Fb/%2E%2E/x%20y/%3F/%23", SIDES},
    {"get_broker_activity",
     R"({"sumNet":"true","brokerCode":"YP","dateFrom":"20240101","dateTo":"20240131","category":"F","trxType":"A"})",
     "/kp-broker-summary/v1/activity/YP/20240101/20240131/F/A/true", SIDES},
    {"get_broker_activity",
     R"({"sumNet":"","brokerCode":"Y/P","dateFrom":"1","dateTo":"2","category":"D","trxType":"N"})",
     "/kp-broker-summary/v1/activity/Y%2FP/1/2/D/N/", SIDES},
    {"get_foreign_activity", R"({"stockCode":"ALL","dateFrom":"20240101","dateTo":"20240131","trxType":"R"})",
     "/kp-broker-summary/v1/foreign/ALL/20240101/20240131/R", ANY},
    // The query in name order; an empty optional still sent, a null or absent one left out.
    {"get_broker_flow",
     R"({"stockCode":"BBCA","filter":"1W","dateFrom":"20240101","dateTo":"20240107","broker":"","investorType":null})",
     "/kp-broker-summary/v1/flow?broker=&dateFrom=20240101&dateTo=20240107&filter=1W&stockCode=BBCA", ANY},
    {"get_broker_flow", R"({"stockCode":"BBCA","filter":"R","dateFrom":"1","dateTo":"2"})",
     "/kp-broker-summary/v1/flow?dateFrom=1&dateTo=2&filter=R&stockCode=BBCA", ANY},
    {"get_broker_flow",
     R"({"stockCode":"BB CA","filter":"R","dateFrom":"1","dateTo":"2","broker":"YP","investorType":"X"})",
     "/kp-broker-summary/v1/flow?broker=YP&dateFrom=1&dateTo=2&filter=R&investorType=X&stockCode=BB+CA", ANY},
    {"get_foreign_top_transaction",
     R"({"orderType":"B","dateFrom":"20240101","dateTo":"20240131","page":-1,"size":0,"trxType":"R A"})",
     "/kp-broker-summary/v1/foreign/B/20240101/20240131/-1/0?trxType=R+A", ANY},
    {"ideas_news", R"({"page":0})", "/kp-ideas/v1/news/0/20", IDEAS},
    {"ideas_news", R"({"page":-20})", "/kp-ideas/v1/news/-20/20", IDEAS},
    {"ideas_news", R"({"page":9223372036854775807})", "/kp-ideas/v1/news/9223372036854775807/20", IDEAS},
    {"ideas_stock_picks", "{}", "/kp-cms-api/v1/stock-pick/list", ENVELOPE},
    {"info_promo", R"({"username":"a b&c"})", "/kp-cms-api/v1/info-promo/get-all?username=a+b%26c", ENVELOPE},
    {"info_promo", R"({"username":""})", "/kp-cms-api/v1/info-promo/get-all?username=", ENVELOPE},
};

// The comparison is on exact text, so a change in key order, escaping or query order fails here
// even if the meaning is the same.
TEST_F(BrokersTest, EachCommandSendsItsRequest) {
  expect_requests(WIRE);
}

// Arguments are checked for type, not content: an empty username is sent by the table above, while
// a null one is refused here.
TEST_F(BrokersTest, MistypedArgumentsAreRefusedBeforeAnyRequest) {
  // Whole numbers written as 1.0 or 20.0 do not count as integers, and numbers are not turned into
  // texts (top 50, ops 4). One wrong element, the 1 after "BBCA", refuses the whole list. An
  // optional argument may be null or absent, but a present one must still be a text, hence broker
  // 12.
  const std::pair<const char*, const char*> refused[] = {
      {"get_market_cap", R"({"stockList":"BBCA"})"},
      {"get_market_cap", R"({"stockList":["BBCA",1]})"},
      {"get_market_cap", R"({"stockList":null})"},
      {"get_market_cap", "{}"},
      {"get_top_stock", R"({"ops":"0","top":50,"board":"","invtype":"","from":"","to":"","bos":"","reptype":""})"},
      {"get_broker_flow", R"({"stockCode":"A","filter":"R","dateFrom":"1","dateTo":"2","broker":12})"},
      {"get_foreign_top_transaction",
       R"({"orderType":"B","dateFrom":"1","dateTo":"2","page":1.0,"size":20,"trxType":"R"})"},
      {"get_foreign_top_transaction",
       R"({"orderType":"B","dateFrom":"1","dateTo":"2","page":"1","size":20,"trxType":"R"})"},
      {"ideas_news", R"({"page":20.0})"},
      {"ideas_news", R"({"page":null})"},
      {"info_promo", R"({"username":null})"},
      {"get_history_top_broker", R"({"userid":"u","accno":"a","startdate":"s","enddate":"e","ops":4})"},
  };
  // Takes only command and arguments, since no target or reply is involved when nothing is sent.
  expect_refused_before_any_request(refused);
}

// The first faulty argument in reading order is the one named.
TEST_F(BrokersTest, TheArgumentErrorNamesTheFirstFaultyKeyInReadingOrder) {
  // Each row gives command, arguments and the key expected in the error. Most of them lack several
  // keys, so the order of reading decides: with only top given, get_top_stock names ops. A missing
  // key read earlier also wins over a mistyped later one: page 1.5 is wrong, yet orderType is
  // named.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"get_top_stock", R"({"top":"50"})", "ops"},
      {"get_broker_summary", R"({"stockCode":"A","dateFrom":"1"})", "sumNet"},
      {"get_broker_activity", R"({"sumNet":"true","dateFrom":"1"})", "brokerCode"},
      {"get_foreign_top_transaction", R"({"page":1.5})", "orderType"},
      {"get_history_top_broker", R"({"userid":"u","accno":"a","startdate":"s"})", "enddate"},
  };
  // The key is compared as part of the message, so swapping two reads in a command shows up here.
  for (const auto& [command, args, key] : cases) {
    auto answer = call(command, args);
    EXPECT_FALSE(answer.ok);
    // The error arrives as a JSON string, so the text begins with a quotation mark. Only the start
    // is compared, up to the command name; the reason that follows is left open.
    EXPECT_TRUE(answer.json.starts_with(std::string("\"invalid args `") + key + "` for command `" + command + "`"))
        << answer.json;
  }
  // Checked once after the loop, so a request sent by any of the calls above would show.
  EXPECT_TRUE(gateway.requests().empty());
}

}  // namespace
}  // namespace kovraplus::brokers::testing
