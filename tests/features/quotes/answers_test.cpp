// What the page receives from the quotes commands, one case per answer family: the latest-price and
// order-book records, the order book's fallback to the older service, the pass-through IEP/IEV, the
// live-trade snapshot, mini prices, the trade book by time and its chart, and the plain texts.
#include <string>

#include "features/quotes/commands.h"
#include "support/feature_test.h"

namespace kovraplus::quotes::testing {
namespace {

using kovraplus::test::AnswerCase;
using kovraplus::test::FakeResponse;
using QuotesTest = kovraplus::test::FeatureTest<&commands>;

// The page gets this one text whenever a reply with status 200 cannot be read as its record,
// whatever the reason: bad JSON, a wrong type, a missing member or a duplicate. Replies with an
// error status carry their own body and status instead.
constexpr const char* UNDECODABLE = R"({"body":"error decoding response body","message":"Struct Deserialization error"})";
constexpr const char* LATEST = "/kp-equity-mi/v2/marketinfo/latestprice/BBCA";
// Serves as the arguments of each command here that takes only a stock code.
constexpr const char* CODE = R"({"stockCode":"BBCA"})";
constexpr const char* BOOK_V4 = "/kp-equity-mi/v4/marketinfo/orderbook/BBCA";
// The older service has one path for the top of the book and another for all of it, while the
// newer one has a single path and tells the two apart by its query.
constexpr const char* BOOK_V3 = "/kp-equity-mi/v3/marketinfo/orderbook/BBCA";
constexpr const char* BOOK_V3_ALL = "/kp-equity-mi/v3/marketinfo/orderbook-all/BBCA";

// An order-book summary as the service sends it: members out of order, integers for reals, an
// extra member, levels whose members arrive z before a; `tail` replaces the optional members.
std::string summary(const std::string& tail = R"("arb":null,"buyIndicativeOB":[],"sellIndicativeOB":[{"queue":3,"lot":2,"price":9000}])") {
  return R"({"secCode":"BBCA","boardCode":"RG","bestBidQuantity":120,"bestBidPrice":9850,"totalBidQuantity":5000,)"
         R"("bestOfferQuantity":80,"bestOfferPrice":9875.5,"totalOfferQuantity":4000,"last":9850,"high":9900,)"
         R"("low":9800,"close":9800,"open":9825,"change":50,"buyOrderBook":[{"quantity":120,"price":9850}],)"
         R"("sellOrderBook":null,"changePct":0.51,"tradeValue":1e9,"tradeFreq":1500,"avgPrice":9851.25,)"
         R"("tradeVolumeLot":100000,"iep":0,"iev":0,"time":"100000","marketcap":1,)" +
         tail + "}";
}

// The default summary as the page must see it, in the record's own order. Real members gain a
// fraction, so 9850 becomes 9850.0 and 1e9 becomes 1000000000.0, while quantities and the prices
// inside levels stay integers. "ara" was not sent and appears as null; "time" and "marketcap" are
// not part of the record and vanish.
constexpr const char* SUMMARY_PAGE =
    R"({"boardCode":"RG","secCode":"BBCA","bestBidQuantity":120,"bestBidPrice":9850.0,"totalBidQuantity":5000,)"
    R"("bestOfferQuantity":80,"bestOfferPrice":9875.5,"totalOfferQuantity":4000,"last":9850.0,"high":9900.0,)"
    R"("low":9800.0,"close":9800.0,"open":9825.0,"change":50.0,"buyOrderBook":[{"price":9850,"quantity":120}],)"
    R"("sellOrderBook":null,"changePct":0.51,"tradeValue":1000000000.0,"tradeFreq":1500.0,"avgPrice":9851.25,)"
    R"("tradeVolumeLot":100000.0,"iep":0,"iev":0.0,"arb":null,"ara":null,"buyIndicativeOB":[],)"
    R"("sellIndicativeOB":[{"price":9000,"lot":2,"queue":3}]})";

// Sent with "prev" first, and written by the page form with "prev" last and each number as a real
// except 0.51, which already is one.
constexpr const char* PRICE = R"({"prev":9800,"secCode":"BBCA","boardCode":"RG","last":9850,"change":50,"changePct":0.51})";
constexpr const char* PRICE_PAGE =
    R"({"boardCode":"RG","secCode":"BBCA","last":9850.0,"change":50.0,"changePct":0.51,"prev":9800.0})";

// The service's side of the envelope, with its members out of order and one that the record does
// not know. The elements go in as raw JSON, so a case can also pass null or an object where a list
// belongs.
std::string envelope(const std::string& elements) {
  return R"({"curMsgInfo":)" + elements + R"(,"sendingTime":1700000000,"remarks":"ok","status":200,"extra":1})";
}
// The page's side: "extra" is gone, the order is fixed and 1700000000 is written as 1700000000.0,
// because the sending time is a real while the status is an integer.
std::string page_envelope(const std::string& elements) {
  return R"({"status":200,"remarks":"ok","sendingTime":1700000000.0,"curMsgInfo":)" + elements + "}";
}

TEST_F(QuotesTest, LatestPricesAreDecodedStrictlyAndWrittenInTheirOrder) {
  // One element with its five members in another order than either record writes them.
  const std::string element = std::string(R"({"latestPrice":)") + PRICE + R"(,"inSummary":{"z":1,"a":[1.50,"x"]},)" +
                              R"("dataType":"LP","obSummary":)" + summary() + R"(,"tradeSummary":{"b":true,"a":null}})";
  // For a latest price the trade summary comes first and the price last. The order-book command
  // writes the same five members in another order, so the two expected texts cannot be shared.
  const std::string page = page_envelope(std::string(R"([{"tradeSummary":{"a":null,"b":true},"obSummary":)") +
                                         SUMMARY_PAGE + R"(,"inSummary":{"a":[1.5,"x"],"z":1},"dataType":"LP","latestPrice":)" +
                                         PRICE_PAGE + "}]");
  // The array form of each record, of exactly its length.
  const std::string arrays = envelope(std::string(R"([[null,null,null,"LP",["RG","BBCA",1,2,3,4]]])"));
  const std::string arrays_page =
      page_envelope(R"([{"tradeSummary":null,"obSummary":null,"inSummary":null,"dataType":"LP","latestPrice":)"
                    R"({"boardCode":"RG","secCode":"BBCA","last":1.0,"change":2.0,"changePct":3.0,"prev":4.0}}])");
  // A missing list and a null one both reach the page as null, while an empty list stays empty.
  // The trade summary may be null but not missing, and the data type may be neither. The status
  // must be an integer, so 1.5 and "200" fail, and a status of -1 inside the body is plain data
  // that does not make the answer an error.
  const AnswerCase cases[] = {
      {"get_marketinfo_latestprice", CODE, LATEST, FakeResponse::json(200, envelope("[" + element + "]")), true, page.c_str()},
      {"get_marketinfo_latestprice", CODE, LATEST, FakeResponse::json(200, envelope("null")), true,
       R"({"status":200,"remarks":"ok","sendingTime":1700000000.0,"curMsgInfo":null})"},
      {"get_marketinfo_latestprice", CODE, LATEST,
       FakeResponse::json(200, R"({"status":-1,"remarks":"","sendingTime":0.5})"), true,
       R"({"status":-1,"remarks":"","sendingTime":0.5,"curMsgInfo":null})"},
      {"get_marketinfo_latestprice", CODE, LATEST, FakeResponse::json(200, envelope("[]")), true,
       R"({"status":200,"remarks":"ok","sendingTime":1700000000.0,"curMsgInfo":[]})"},
      {"get_marketinfo_latestprice", CODE, LATEST, FakeResponse::json(200, arrays), true, arrays_page.c_str()},
      {"get_marketinfo_latestprice", CODE, LATEST,
       FakeResponse::json(200, envelope(R"([[null,null,null,"LP",["RG","BBCA",1,2,3,4,5]]])")), false, UNDECODABLE},
      {"get_marketinfo_latestprice", CODE, LATEST,
       FakeResponse::json(200, envelope(R"([[null,null,null,"LP",["RG","BBCA",1,2,3]]])")), false, UNDECODABLE},
      // A null latest price and summary are absent; an element without its trade summary fails here.
      {"get_marketinfo_latestprice", CODE, LATEST,
       FakeResponse::json(200, envelope(R"([{"tradeSummary":null,"dataType":"LP","latestPrice":null,"obSummary":null}])")),
       true,
       R"({"status":200,"remarks":"ok","sendingTime":1700000000.0,"curMsgInfo":[{"tradeSummary":null,"obSummary":null,"inSummary":null,"dataType":"LP","latestPrice":null}]})"},
      {"get_marketinfo_latestprice", CODE, LATEST, FakeResponse::json(200, envelope(R"([{"dataType":"LP"}])")), false,
       UNDECODABLE},
      {"get_marketinfo_latestprice", CODE, LATEST,
       FakeResponse::json(200, R"({"status":1.5,"remarks":"","sendingTime":0})"), false, UNDECODABLE},
      {"get_marketinfo_latestprice", CODE, LATEST,
       FakeResponse::json(200, R"({"status":"200","remarks":"","sendingTime":0})"), false, UNDECODABLE},
      {"get_marketinfo_latestprice", CODE, LATEST,
       FakeResponse::json(200, R"({"status":200,"remarks":null,"sendingTime":0})"), false, UNDECODABLE},
      {"get_marketinfo_latestprice", CODE, LATEST,
       FakeResponse::json(200, envelope(R"([{"tradeSummary":1,"dataType":"LP","latestPrice":{"boardCode":"RG","secCode":"B","last":1,"change":1,"changePct":1}}])")),
       false, UNDECODABLE},
      {"get_marketinfo_latestprice", CODE, LATEST,
       FakeResponse::json(200, envelope(R"([{"tradeSummary":1,"dataType":null}])")), false, UNDECODABLE},
      {"get_marketinfo_latestprice", CODE, LATEST,
       FakeResponse::json(200, envelope(R"({"dataType":"LP"})")), false, UNDECODABLE},
      {"get_marketinfo_latestprice", CODE, LATEST,
       FakeResponse::json(200, R"({"status":200,"status":200,"remarks":"","sendingTime":0})"), false, UNDECODABLE},
      // Summaries that do not read: an integer member given a fraction, one past the 64-bit range,
      // a required level side missing, an indicative book that is no list, a level without queue.
      {"get_marketinfo_latestprice", CODE, LATEST,
       FakeResponse::json(200, envelope(R"([{"tradeSummary":1,"dataType":"LP","obSummary":)" +
                                        summary(R"("bestBidQuantity":1.2e3)") + "}]")),
       false, UNDECODABLE},
      {"get_marketinfo_latestprice", CODE, LATEST,
       FakeResponse::json(200, envelope(R"([{"tradeSummary":1,"dataType":"LP","obSummary":)" +
                                        summary(R"("arb":1,"iep":9223372036854775808)") + "}]")),
       false, UNDECODABLE},
      {"get_marketinfo_latestprice", CODE, LATEST,
       FakeResponse::json(200, envelope(R"([{"tradeSummary":1,"dataType":"LP","obSummary":)" +
                                        summary(R"("buyIndicativeOB":{})") + "}]")),
       false, UNDECODABLE},
      {"get_marketinfo_latestprice", CODE, LATEST,
       FakeResponse::json(200, envelope(R"([{"tradeSummary":1,"dataType":"LP","obSummary":)" +
                                        summary(R"("sellIndicativeOB":[{"price":1,"lot":2}])") + "}]")),
       false, UNDECODABLE},
      {"get_marketinfo_latestprice_list", R"({"stockList":[]})", "/kp-equity-mi/v2/marketinfo/latestprice/list",
       FakeResponse::json(200, envelope("[]")), true,
       R"({"status":200,"remarks":"ok","sendingTime":1700000000.0,"curMsgInfo":[]})", "POST"},
  };
  expect_answers(cases);
}

TEST_F(QuotesTest, OrderBookElementsTakeTheirOwnOrderAndAnOptionalTradeSummary) {
  // No trade summary is sent at all. The latest-price command refuses such an element, whereas
  // here it reaches the page as null.
  const std::string element = std::string(R"({"latestPrice":)") + PRICE + R"(,"inSummary":null,"dataType":"OB","obSummary":)" +
                              summary(R"("ara":1200,"buyIndicativeOB":null)") + "}";
  // A copy of the expected summary, since only its last members differ for this element.
  std::string summary_page = SUMMARY_PAGE;
  // The text to replace must match SUMMARY_PAGE exactly: if it is not found, replace throws
  // std::out_of_range. The element sent "ara" as 1200, which becomes 1200.0, a null buy side, and
  // no sell side, which becomes null too. "arb" stands before the replaced part and is already
  // null there.
  summary_page.replace(summary_page.find(R"("ara":null,"buyIndicativeOB":[],"sellIndicativeOB":[{"price":9000,"lot":2,"queue":3}])"),
                       std::string_view(R"("ara":null,"buyIndicativeOB":[],"sellIndicativeOB":[{"price":9000,"lot":2,"queue":3}])").size(),
                       R"("ara":1200.0,"buyIndicativeOB":null,"sellIndicativeOB":null)");
  // The order of an order-book element: type, price, trade summary, order-book summary,
  // "inSummary".
  const std::string page = page_envelope(std::string(R"([{"dataType":"OB","latestPrice":)") + PRICE_PAGE +
                                         R"(,"tradeSummary":null,"obSummary":)" + summary_page + R"(,"inSummary":null}])");
  // The 404 in the second case is a member of a body sent with HTTP status 200, so it is handed on
  // as data. The fallback to the older service depends on the HTTP status alone, as the next test
  // shows. The last case lacks the remarks and the sending time, which are both required.
  const AnswerCase cases[] = {
      {"get_order_book", R"({"stockCode":"BBCA","all":false})", BOOK_V4, FakeResponse::json(200, envelope("[" + element + "]")),
       true, page.c_str()},
      {"get_order_book", R"({"stockCode":"BBCA","all":false})", BOOK_V4,
       FakeResponse::json(200, R"({"status":404,"remarks":"none","sendingTime":1})"), true,
       R"({"status":404,"remarks":"none","sendingTime":1.0,"curMsgInfo":null})"},
      {"get_order_book", R"({"stockCode":"BBCA","all":false})", BOOK_V4, FakeResponse::json(200, R"({"status":0})"), false,
       UNDECODABLE},
  };
  expect_answers(cases);
}

TEST_F(QuotesTest, OrderBookAsksTheOlderServiceOnlyWhenTheNewerHasNoBook) {
  const std::string from_v3 = R"({"status":3,"remarks":"v3","sendingTime":0})";
  // One run of the command: "first" is the HTTP status of the newer service, and "page" is the
  // exact answer expected from whichever service was asked last.
  struct Case {
    bool all;
    unsigned first;
    const char* fallback_path;  // nullptr: no second request
    unsigned fallback_status;
    const char* page;
    bool ok;
  };
  // Only 404 and 503 lead to a second request; 400, 403 and 500 are reported at once. When the
  // older service fails as well, the page gets its error and not the first one, which is why those
  // rows expect "gone" as the body and not "first".
  const Case cases[] = {
      {false, 404, BOOK_V3, 200, R"({"status":3,"remarks":"v3","sendingTime":0.0,"curMsgInfo":null})", true},
      {true, 503, BOOK_V3_ALL, 200, R"({"status":3,"remarks":"v3","sendingTime":0.0,"curMsgInfo":null})", true},
      {false, 404, BOOK_V3, 404, R"({"body":"gone","message":"Not found","status":"404"})", false},
      {true, 404, BOOK_V3_ALL, 500, R"({"body":"gone","message":"Internal server error","status":"500"})", false},
      {false, 500, nullptr, 0, R"({"body":"first","message":"Internal server error","status":"500"})", false},
      {false, 400, nullptr, 0, R"({"body":"first","message":"There was a problem with your request","status":"400"})", false},
      {true, 403, nullptr, 0, R"({"body":"first","message":"This endpoint requires a token","status":"403"})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + (c.all ? " all" : " top"));
    // Each pass sets the replies anew, so a row does not depend on the statuses of the row before.
    gateway.on("GET", BOOK_V4, FakeResponse::text(c.first, "first"));
    // Both older paths get a reply in every pass, so asking the wrong one shows up as a wrong
    // target below. In rows without a fallback the status set here is 0, which is never sent
    // because no second request is made.
    gateway.on("GET", BOOK_V3, FakeResponse::json(c.fallback_status == 200 ? 200 : c.fallback_status,
                                                  c.fallback_status == 200 ? from_v3 : "gone"));
    gateway.on("GET", BOOK_V3_ALL, FakeResponse::json(c.fallback_status == 200 ? 200 : c.fallback_status,
                                                      c.fallback_status == 200 ? from_v3 : "gone"));
    // The gateway keeps the requests of earlier passes, so this pass is found by its offset. After
    // the first row, which makes two requests, the second row looks at indexes 2 and 3.
    const std::size_t before = gateway.requests().size();
    auto reply = call("get_order_book", std::string(R"({"stockCode":"BBCA","all":)") + (c.all ? "true" : "false") + "}");
    EXPECT_EQ(reply.ok, c.ok);
    EXPECT_EQ(reply.json, c.page);
    const auto seen = gateway.requests();
    // Stops the test on a wrong count, because the checks below index into the list.
    ASSERT_EQ(seen.size(), before + (c.fallback_path ? 2 : 1));
    // The depth is limited to 10 only when the page did not ask for the whole book.
    EXPECT_EQ(seen[before].target, std::string(BOOK_V4) + (c.all ? "" : "?deep=10"));
    if (c.fallback_path) {
      EXPECT_EQ(seen[before + 1].target, c.fallback_path);  // no "deep" on the older service
    }
  }
}

TEST_F(QuotesTest, PassThroughAndLiveTradeAnswersSortTheirUntypedMembers) {
  constexpr const char* LIVE = "/kp-equity-mi/v3/marketinfo/livetrade";
  // The IEP/IEV answer has no record of its own: any JSON passes, with its members sorted and 2.50
  // written as 2.5, and only broken JSON fails. The live trade has one, so the unknown "x" is
  // dropped, and a missing trade list becomes null. Its remarks may be null but not missing, and a
  // status of 1.0 or "1" is refused. The 502 shows that a failing HTTP status is reported with the
  // body as it came.
  const AnswerCase cases[] = {
      {"get_eip_eiv", CODE, "/kp-equity-mi/v3/marketinfo/iepiev/BBCA", FakeResponse::json(200, R"({"b":1,"a":2.50})"), true,
       R"({"a":2.5,"b":1})"},
      {"get_eip_eiv", CODE, "/kp-equity-mi/v3/marketinfo/iepiev/BBCA", FakeResponse::json(200, "[1,"), false, UNDECODABLE},
      {"get_live_trade", "{}", LIVE,
       FakeResponse::json(200,
                          R"({"latestTradeDetail":[{"secCode":"BBCA","price":9850,"action":"BUY"}],"msg":"ok","x":1,"remarks":{"b":2,"a":1},"status":1})"),
       true,
       R"({"status":1,"remarks":{"a":1,"b":2},"msg":"ok","latestTradeDetail":[{"action":"BUY","price":9850,"secCode":"BBCA"}]})"},
      {"get_live_trade", "{}", LIVE, FakeResponse::json(200, R"({"status":1,"remarks":null,"msg":""})"), true,
       R"({"status":1,"remarks":null,"msg":"","latestTradeDetail":null})"},
      {"get_live_trade", "{}", LIVE, FakeResponse::json(200, R"({"status":1,"msg":""})"), false, UNDECODABLE},
      {"get_live_trade", "{}", LIVE, FakeResponse::json(200, R"({"status":1,"remarks":null})"), false, UNDECODABLE},
      {"get_live_trade", "{}", LIVE, FakeResponse::json(200, R"({"status":1.0,"remarks":null,"msg":""})"), false,
       UNDECODABLE},
      {"get_live_trade", "{}", LIVE, FakeResponse::json(200, R"({"status":"1","remarks":null,"msg":""})"), false,
       UNDECODABLE},
      {"get_live_trade", "{}", LIVE, FakeResponse::text(502, "bad gateway"), false,
       R"({"body":"bad gateway","message":"Something went wrong handling this request","status":"502"})"},
  };
  expect_answers(cases);
}

TEST_F(QuotesTest, MiniPricesAndTheChartTakeDefaultsForMissingMembersButRefuseNull) {
  constexpr const char* MINI = "/kp-stock-util/v2/kovramiminipricemulti";
  constexpr const char* MINI_ARGS = R"({"stockCodes":"bbca"})";
  // The chart and the trade book by time share this path but are read into different records, so
  // the same reply may suit one command and fail the other.
  constexpr const char* CHART = "/kp-equity-mi/v4/marketinfo/tradebook/BBCA";
  // A missing member takes its type's empty value: an empty text, 0, 0.0 or an empty list. So {}
  // is a complete reply, and an empty element of "data" is written out in full. A member that is
  // present must have the right type: null, "1234" for a number, 5 for a text and 12.0 for a lot
  // are all refused, and so is a repeated member. In the chart the array ["09:01",5] fills the
  // time and the buy lot and leaves the other three lots at 0.
  const AnswerCase cases[] = {
      {"get_mini_price_multi", MINI_ARGS, MINI, FakeResponse::json(200, "{}"), true,
       R"({"msgtype":"","lastupdate":"","requeststock":"","data":[]})", "POST"},
      {"get_mini_price_multi", MINI_ARGS, MINI,
       FakeResponse::json(200, R"({"data":[{"stnl":1234,"stock":"BBCA","price2":1,"node":[{"chl":"5,1","time":"090000"},{"time":"090100"}]},{}],"lastupdate":"t"})"),
       true,
       R"({"msgtype":"","lastupdate":"t","requeststock":"","data":[{"stock":"BBCA","stnl":1234.0,"pohl":"","timeupdate":"","node":[{"time":"090000","chl":"5,1"},{"time":"090100","chl":""}]},{"stock":"","stnl":0.0,"pohl":"","timeupdate":"","node":[]}]})",
       "POST"},
      // The array form may be shorter, never longer.
      {"get_mini_price_multi", MINI_ARGS, MINI, FakeResponse::json(200, R"(["m","l"])"), true,
       R"({"msgtype":"m","lastupdate":"l","requeststock":"","data":[]})", "POST"},
      {"get_mini_price_multi", MINI_ARGS, MINI, FakeResponse::json(200, R"(["m","l","r",[],5])"), false, UNDECODABLE,
       "POST"},
      {"get_mini_price_multi", MINI_ARGS, MINI, FakeResponse::json(200, R"({"data":[{"stnl":"1234"}]})"), false,
       UNDECODABLE, "POST"},
      {"get_mini_price_multi", MINI_ARGS, MINI, FakeResponse::json(200, R"({"data":[{"node":[{"chl":null}]}]})"), false,
       UNDECODABLE, "POST"},
      {"get_mini_price_multi", MINI_ARGS, MINI, FakeResponse::json(200, R"({"data":[{"node":[{"chl":5}]}]})"), false,
       UNDECODABLE, "POST"},
      {"get_mini_price_multi", MINI_ARGS, MINI, FakeResponse::json(200, R"({"data":null})"), false, UNDECODABLE, "POST"},
      {"get_mini_price_multi", MINI_ARGS, MINI, FakeResponse::json(200, R"({"data":[{"stock":"A","stock":"B"}]})"), false,
       UNDECODABLE, "POST"},
      {"get_trade_book_type_chart", CODE, CHART, FakeResponse::json(200, "{}"), true,
       R"({"meta":{"stockCode":"","interval":""},"histories":[]})"},
      {"get_trade_book_type_chart", CODE, CHART,
       FakeResponse::json(200, R"({"histories":[{"time":"09:00","x":1},["09:01",5]],"meta":{"interval":"1"}})"), true,
       R"({"meta":{"stockCode":"","interval":"1"},"histories":[{"time":"09:00","buyLot":0,"sellLot":0,"preLot":0,"postLot":0},{"time":"09:01","buyLot":5,"sellLot":0,"preLot":0,"postLot":0}]})"},
      {"get_trade_book_type_chart", CODE, CHART, FakeResponse::json(200, R"({"histories":[{"buyLot":null}]})"), false,
       UNDECODABLE},
      {"get_trade_book_type_chart", CODE, CHART, FakeResponse::json(200, R"({"histories":[{"buyLot":12.0}]})"), false,
       UNDECODABLE},
      {"get_trade_book_type_chart", CODE, CHART, FakeResponse::json(200, R"({"meta":{"interval":1}})"), false, UNDECODABLE},
  };
  expect_answers(cases);
}

TEST_F(QuotesTest, TradeBookByTimeRequiresEveryMember) {
  constexpr const char* PATH = "/kp-equity-mi/v4/marketinfo/tradebook/BBCA";
  // Members out of order and an unknown "x", which the record must put in order and drop.
  const std::string meta = R"("meta":{"interval":"1","tradeDate":"2026-12-16","stockCode":"BBCA","x":1})";
  // The whole-number percentage 60 must come out as 60.0, while the lots and frequencies stay
  // integers.
  const std::string summary_text =
      R"("summary":{"totalBuyLot":10,"totalSellLot":5,"avgBuyPercentage":60,"avgSellPercentage":40.5,"totalPreLot":1,"totalPreFreq":2,"totalPostLot":3,"totalPostFreq":4})";
  // Builds one history row. The lot is inserted as raw JSON, so a case can pass 12.0. The last
  // member brings its own comma, so an empty text leaves "postFreq" out and the row is still valid
  // JSON.
  auto row = [](const std::string& lot, const std::string& freq) {
    return R"({"time":"09:00","buyLot":)" + lot +
           R"(,"sellLot":1,"buyPercentage":50,"sellPercentage":50,"preLot":0,"preFreq":0,"postLot":0)" + freq + "}";
  };
  // The one complete reply; the failing cases each depart from it in one place.
  const std::string ok = "{" + meta + "," + summary_text + R"(,"histories":[)" + row("2", R"(,"postFreq":7)") + "]}";
  // Nothing takes a default here, unlike in the chart. The reply is refused without its summary,
  // with a row that lacks "postFreq", with a lot of 12.0, and with a row in array form that has
  // eight values for nine members.
  const AnswerCase cases[] = {
      {"get_trade_book_type_time", CODE, PATH, FakeResponse::json(200, ok), true,
       R"({"meta":{"stockCode":"BBCA","tradeDate":"2026-12-16","interval":"1"},"summary":{"totalBuyLot":10,"totalSellLot":5,"avgBuyPercentage":60.0,"avgSellPercentage":40.5,"totalPreLot":1,"totalPreFreq":2,"totalPostLot":3,"totalPostFreq":4},"histories":[{"time":"09:00","buyLot":2,"sellLot":1,"buyPercentage":50.0,"sellPercentage":50.0,"preLot":0,"preFreq":0,"postLot":0,"postFreq":7}]})"},
      {"get_trade_book_type_time", CODE, PATH, FakeResponse::json(200, "{" + meta + R"(,"histories":[]})"), false,
       UNDECODABLE},
      {"get_trade_book_type_time", CODE, PATH,
       FakeResponse::json(200, "{" + meta + "," + summary_text + R"(,"histories":[)" + row("2", "") + "]}"), false,
       UNDECODABLE},
      {"get_trade_book_type_time", CODE, PATH,
       FakeResponse::json(200, "{" + meta + "," + summary_text + R"(,"histories":[)" + row("12.0", R"(,"postFreq":7)") + "]}"),
       false, UNDECODABLE},
      {"get_trade_book_type_time", CODE, PATH,
       FakeResponse::json(200, "{" + meta + "," + summary_text + R"(,"histories":[["09:00",1,2,3,4,5,6,7]]})"), false,
       UNDECODABLE},
  };
  expect_answers(cases);
}

TEST_F(QuotesTest, PlainCommandsHandOnTheTextOfAnyStatus) {
  constexpr const char* KOVRAMI = "/kp-mi-util/v1/kovrami";
  constexpr const char* READ = "/kp-mi-util/v1/readfile";
  // These commands succeed whatever the HTTP status, so an error page of a 404 reaches the page as
  // if it were data, and an empty 500 becomes an empty text. A caller cannot tell them apart by
  // success or failure. A JSON file is not parsed either: it arrives as one JSON string with its
  // quotes escaped.
  const AnswerCase cases[] = {
      {"get_trade_done_single_stock", CODE, KOVRAMI, FakeResponse::text(200, "9850#10|9875#2"), true,
       R"("9850#10|9875#2")"},
      {"get_trade_done_buysell_single_stock", CODE, KOVRAMI, FakeResponse::text(404, "<html>none</html>"), true,
       R"("<html>none</html>")"},
      {"get_last_price_single_stock", CODE, KOVRAMI, FakeResponse::text(500, ""), true, R"("")"},
      {"readfile_json", R"({"filename":"list.syariah.json"})", READ, FakeResponse::json(200, R"({"list":[{"stock":"A"}]})"),
       true, R"("{\"list\":[{\"stock\":\"A\"}]}")"},
      {"readfile_json", R"({"filename":"none.json"})", READ, FakeResponse::text(404, "<h1>Not Found</h1>"), true,
       R"("<h1>Not Found</h1>")"},
  };
  expect_answers(cases);
}

TEST_F(QuotesTest, PlainTextIsDecodedByItsCharsetWithBadBytesReplaced) {
  constexpr const char* KOVRAMI = "/kp-mi-util/v1/kovrami";
  // The byte E9 is "é" in ISO-8859-1 and must reach the page as its two UTF-8 bytes, C3 A9.
  gateway.on("GET", KOVRAMI, FakeResponse::text(200, "caf\xe9", "text/plain; charset=ISO-8859-1"));
  EXPECT_EQ(call("get_trade_done_single_stock", CODE).json, "\"caf\xc3\xa9\"");
  // Without a charset the text is read as UTF-8, where FF is never valid, so it becomes the
  // replacement character, EF BF BD, and the letters around it survive. The literal is split
  // because "b" is a hex digit and would otherwise be taken into the escape.
  gateway.on("GET", KOVRAMI, FakeResponse::text(200, "a\xff" "b", "text/plain"));
  EXPECT_EQ(call("get_trade_done_single_stock", CODE).json, "\"a\xef\xbf\xbd" "b\"");
}

TEST_F(QuotesTest, PlainCommandsEndAtTheRequestTimeOut) {
  // Shortens the limit before the first call, so that the three commands together take about a
  // second and not the usual limit each.
  api::set_default_request_timeout(*app, std::chrono::milliseconds(300));
  FakeResponse slow = FakeResponse::text(200, "late");
  // Holds back even the status line for far longer than the 300 ms allowed, so the limit ends the
  // request before any part of a response arrives.
  slow.delay_before_head = std::chrono::seconds(5);
  gateway.on("GET", "/kp-mi-util/v1/readfile", slow);
  gateway.on("GET", "/kp-mi-util/v1/kovrami", slow);
  // The commands are run one after another, and each has to meet the limit by itself.
  for (const auto& [command, args] : {std::pair{"readfile_json", R"({"filename":"a.json"})"},
                                      std::pair{"get_suspend_stock_list", "{}"},
                                      std::pair{"get_trade_book_type_price", CODE}}) {
    auto answer = call(command, args);
    EXPECT_FALSE(answer.ok) << command;
    // A timeout is the case in which these commands do fail, although they accept any status.
    // There was no response, so the error has only a message, without the "body" and "status" that
    // other errors carry.
    EXPECT_EQ(answer.json, R"({"message":"The request timed out. Please try again."})") << command;
  }
}

}  // namespace
}  // namespace kovraplus::quotes::testing
