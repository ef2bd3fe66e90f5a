// What the page receives for each answer family: the tables with their text maps, the broker
// records, the untyped pass-through, the ideas feed, the picks and the promotions, each read
// strictly and written again.
#include "features/brokers/commands.h"
#include "support/feature_test.h"

namespace kovraplus::brokers::testing {
namespace {

using kovraplus::test::AnswerCase;
using kovraplus::test::FakeResponse;
using BrokersTest = kovraplus::test::FeatureTest<&commands>;

// The text is the same for each decoding failure, so a row cannot tell which rule refused its
// answer. It is conclusive when that answer differs from a good one in a single point.
constexpr const char* UNDECODABLE = R"({"body":"error decoding response body","message":"Struct Deserialization error"})";

// ---- market capitalisation ----

constexpr const char* CAP = "/kp-stock-util/v1/marketcap";
// Serves both as the answer and as the expected page. That works because its members already stand
// in the written order and it holds no number that changes form.
constexpr const char* NO_STOCKS = R"({"ops":"query","servertime":"t","numofstocks":0,"data":[]})";

// stock is put between quotes here, while tail is raw JSON for the last two members, so a case can
// make marketcap null or leave out lastupdate.
std::string entry(const std::string& stock, const std::string& tail = R"("marketcap":1500000.5,"lastupdate":"u")") {
  return R"({"stock":")" + stock + R"(","listedshares":1000,"tradeableshares":900.5,"prevprice":1500,)" + tail + "}";
}

TEST_F(BrokersTest, MarketCapAnswersAreDecodedStrictlyAndPassedOnWhole) {
  // The second entry is read by position: TLKM is the stock, 1 to 4 are the four amounts, and v is
  // lastupdate. numofstocks says 3 although there are two entries, and status is the extra key.
  const std::string two = R"({"ops":"q","servertime":"t","numofstocks":3,"status":1,"data":[)" + entry("BBCA") + "," +
                          R"(["TLKM",1,2,3,4,"v"]]})";
  // A count must be written as a whole number, so 3.0 is refused although its value is whole.
  // Amounts are looser: 1500 is taken and written as 1500.0. An empty list is accepted but null in
  // its place is not, and one bad entry fails the whole answer.
  const AnswerCase cases[] = {
      // numofstocks is not checked against the list; an extra key is dropped; an entry as an array.
      {"get_market_cap", R"({"stockList":["BBCA"]})", CAP, FakeResponse::json(200, two), true,
       R"({"ops":"q","servertime":"t","numofstocks":3,"data":[{"stock":"BBCA","listedshares":1000.0,)"
       R"("tradeableshares":900.5,"prevprice":1500.0,"marketcap":1500000.5,"lastupdate":"u"},)"
       R"({"stock":"TLKM","listedshares":1.0,"tradeableshares":2.0,"prevprice":3.0,"marketcap":4.0,"lastupdate":"v"}]})",
       "POST"},
      {"get_market_cap", R"({"stockList":[]})", CAP, FakeResponse::json(200, NO_STOCKS), true, NO_STOCKS, "POST"},
      {"get_market_cap", R"({"stockList":[]})", CAP,
       FakeResponse::json(200, R"({"ops":"q","servertime":"t","numofstocks":3.0,"data":[]})"), false, UNDECODABLE,
       "POST"},
      {"get_market_cap", R"({"stockList":[]})", CAP,
       FakeResponse::json(200, R"({"ops":"q","servertime":"t","numofstocks":0,"data":null})"), false, UNDECODABLE,
       "POST"},
      {"get_market_cap", R"({"stockList":[]})", CAP,
       FakeResponse::json(200, R"({"ops":"q","servertime":"t","numofstocks":1,"data":[)" +
                                   entry("A", R"("marketcap":null,"lastupdate":"u")") + "]}"),
       false, UNDECODABLE, "POST"},
      {"get_market_cap", R"({"stockList":[]})", CAP,
       FakeResponse::json(200, R"({"ops":"q","servertime":"t","numofstocks":1,"data":[)" +
                                   entry("A", R"("marketcap":1)") + "]}"),
       false, UNDECODABLE, "POST"},
      {"get_market_cap", R"({"stockList":[]})", CAP, FakeResponse::text(500, "down"), false,
       R"({"body":"down","message":"Internal server error","status":"500"})", "POST"},
  };
  expect_answers(cases);
}

// ---- the tables: a head and rows of text maps ----

constexpr const char* TOP_STOCK = "/kp-stock-util/v2/mytopstock";
// Rows for this table give no method and so keep the default; the other two tables are asked with
// POST.
constexpr const char* TOP_BROKER = "/kp-stock-util/v1/brokersumm";
constexpr const char* HISTORY = "/kp-stock-financial/v2/histtopbroker";
constexpr const char* TOP_STOCK_ARGS =
    R"({"ops":"0","top":"50","board":"ALL","invtype":"ALL","from":"1","to":"2","bos":"b","reptype":"net"})";
constexpr const char* HISTORY_ARGS = R"({"userid":"u","accno":"a","startdate":"1","enddate":"2","ops":"4"})";

// Two rules for repeats live side by side. In the header and in a row's cells the last value wins,
// so AAAA and then CCCC gives CCCC; a repeated member of the record itself, such as datetrx, is
// refused. Reading both levels with one rule would break one of them.
TEST_F(BrokersTest, TablesKeepTheirRowsInOrderAndTheLastValueOfARepeatedCell) {
  // An array must have exactly as many values as the record has members. The top broker record
  // starts with datetrx and needs seven, so six are refused there, while the history refuses
  // seven. 9223372036854775808 is one more than the largest signed 64-bit number and is refused,
  // not wrapped. number may be negative, but 2.0 and the text "2" are no counts. A cell must be a
  // text, so 5 is refused.
  const AnswerCase cases[] = {
      // Six keys in record order, the extra one dropped; the cells by key, a repeated key's last value kept.
      {"get_top_stock", TOP_STOCK_ARGS, TOP_STOCK,
       FakeResponse::json(200, R"({"data":[{"2":"9","1":"BBBB"},{"1":"AAAA","1":"CCCC"}],"extra":5,"time":"T",)"
                               R"("header":{"1":"Code","1":"Stock"},"number":-1,"service":"S","numberofrows":2})"),
       true,
       R"({"numberofrows":2,"service":"S","number":-1,"time":"T","header":{"1":"Stock"},)"
       R"("data":[{"1":"BBBB","2":"9"},{"1":"CCCC"}]})",
       "POST"},
      // The array form: six values for the top stocks and the history, seven for the top brokers.
      {"get_top_stock", TOP_STOCK_ARGS, TOP_STOCK, FakeResponse::json(200, R"([1,"S",2,"T",{},[]])"), true,
       R"({"numberofrows":1,"service":"S","number":2,"time":"T","header":{},"data":[]})", "POST"},
      {"get_top_stock", TOP_STOCK_ARGS, TOP_STOCK, FakeResponse::json(200, R"([1,"S",2,"T",{}])"), false, UNDECODABLE,
       "POST"},
      {"get_history_top_broker", HISTORY_ARGS, HISTORY, FakeResponse::json(200, R"([0,"S",0,"T",{"a":"b"},[{}]])"), true,
       R"({"numberofrows":0,"service":"S","number":0,"time":"T","header":{"a":"b"},"data":[{}]})", "POST"},
      {"get_history_top_broker", HISTORY_ARGS, HISTORY, FakeResponse::json(200, R"([0,"S",0,"T",{},[],"x"])"), false,
       UNDECODABLE, "POST"},
      {"get_top_broker", "{}", TOP_BROKER, FakeResponse::json(200, R"(["D",1,"S",2,"T",{},[{"k":"v"}]])"), true,
       R"({"datetrx":"D","numberofrows":1,"service":"S","number":2,"time":"T","header":{},"data":[{"k":"v"}]})"},
      {"get_top_broker", "{}", TOP_BROKER, FakeResponse::json(200, R"([1,"S",2,"T",{},[]])"), false, UNDECODABLE},
      // Strict cells and counts; a repeat of a record key is still refused.
      {"get_top_stock", TOP_STOCK_ARGS, TOP_STOCK,
       FakeResponse::json(200, R"({"numberofrows":"2","service":"S","number":1,"time":"T","header":{},"data":[]})"),
       false, UNDECODABLE, "POST"},
      {"get_top_stock", TOP_STOCK_ARGS, TOP_STOCK,
       FakeResponse::json(200, R"({"numberofrows":2.0,"service":"S","number":1,"time":"T","header":{},"data":[]})"),
       false, UNDECODABLE, "POST"},
      {"get_top_stock", TOP_STOCK_ARGS, TOP_STOCK,
       FakeResponse::json(200, R"({"numberofrows":2,"service":"S","number":1,"time":"T","data":[]})"), false,
       UNDECODABLE, "POST"},
      {"get_history_top_broker", HISTORY_ARGS, HISTORY,
       FakeResponse::json(200, R"({"numberofrows":0,"service":"S","number":0,"time":"T","header":{},"data":[{"1":5}]})"),
       false, UNDECODABLE, "POST"},
      {"get_top_broker", "{}", TOP_BROKER,
       FakeResponse::json(200, R"({"datetrx":null,"numberofrows":0,"service":"S","number":0,"time":"T",)"
                               R"("header":{},"data":[]})"),
       false, UNDECODABLE},
      {"get_top_broker", "{}", TOP_BROKER,
       FakeResponse::json(200, R"({"datetrx":"D","datetrx":"E","numberofrows":0,"service":"S","number":0,)"
                               R"("time":"T","header":{},"data":[]})"),
       false, UNDECODABLE},
      {"get_top_broker", "{}", TOP_BROKER,
       FakeResponse::json(200, R"({"datetrx":"D","numberofrows":9223372036854775808,"service":"S","number":0,)"
                               R"("time":"T","header":{},"data":[]})"),
       false, UNDECODABLE},
      {"get_top_broker", "{}", TOP_BROKER, FakeResponse::text(404, "gone"), false,
       R"({"body":"gone","message":"Not found","status":"404"})"},
  };
  expect_answers(cases);
}

// ---- the broker-summary service ----

constexpr const char* LIST = "/kp-broker-summary/v1/master-list";
// This path takes sumNet first and the other arguments after it in the order of SUMMARY_ARGS; the
// activity path takes its sumNet last. A path and its arguments must be changed together.
constexpr const char* SUMMARY = "/kp-broker-summary/v1/nett/BBCA/1/2/A/R";
constexpr const char* SUMMARY_ARGS =
    R"({"sumNet":"nett","stockCode":"BBCA","dateFrom":"1","dateTo":"2","category":"A","trxType":"R"})";
constexpr const char* ACTIVITY = "/kp-broker-summary/v1/activity/YP/1/2/A/R/true";
constexpr const char* ACTIVITY_ARGS =
    R"({"sumNet":"true","brokerCode":"YP","dateFrom":"1","dateTo":"2","category":"A","trxType":"R"})";

// data is pasted behind a complete member, so it must be empty or start with a comma. Empty leaves
// the member out altogether, which is another case than sending null. Each answer also has extra,
// which must be dropped, and a buyerLength of 5, which fits none of the lists used here and must
// be passed on.
std::string summary_with(const std::string& data) {
  return R"({"status":200,"message":"ok","buyerLength":5,"sellerLength":0,"extra":1)" + data + "}";
}
// buyer holds the list's entries without the brackets. totalValue 10 and average 1.50 are floating
// and come out as 10.0 and 1.5, while totalLot 3 is whole and stays 3.
std::string summary_side(const std::string& buyer) {
  return summary_with(R"(,"data":{"totalValue":10,"foreignValue":-2.5,"totalLot":3,"average":1.50,"buyer":[)" +
                      buyer + R"(],"seller":[],"x":1})");
}
// The comma rule of summary_with holds here too. The status -1 and the message are data inside a
// 200 answer, so the call still succeeds.
std::string activity_with(const std::string& data) {
  return R"({"status":-1,"message":"failed","buyerLength":0,"sellerLength":2)" + data + "}";
}
// The fields already stand in the written order, but avg 12 comes out as 12.0 and z is dropped;
// val and lot are whole numbers and keep their form.
constexpr const char* ACTIVITY_ROW =
    R"({"stock":"BBCA","val":-5,"valStr":"-5","lot":1,"lotStr":"1","avg":12,"avgStr":"12","z":0})";

// Once data is present it needs both its buyer and seller lists: {} and a null seller are refused,
// though an answer without data is accepted. lot and val refuse 12.5, and lot refuses the text
// "12", because nothing is rounded or converted to fit.
TEST_F(BrokersTest, BrokerListSummaryAndActivityAreReadStrictly) {
  // Array entries follow the written order: ["CC","C","FOREIGN"] is code, name and type, and
  // ["PD",1,2,3.25,null] is broker, lot, value, avg and freq. Two values for a broker are refused.
  // The 500 in the first answer is the status member of a body sent with HTTP 200, so that call
  // succeeds.
  const AnswerCase cases[] = {
      // The list: entries as objects or arrays of three texts, extra keys dropped, length not checked.
      {"get_broker_list", "{}", LIST,
       FakeResponse::json(200, R"({"status":500,"message":"m","length":7,"data":[{"type":"LOCAL","code":"YP","name":"Y",)"
                               R"("x":1},["CC","C","FOREIGN"]]})"),
       true,
       R"({"status":500,"message":"m","length":7,"data":[{"code":"YP","name":"Y","type":"LOCAL"},)"
       R"({"code":"CC","name":"C","type":"FOREIGN"}]})"},
      {"get_broker_list", "{}", LIST, FakeResponse::json(200, R"({"status":200,"message":"","length":0,"data":null})"),
       false, UNDECODABLE},
      {"get_broker_list", "{}", LIST,
       FakeResponse::json(200, R"({"status":200,"message":"","length":0,"data":[["CC","C"]]})"), false, UNDECODABLE},
      {"get_broker_list", "{}", LIST,
       FakeResponse::json(200, R"({"status":200,"message":"","length":0,"data":[{"code":"A","name":1,"type":"L"}]})"),
       false, UNDECODABLE},
      {"get_broker_list", "{}", LIST, FakeResponse::json(200, R"({"status":200.5,"message":"","length":0,"data":[]})"),
       false, UNDECODABLE},
      // The summary: no data or null data as null, freq absent or null as null, floating fields with a fraction.
      {"get_broker_summary", SUMMARY_ARGS, SUMMARY, FakeResponse::json(200, summary_with("")), true,
       R"({"status":200,"message":"ok","buyerLength":5,"sellerLength":0,"data":null})"},
      {"get_broker_summary", SUMMARY_ARGS, SUMMARY, FakeResponse::json(200, summary_with(R"(,"data":null)")), true,
       R"({"status":200,"message":"ok","buyerLength":5,"sellerLength":0,"data":null})"},
      {"get_broker_summary", SUMMARY_ARGS, SUMMARY,
       FakeResponse::json(200, summary_side(R"({"broker":"YP","lot":-1,"value":2,"avg":12,"freq":null,"q":1},)"
                                            R"({"broker":"CC","lot":1,"value":2,"avg":0.5,"freq":4},["PD",1,2,3.25,null])")),
       true,
       R"({"status":200,"message":"ok","buyerLength":5,"sellerLength":0,"data":{"totalValue":10.0,)"
       R"("foreignValue":-2.5,"totalLot":3,"average":1.5,"buyer":[{"broker":"YP","lot":-1,"value":2,"avg":12.0,)"
       R"("freq":null},{"broker":"CC","lot":1,"value":2,"avg":0.5,"freq":4},)"
       R"({"broker":"PD","lot":1,"value":2,"avg":3.25,"freq":null}],"seller":[]}})"},
      {"get_broker_summary", SUMMARY_ARGS, SUMMARY,
       FakeResponse::json(200, summary_side(R"({"broker":"YP","lot":12.5,"value":2,"avg":1})")), false, UNDECODABLE},
      {"get_broker_summary", SUMMARY_ARGS, SUMMARY,
       FakeResponse::json(200, summary_side(R"({"broker":"YP","lot":"12","value":2,"avg":1})")), false, UNDECODABLE},
      {"get_broker_summary", SUMMARY_ARGS, SUMMARY,
       FakeResponse::json(200, summary_side(R"({"broker":"YP","lot":1,"value":2})")), false, UNDECODABLE},
      {"get_broker_summary", SUMMARY_ARGS, SUMMARY,
       FakeResponse::json(200, summary_with(R"(,"data":{"totalValue":1,"foreignValue":1,"totalLot":1,"average":1,)"
                                            R"("buyer":[]})")),
       false, UNDECODABLE},
      // The activity: every field of a row required, its floating average with a fraction.
      {"get_broker_activity", ACTIVITY_ARGS, ACTIVITY,
       FakeResponse::json(200, activity_with(std::string(R"(,"data":{"seller":[)") + ACTIVITY_ROW + R"(],"buyer":[]})")),
       true,
       R"({"status":-1,"message":"failed","buyerLength":0,"sellerLength":2,"data":{"buyer":[],"seller":[)"
       R"({"stock":"BBCA","val":-5,"valStr":"-5","lot":1,"lotStr":"1","avg":12.0,"avgStr":"12"}]}})"},
      {"get_broker_activity", ACTIVITY_ARGS, ACTIVITY, FakeResponse::json(200, activity_with("")), true,
       R"({"status":-1,"message":"failed","buyerLength":0,"sellerLength":2,"data":null})"},
      {"get_broker_activity", ACTIVITY_ARGS, ACTIVITY, FakeResponse::json(200, activity_with(R"(,"data":{})")), false,
       UNDECODABLE},
      {"get_broker_activity", ACTIVITY_ARGS, ACTIVITY,
       FakeResponse::json(200, activity_with(R"(,"data":{"buyer":[{"stock":"A","val":1,"valStr":null,"lot":1,)"
                                             R"("lotStr":"","avg":1,"avgStr":""}],"seller":[]})")),
       false, UNDECODABLE},
      {"get_broker_activity", ACTIVITY_ARGS, ACTIVITY,
       FakeResponse::json(200, activity_with(R"(,"data":{"buyer":[{"stock":"A","val":12.5,"valStr":"","lot":1,)"
                                             R"("lotStr":"","avg":1,"avgStr":""}],"seller":[]})")),
       false, UNDECODABLE},
      {"get_broker_activity", ACTIVITY_ARGS, ACTIVITY,
       FakeResponse::json(200, activity_with(R"(,"data":{"buyer":[],"seller":null})")), false, UNDECODABLE},
  };
  expect_answers(cases);
}

// ---- untyped: foreign activity, flows, the foreign ranking ----

constexpr const char* FLOW = "/kp-broker-summary/v1/flow";
constexpr const char* FLOW_ARGS = R"({"stockCode":"BBCA","filter":"R","dateFrom":"1","dateTo":"2"})";

// These answers have no record to be checked against, so a single JSON value of whatever kind
// passes, a bare number or null included. An empty answer, a second value after the first and a
// failing HTTP status are refused.
TEST_F(BrokersTest, UntypedAnswersAreWrittenAgainWithTheirMembersSorted) {
  // The first row, traced: B comes before a because capitals sort first by byte; of the two a
  // members the last wins; the escaped é is written as the letter itself, while the newline stays
  // escaped. Of the numbers, 1.50 becomes 1.5, 7.0 and 7 keep their forms, 1e2 becomes 100.0 and
  // -0 becomes 0. In the second row the blanks around the number are allowed and lost.
  const AnswerCase cases[] = {
      {"get_broker_flow", FLOW_ARGS, FLOW,
       FakeResponse::json(200, R"({"data":{"b":1,"a":[1.50,7.0,7,1e2,-0]},"brokers":["YP"],"B":null,"a":"x","a":"\u00e9\n"})"),
       true, R"({"B":null,"a":"é\n","brokers":["YP"],"data":{"a":[1.5,7.0,7,100.0,0],"b":1}})"},
      {"get_foreign_activity", R"({"stockCode":"ALL","dateFrom":"1","dateTo":"2","trxType":"R"})",
       "/kp-broker-summary/v1/foreign/ALL/1/2/R", FakeResponse::json(200, " 1.50 "), true, "1.5"},
      {"get_foreign_top_transaction",
       R"({"orderType":"B","dateFrom":"1","dateTo":"2","page":1,"size":20,"trxType":"R"})",
       "/kp-broker-summary/v1/foreign/B/1/2/1/20", FakeResponse::json(200, "null"), true, "null"},
      // A failure told inside a 200 answer is still the answer.
      {"get_broker_flow", FLOW_ARGS, FLOW, FakeResponse::json(200, R"({"status":500,"error":true})"), true,
       R"({"error":true,"status":500})"},
      {"get_broker_flow", FLOW_ARGS, FLOW, FakeResponse::json(200, ""), false, UNDECODABLE},
      {"get_broker_flow", FLOW_ARGS, FLOW, FakeResponse::json(200, "[1] [2]"), false, UNDECODABLE},
      {"get_broker_flow", FLOW_ARGS, FLOW, FakeResponse::text(404, "no flow"), false,
       R"({"body":"no flow","message":"Not found","status":"404"})"},
  };
  expect_answers(cases);
}

// ---- ideas, picks, promotions ----

constexpr const char* NEWS = "/kp-ideas/v1/news/0/20";
constexpr const char* PICKS = "/kp-cms-api/v1/stock-pick/list";
constexpr const char* PROMO = "/kp-cms-api/v1/info-promo/get-all";

// title, views and quote are raw JSON, so a text must be passed with its own quotes and views can
// be 12.5. tail goes behind the last member and must start with a comma.
std::string idea(const std::string& title = R"("a \"b\"\nc")", const std::string& views = "3",
                 const std::string& quote = R"([{"quoteCode":"BBCA"}])", const std::string& tail = "") {
  // The members come in exactly the reverse of the order in IDEA_WRITTEN, from views down to
  // actions, and so do those of the action and the media entry. A writer that kept the received
  // order would fail. x is unknown and must be dropped.
  return R"({"views":)" + views + R"(,"type":"t","totalLike":2,"title":)" + title +
         R"(,"summary":"s","subtitle":" ","status":"st","sliders":[{"imageURL":"i.png"}],"quote":)" + quote +
         R"(,"mediaContent":[{"mediaUrl":"a.mp3","mediaImage":"m.png","mediaCaption":"c"}],"like":true,)"
         R"("lastUpdateTimeStamp":17,"lastUpdateLabel":"1h","imgContainerWidthRatio":16,"imgContainerHeightRatio":9,)"
         R"("id":-4,"hasDetail":false,"category":"c","actions":[{"actionUrl":"u","actionHandler":"buy","action":"Buy",)"
         R"("x":1}])" +
         tail + "}";
}
// The subtitle of one blank is kept as it is, neither trimmed nor made null, and the quotes and
// the newline in title are escaped again on writing.
constexpr const char* IDEA_WRITTEN =
    R"({"actions":[{"action":"Buy","actionHandler":"buy","actionUrl":"u"}],"category":"c","hasDetail":false,"id":-4,)"
    R"("imgContainerHeightRatio":9,"imgContainerWidthRatio":16,"lastUpdateLabel":"1h","lastUpdateTimeStamp":17,)"
    R"("like":true,"mediaContent":[{"mediaCaption":"c","mediaImage":"m.png","mediaUrl":"a.mp3"}],)"
    R"("quote":[{"quoteCode":"BBCA"}],"sliders":[{"imageURL":"i.png"}],"status":"st","subtitle":" ","summary":"s",)"
    R"("title":"a \"b\"\nc","totalLike":2,"type":"t","views":3})";

// priority is raw JSON, so a case can send 1.5. An empty tail gives the record without read, the
// last of its fourteen fields.
std::string promo(const std::string& priority = "-3", const std::string& tail = R"(,"read":false)") {
  return R"({"id":"1","title":"T","bannerUrlPath":"b.png","startDate":"s","endDate":"e","content":"c",)"
         R"("action":"a","type":"t","priority":)" +
         priority + R"(,"updateDate":"u","createDate":"c","assetClass":"x","detail":"<p>d</p>")" + tail + "}";
}

TEST_F(BrokersTest, IdeasPicksAndPromotionsAreReadStrictly) {
  // error is true and totalData is 99 for a single idea, yet the call must succeed: neither is
  // acted on.
  const std::string ideas = R"({"totalData":99,"message":"","error":true,"data":[)" + idea() + "]}";
  // The table takes the pointer from c_str(), so this string must outlive the loop below and not
  // change before it ends.
  const std::string ideas_page = std::string(R"({"error":true,"message":"","totalData":99,"data":[)") + IDEA_WRITTEN + "]}";
  // Three forms of a pick: an empty object, which gives twelve nulls; an object with two known
  // members and an unknown one; and an array in the written order, whose last null is description.
  const std::string picks =
      R"({"status":-2,"message":"m","length":9,"data":[{},{"stopLoss":"1","code":"BBCA","zz":1},)"
      R"(["r","t","1","s","-2","buy","d","n","c","TLKM","i",null]]})";
  // A pick may lack its fields, but a value that is present must have the right type, so the
  // number 1 for stopLoss is refused. The array form is less lenient: eleven values are refused
  // although an object may leave out all twelve. In the row with its own tail, sliders occurs
  // twice, the second time with imageUrl in place of imageURL. views 12.5, priority 1.5 and status
  // 200.0 are no whole numbers, and quote may be [] but not null.
  const AnswerCase cases[] = {
      // The server's error flag and counts pass through; keys in declaration order; texts escaped.
      {"ideas_news", R"({"page":0})", NEWS, FakeResponse::json(200, ideas), true,
       ideas_page.c_str()},
      {"ideas_news", R"({"page":0})", NEWS,
       FakeResponse::json(200, R"({"error":false,"message":"","totalData":0,"data":[)" +
                                   idea(R"("t")", "3", "[]") + "]}"),
       true, nullptr},
      {"ideas_news", R"({"page":0})", NEWS,
       FakeResponse::json(200, R"({"error":false,"message":"","totalData":0,"data":[)" + idea(R"("t")", "12.5") + "]}"),
       false, UNDECODABLE},
      {"ideas_news", R"({"page":0})", NEWS,
       FakeResponse::json(200, R"({"error":false,"message":"","totalData":0,"data":[)" +
                                   idea(R"("t")", "3", "null") + "]}"),
       false, UNDECODABLE},
      {"ideas_news", R"({"page":0})", NEWS,
       FakeResponse::json(200, R"({"error":false,"message":"","totalData":0,"data":[)" +
                                   idea(R"("t")", "3", R"([{"quoteCode":"A"}])", R"(,"sliders":[{"imageUrl":"x"}])") +
                                   "]}"),
       false, UNDECODABLE},
      {"ideas_news", R"({"page":0})", NEWS,
       FakeResponse::json(200, R"({"error":false,"message":null,"totalData":0,"data":[]})"), false, UNDECODABLE},
      // Picks: every field an optional text; a pick as an array of its twelve values.
      {"ideas_stock_picks", "{}", PICKS, FakeResponse::json(200, picks), true,
       R"({"status":-2,"message":"m","length":9,"data":[{"range":null,"target":null,"targetPct":null,"stopLoss":null,)"
       R"("stopLossPct":null,"type":null,"targetDate":null,"note":null,"cta":null,"code":null,"descImageUrl":null,)"
       R"("description":null},{"range":null,"target":null,"targetPct":null,"stopLoss":"1","stopLossPct":null,)"
       R"("type":null,"targetDate":null,"note":null,"cta":null,"code":"BBCA","descImageUrl":null,"description":null},)"
       R"({"range":"r","target":"t","targetPct":"1","stopLoss":"s","stopLossPct":"-2","type":"buy","targetDate":"d",)"
       R"("note":"n","cta":"c","code":"TLKM","descImageUrl":"i","description":null}]})"},
      {"ideas_stock_picks", "{}", PICKS,
       FakeResponse::json(200, R"({"status":0,"message":"","length":0,"data":[{"stopLoss":1}]})"), false, UNDECODABLE},
      {"ideas_stock_picks", "{}", PICKS,
       FakeResponse::json(200, R"({"status":0,"message":"","length":0,"data":[["1","2","3","4","5","6","7","8","9","10","11"]]})"),
       false, UNDECODABLE},
      {"ideas_stock_picks", "{}", PICKS,
       FakeResponse::json(200, R"({"status":0,"message":"","length":0,"data":["pick"]})"), false, UNDECODABLE},
      {"ideas_stock_picks", "{}", PICKS, FakeResponse::json(200, R"({"status":200.0,"message":"","length":0,"data":[]})"),
       false, UNDECODABLE},
      // Promotions: all fourteen fields required, none null.
      {"info_promo", R"({"username":"u"})", PROMO,
       FakeResponse::json(200, R"({"status":200,"message":"","length":5,"data":[)" + promo() + "]}"), true,
       R"({"status":200,"message":"","length":5,"data":[{"id":"1","title":"T","bannerUrlPath":"b.png",)"
       R"("startDate":"s","endDate":"e","content":"c","action":"a","type":"t","priority":-3,"updateDate":"u",)"
       R"("createDate":"c","assetClass":"x","detail":"<p>d</p>","read":false}]})"},
      {"info_promo", R"({"username":"u"})", PROMO,
       FakeResponse::json(200, R"({"status":200,"message":"","length":1,"data":[)" + promo("1", "") + "]}"), false,
       UNDECODABLE},
      {"info_promo", R"({"username":"u"})", PROMO,
       FakeResponse::json(200, R"({"status":200,"message":"","length":1,"data":[)" + promo("1", R"(,"read":"true")") +
                                   "]}"),
       false, UNDECODABLE},
      {"info_promo", R"({"username":"u"})", PROMO,
       FakeResponse::json(200, R"({"status":200,"message":"","length":1,"data":[)" + promo("1.5") + "]}"), false,
       UNDECODABLE},
  };
  // The rows share three paths with different answers, so each answer has to be registered right
  // before its own call.
  for (const AnswerCase& c : cases) {
    gateway.on(c.method, c.path, c.answer);
    auto answer = call(c.command, c.args);
    // The EXPECT forms let the loop go on after a failure, so one run reports all the wrong rows;
    // the command and the answer's body tell which row it was.
    EXPECT_EQ(answer.ok, c.ok) << c.command << " " << c.answer.body;
    // A null page means that the outcome alone is checked, as for the idea with an empty quote
    // list. The guard is needed because comparing a std::string with a null pointer is undefined.
    if (c.page) {
      EXPECT_EQ(answer.json, c.page) << c.command << " " << c.answer.body;
    }
  }
}

}  // namespace
}  // namespace kovraplus::brokers::testing
