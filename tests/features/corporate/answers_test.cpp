// What the page receives from the corporate commands, one test per answer family: the calendar's
// union (tag anywhere, the array form, an unknown kind kept, a declared key given twice), the
// per-stock union and its fallbacks, the stock list's map, the envelopes of all actions and of the
// news by kind, the corporate news list, and the news engine read both ways.
#include <span>
#include <string>
#include <vector>

#include "features/corporate/commands.h"
#include "support/feature_test.h"

namespace kovraplus::corporate::testing {
namespace {

using kovraplus::test::AnswerCase;
using kovraplus::test::FakeResponse;
using CorporateTest = kovraplus::test::FeatureTest<&commands>;

// The text does not say which member was at fault, so each undecodable body in this file is
// compared with this same answer. A row therefore proves that a body fails, not why.
constexpr const char* UNDECODABLE = R"({"body":"error decoding response body","message":"Struct Deserialization error"})";

// One 200 body and what the page receives; no page: the decoding failure.
struct Reply {
  // Owns its text because many bodies are built by listed() at run time and would not outlive a
  // plain pointer.
  std::string body;
  // Left out in a row, it stays null, so a row holding only a body expects the decoding failure.
  // The pages given are string literals, which live as long as the program.
  const char* page = nullptr;
};

// Adds the table helper to the shared fixture; tests that need another notion of success use
// gateway and call directly.
class Answers : public CorporateTest {
 protected:
  // All replies of one call share command, arguments and path, so only the body varies between
  // rows. The span accepts arrays of any length without copying them.
  void expect_pages(const char* command, const char* args, const char* path, std::span<const Reply> replies) {
    std::vector<AnswerCase> cases;
    for (const Reply& r : replies) {
      // A null page sets both the expected outcome (not ok) and the expected text, so the two
      // cannot disagree within a row.
      cases.push_back(AnswerCase{command, args, path, FakeResponse::json(200, r.body), r.page != nullptr,
                                 r.page ? r.page : UNDECODABLE});
    }
    expect_answers(cases);
  }
};

// The calendar answer around a list of elements, and what the page receives around theirs.
std::string listed(const std::string& data) {
  // The members are put in the order data, message, error, while the pages expect error, message,
  // data. Each successful row thus also shows that the answer is rewritten in declared order:
  // listed("[]") is {"data":[],"message":"m","error":false}.
  return R"({"data":)" + data + R"(,"message":"m","error":false})";
}

// Valid arguments are needed for the call to reach the reply at all; the values have no bearing on
// the bodies below.
constexpr const char* MONTH = R"({"month":5,"year":2025})";
// Shared by the three calendar tests and by the failed call at the end.
constexpr const char* CALENDAR = "/kp-sectors/v1/corporate-action";

// In the object form a missing member becomes null, but the array form has no such fallback: RUPS
// takes exactly five elements including its tag, so four and six both fail. An empty array has no
// tag, and a tag of 1 is not a text.
TEST_F(Answers, CalendarItemsAreToldApartByTheirTagWhereverItStands) {
  const Reply replies[] = {
      // The tag second, then last; the missing members come back as null, in declaration order.
      {listed(R"([{"stockCode":"ABCD","type":"DIVIDEND","amount":"100"}])"),
       R"({"error":false,"message":"m","data":[{"type":"DIVIDEND","stockCode":"ABCD","cumDate":null,"exDate":null,)"
       R"("recordingDate":null,"paymentDate":null,"currency":null,"amount":"100"}]})"},
      {listed(R"([{"stockCode":"A","ratio":"1:2","type":"STOCK-SPLIT"},{"ratio":"1:2","stockCode":"A","type":"REVERSE-SPLIT"}])"),
       R"({"error":false,"message":"m","data":[{"type":"STOCK-SPLIT","stockCode":"A","ratio":"1:2","cumDate":null,)"
       R"("exDate":null,"recordingDate":null},{"type":"REVERSE-SPLIT","stockCode":"A","ratio":"1:2","cumDate":null,)"
       R"("exDate":null,"recordingDate":null}]})"},
      // The array form: the tag first, then every member; a venue's quotation mark and line break
      // escaped, its non-Latin letters as they are.
      {listed(R"([["RUPS","ABCD","2025-05-20","10:00","Hall \"A\"\n東京"]])"),
       R"({"error":false,"message":"m","data":[{"type":"RUPS","stockCode":"ABCD","date":"2025-05-20","time":"10:00",)"
       R"("venue":"Hall \"A\"\n東京"}]})"},
      {listed(R"([["RUPS","ABCD","2025-05-20","10:00"]])")},
      {listed(R"([["RUPS","ABCD","2025-05-20","10:00","v","x"]])")},
      {listed(R"([[]])")},
      {listed(R"([[1,"ABCD"]])")},
      // Only declared keys are kept: a RUPS's ratio and currency are dropped, also when repeated.
      {listed(R"([{"type":"RUPS","stockCode":"A","ratio":"1","currency":"IDR","ratio":"2"}])"),
       R"({"error":false,"message":"m","data":[{"type":"RUPS","stockCode":"A","date":null,"time":null,"venue":null}]})"},
      {listed(R"([{"type":"DIVIDEND","stockCode":"A","amount":null}])"),
       R"({"error":false,"message":"m","data":[{"type":"DIVIDEND","stockCode":"A","cumDate":null,"exDate":null,)"
       R"("recordingDate":null,"paymentDate":null,"currency":null,"amount":null}]})"},
      {listed("[]"), R"({"error":false,"message":"m","data":[]})"},
      {R"({"error":true,"message":"m"})", R"({"error":true,"message":"m","data":null})"},
  };
  // An answer with error true is still passed on as a success here, with its absent data as null,
  // whereas the stock list command turns the same flag into a rejection. An empty list stays an
  // empty list.
  expect_pages("get_corporate_action_calendar", MONTH, CALENDAR, replies);
}

// Members of an unknown kind are not checked for type: amount 1 passes here, although a number as
// a DIVIDEND amount fails. Matching is exact, so "dividend" counts as unknown. For the repeated
// note the first value, "a", is the one kept.
TEST_F(Answers, AnUnknownCalendarKindIsKeptWithItsMembers) {
  const Reply replies[] = {
      // Another letter case, "Unknown" itself, no stock code: kept whole under "raw", in the order sent.
      {listed(R"([{"type":"dividend","stockCode":"X","amount":1},{"venue":{"a":[1]},"type":"Unknown"}])"),
       R"({"error":false,"message":"m","data":[{"type":"Unknown","raw":{"type":"dividend","stockCode":"X","amount":1}},)"
       R"({"type":"Unknown","raw":{"venue":{"a":[1]},"type":"Unknown"}}]})"},
      {listed(R"([["MERGER","X",null]])"), R"({"error":false,"message":"m","data":[{"type":"Unknown","raw":["MERGER","X",null]}]})"},
      // A repeat of a member nobody declares keeps one value.
      {listed(R"([{"type":"MERGER","note":"a","note":"b"}])"),
       R"({"error":false,"message":"m","data":[{"type":"Unknown","raw":{"type":"MERGER","note":"a"}}]})"},
      // Its tag must still be a text, and there must be one.
      {listed(R"([{"type":null,"stockCode":"X"}])")},
      {listed(R"([{"stockCode":"X","amount":"1","cumDate":"d"}])")},
  };
  // The last two rows fail because the kind is never inferred from the members: cumDate and amount
  // without a tag do not make a DIVIDEND.
  expect_pages("get_corporate_action_calendar", MONTH, CALENDAR, replies);
}

// A valid first element does not save the answer, and no partial list is returned. stockCode is
// required and may not be null, unlike the other members, which may be absent. The envelope is as
// strict: message must be present once, error must be a boolean and not the text "false", and
// nothing may follow the closing brace.
TEST_F(Answers, OneFaultyCalendarElementFailsTheWholeAnswer) {
  const Reply replies[] = {
      {listed(R"([{"type":"RUPS","stockCode":"A"},{"type":"DIVIDEND","stockCode":"B","amount":100}])")},
      {listed(R"([{"type":"WARRANT"}])")},
      {listed(R"([{"type":"WARRANT","stockCode":null}])")},
      {listed(R"([{"type":"RUPS","stockCode":"A"},null])")},
      {listed(R"([{"type":"RUPS","stockCode":"A"},"RUPS"])")},
      // A declared key given twice fails, the tag too, even with the same text.
      {listed(R"([{"type":"RUPS","stockCode":"A","venue":"x","venue":"y"}])")},
      {listed(R"([{"type":"RUPS","stockCode":"A","type":"RUPS"}])")},
      {R"({"error":false,"message":"m","message":"n","data":[]})"},
      {R"({"error":false,"data":[]})"},
      {R"({"error":"false","message":"m"})"},
      {listed("[]") + "x"},
  };
  // No row above names a page, so all of them expect UNDECODABLE.
  expect_pages("get_corporate_action_calendar", MONTH, CALENDAR, replies);
}

// Both the envelope and its items may come as arrays, read by position: type first, then label. An
// item needs both as texts, so ["RUPS"] and a null label fail, while null for the whole data is
// passed on as null.
TEST_F(Answers, CategoriesArePassedOnInTheirOrder) {
  const Reply replies[] = {
      {R"({"error":false,"message":"ok","data":[{"label":"Dividend","type":"DIVIDEND","x":1},["RUPS","RUPS"]],"x":[1,1]})",
       R"({"error":false,"message":"ok","data":[{"type":"DIVIDEND","label":"Dividend"},{"type":"RUPS","label":"RUPS"}]})"},
      {R"({"error":false,"message":"ok","data":null})", R"({"error":false,"message":"ok","data":null})"},
      {R"([false,"ok",[]])", R"({"error":false,"message":"ok","data":[]})"},
      {R"({"error":false,"message":"ok","data":[["RUPS"]]})"},
      {R"({"error":false,"message":"ok","data":[{"type":"RUPS","label":null}]})"},
      {R"({"error":false,"message":"ok","data":["RUPS"]})"},
  };
  // The first row sends label before type and gets type first back; undeclared members are dropped
  // at both levels.
  expect_pages("get_corporate_action_categories", "{}", "/kp-sectors/v1/corporate-action/categories", replies);
}

// Unlike the calendar, absent and null texts become "", an absent sortNumber becomes 0 and an
// absent list becomes []. Short arrays are filled the same way: ["Warrant","a","b"] sets the first
// two members and leaves the rest at their fallbacks. Long ones fail: Warrant has seven places
// including its tag, and the row with eight is refused. Fallbacks do not cover wrong types:
// sortNumber rejects "3", 3.0 and 9223372036854775808, which is one above the signed 64-bit
// maximum.
TEST_F(Answers, ActionsOfOneStockTakeTheirSixKindsAndFallBackToEmptyValues) {
  const Reply replies[] = {
      {R"({"list":[{"cumDate":"d","type":"Dividend","sortNumber":-3,"dividend":null,"stockCode":"X","x":1,"x":2},)"
       R"(["Warrant","a","b"],{"type":"Stock Split","ratio":"2"},{"ratio":"2","type":"Reverse Split"}],"stock":"ABCD"})",
       R"({"stock":"ABCD","list":[{"type":"Dividend","cumDate":"d","exDate":"","recordingDate":"","dividend":"",)"
       R"("paymentDate":"","sortNumber":-3},{"type":"Warrant","tradingStart":"a","tradingEnd":"b","exercisePrice":"",)"
       R"("exerciseStart":"","exerciseEnd":"","sortNumber":0},{"type":"Stock Split","ratio":"2","cumDate":"","exDate":"",)"
       R"("recordingDate":"","splitFactor":"","sortNumber":0},{"type":"Reverse Split","ratio":"2","cumDate":"","exDate":"",)"
       R"("recordingDate":"","splitFactor":"","sortNumber":0}]})"},
      {R"({"list":[{"type":"RUPS"},["Right Issue",null,"f"]]})",
       R"({"stock":"","list":[{"type":"RUPS","date":"","time":"","venue":"","sortNumber":0},{"type":"Right Issue",)"
       R"("ratio":"","factor":"f","price":"","cumDate":"","exDate":"","recordingDate":"","tradingStart":"","tradingEnd":"",)"
       R"("sortNumber":0}]})"},
      {"{}", R"({"stock":"","list":[]})"},
      {R"({"stock":null,"list":null})", R"({"stock":"","list":[]})"},
      {R"(["ABCD"])", R"({"stock":"ABCD","list":[]})"},
      {R"(["ABCD",[],1])"},
      // No fallback kind: the calendar's tags, the words run together or another case all fail.
      {R"({"list":[{"type":"DIVIDEND"}]})"},
      {R"({"list":[{"type":"StockSplit"}]})"},
      {R"({"list":[{"type":"dividend"}]})"},
      {R"({"list":[{"type":" RUPS"}]})"},
      {R"({"list":[{"type":null}]})"},
      {R"({"list":[{"date":"d"}]})"},
      {R"({"list":[{"type":"RUPS","type":"RUPS"}]})"},
      {R"({"list":[{"type":"Dividend","exDate":"a","exDate":"b"}]})"},
      {R"({"list":[{"type":"Dividend","dividend":2}]})"},
      {R"({"list":[{"type":"RUPS","sortNumber":"3"}]})"},
      {R"({"list":[{"type":"RUPS","sortNumber":3.0}]})"},
      {R"({"list":[{"type":"RUPS","sortNumber":9223372036854775808}]})"},
      {R"({"list":[["Warrant","a","b","c","d","e",1,"x"]]})"},
      {R"({"list":[[]]})"},
      {R"({"list":{}})"},
      {R"({"list":[{"type":"RUPS"},null]})"},
      {R"({"stock":"A","stock":"B"})"},
  };
  // The stock asked for does not fill gaps in the answer: ABCD is requested, yet the body {}
  // yields an empty stock.
  expect_pages("get_corp_actions", R"({"stock":"ABCD"})", "/kp-sectors/v1/corp-actions", replies);
}

// The page's keys come out sorted, not in the order sent: the blank first, then BBCA, STRASSE and
// ČEZ-1. Upper-casing covers more than ASCII and can lengthen a symbol, as ß becomes SS. Both bbca
// and BBCA end up under BBCA, where the later RUPS wins. A missing or null symbol is skipped like
// an empty one, and a null type becomes "". A missing error counts as false, but a null one fails
// to decode.
TEST_F(Answers, TheStockListIsAMapOfUpperCasedSymbols) {
  const Reply replies[] = {
      // A later symbol replaces an earlier one of another case; an empty one is left out, blanks kept.
      {R"({"error":false,"message":"ok","data":[{"symbol":"bbca","type":"DIVIDEND"},{"symbol":"BBCA","type":"RUPS"},)"
       R"({"symbol":"","type":"X"},{"type":"Y"},{"symbol":null},{"symbol":"straße","type":null},{"symbol":" ","type":"B"},)"
       R"({"symbol":"čez-1","type":"RIGHT-ISSUE"}]})",
       R"({" ":"B","BBCA":"RUPS","STRASSE":"","ČEZ-1":"RIGHT-ISSUE"})"},
      {R"({"message":"ok","data":null})", "{}"},
      {"{}", "{}"},
      {"[false]", "{}"},
      {R"({"error":true,"message":"down","data":[{"symbol":"A","type":"B"}]})",
       R"({"message":"Corporate action stock list error: down"})"},
      {R"({"error":true})", R"({"message":"Corporate action stock list error: "})"},
      {R"({"error":null})"},
      {R"({"data":[{"symbol":1}]})"},
      {R"({"data":[{"symbol":"A","symbol":"B"}]})"},
      {R"([false,"",[],1])"},
  };
  // expect_pages does not fit here: it takes a page as success, while this command has a third
  // outcome, a rejection carrying its own message.
  for (const Reply& r : replies) {
    // Each turn registers its body under the same path, so the loop counts on the latest
    // registration being the one served.
    gateway.on("GET", "/kp-sectors/v1/corporate-action/stock-list", FakeResponse::json(200, r.body));
    auto answer = call("get_corporate_action_stock_list", "{}");
    // Tells the rejections from the maps by how the text starts. A map cannot be mistaken for one,
    // because its keys are upper-cased and would read MESSAGE.
    const bool fails = !r.page || std::string_view(r.page).starts_with(R"({"message")");
    EXPECT_EQ(answer.ok, !fails) << r.body;
    // The body is printed on failure, since it is the only thing that tells the rows apart.
    EXPECT_EQ(answer.json, r.page ? r.page : UNDECODABLE) << r.body;
  }
}

// The status inside the body is data and does not decide success: -1, 0 and 500 are all passed on.
// Neither is length compared with the list, as 5 and 9 each come with a single item. What does
// fail is a wrong type, such as "1", 200.0 or a null message.
TEST_F(Answers, EnvelopesOfAllActionsAndOfTheNewsByKind) {
  const Reply all[] = {
      {R"({"data":[{"action":"DIVIDEND","x":1,"stockCode":"A"}],"length":5,"message":"q\"\n","status":-1,"timestamp":2})",
       R"({"status":-1,"message":"q\"\n","length":5,"data":[{"stockCode":"A","action":"DIVIDEND"}]})"},
      {R"({"status":1,"message":"","length":0})", R"({"status":1,"message":"","length":0,"data":null})"},
      {R"({"status":1,"message":"","length":0,"data":[]})", R"({"status":1,"message":"","length":0,"data":[]})"},
      {R"({"status":"1","message":"","length":0})"},
      {R"({"status":200.0,"message":"","length":0})"},
      {R"({"status":9223372036854775808,"message":"","length":0})"},
      {R"({"status":1,"message":null,"length":0})"},
      {R"({"status":1,"message":"","length":0,"data":[{"stockCode":"A"}]})"},
      {R"({"status":1,"Status":2,"message":"","length":0,"data":{}})"},
      {R"({"Status":2,"message":"","length":0})"},
  };
  // Absent data gives null and an empty list stays a list, so the page can tell them apart. Member
  // names are matched with their case: "Status" alone does not supply the required status. An item
  // without its action fails the whole answer.
  expect_pages("get_all_corporate_action", "{}", "/kp-stock-info/v2/corporate-action/all", all);

  // The four commands by kind below take the same arguments.
  const char* code = R"({"stockCode":"ABCD"})";
  const Reply dividends[] = {
      {R"({"status":500,"message":"failed","length":9,"data":[{"cashDividen":"125","cumDate":"a","exDate":"b",)"
       R"("recordingDate":"c","paymentDate":"d","currency":"IDR"}]})",
       R"({"status":500,"message":"failed","length":9,"data":[{"cashDividen":"125","cumDate":"a","exDate":"b",)"
       R"("recordingDate":"c","paymentDate":"d"}]})"},
      {R"({"status":200,"message":"","length":1,"data":[{"cashDividen":125,"cumDate":"a","exDate":"b","recordingDate":"c","paymentDate":"d"}]})"},
      {R"({"status":200,"message":"","length":1,"data":[],"length":1})"},
  };
  // Amounts are texts: "125" passes and 125 fails. A repeated length fails even with an equal
  // value, and currency is dropped because this kind does not declare it.
  expect_pages("get_corporate_news_deviden", code, "/kp-stock-info/v2/corporate-action/deviden", dividends);
  const Reply meetings[] = {
      {R"([200,"OK",1,[["d","t","p"]]])", R"({"status":200,"message":"OK","length":1,"data":[{"date":"d","time":"t","place":"p"}]})"},
      {R"([200,"OK",1])"},
      {R"([200,"OK",1,[["d","t","p","q"]]])"},
      {R"({"status":200,"message":"OK","length":1} x)"},
  };
  // By position the envelope is status, message, length, data, and a meeting is date, time, place.
  // The array form must carry all four: [200,"OK",1] fails, though the object form of all actions
  // may leave data out. An extra fourth element in a meeting and text after the closing brace fail
  // too.
  expect_pages("get_corporate_news_rups", code, "/kp-stock-info/v2/corporate-action/rups", meetings);
  const Reply exposes[] = {
      {R"({"status":0,"message":"","length":-1,"data":[["d","t","p"]]})",
       R"({"status":0,"message":"","length":-1,"data":[{"date":"d","time":"t","place":"p"}]})"},
      {R"({"status":0,"message":"","length":0,"data":[{"date":"d","time":"t","place":null}]})"},
  };
  // A null place fails the answer here, whereas the calendar returns a missing venue as null. The
  // negative length is passed on untouched.
  expect_pages("get_corporate_news_public_expose", code, "/kp-stock-info/v2/corporate-action/publicExpose", exposes);
  const Reply rights[] = {
      {R"({"status":0,"message":"","length":1,"data":[{"ratio":"1:2","price":"500","cumDate":"a","exDate":"b",)"
       R"("recordingDate":"c","period":"e","currency":"IDR"}]})",
       R"({"status":0,"message":"","length":1,"data":[{"ratio":"1:2","price":"500","cumDate":"a","exDate":"b",)"
       R"("recordingDate":"c","period":"e"}]})"},
      {R"({"status":0,"message":"","length":1,"data":[{"ratio":"1:2","price":"500","cumDate":"a","exDate":"b","recordingDate":"c"}]})"},
  };
  // The second row lacks only period, which shows that it is required; currency is dropped as in
  // the dividends.
  expect_pages("get_corporate_news_right_issue", code, "/kp-stock-info/v2/corporate-action/rightIssue", rights);
}

// Only data may be absent, and only in the object form: ["ABCD","t"] fails. Every item needs its
// five texts, so a numeric news_info_id or a missing file_location fails the whole list. Quotation
// marks and line breaks in a title must come back escaped.
TEST_F(Answers, TheCorporateNewsListKeepsItsItems) {
  const Reply replies[] = {
      {R"({"data":[{"title":"Say \"hi\"\nnow","created_date":"2025-01-02","filename":"a.pdf","file_location":"/f",)"
       R"("news_info_id":"7","x":1}],"lastupdate":"t","stock":"ABCD"})",
       R"({"stock":"ABCD","lastupdate":"t","data":[{"created_date":"2025-01-02","title":"Say \"hi\"\nnow",)"
       R"("filename":"a.pdf","file_location":"/f","news_info_id":"7"}]})"},
      {R"({"stock":"ABCD","lastupdate":"t"})", R"({"stock":"ABCD","lastupdate":"t","data":null})"},
      {R"({"stock":"ABCD","lastupdate":"t","data":[]})", R"({"stock":"ABCD","lastupdate":"t","data":[]})"},
      {R"({"stock":"ABCD","lastupdate":"t","data":[{"created_date":"d","title":"t","filename":"f","file_location":"l","news_info_id":7}]})"},
      {R"({"stock":"ABCD","lastupdate":"t","data":[{"created_date":"d","title":"t","filename":"f","news_info_id":"7"}]})"},
      {R"(["ABCD","t"])"},
  };
  // The path is the one the news engine commands use as well, but this command reads its answer as
  // a list of news.
  expect_pages("get_corporate_news", R"({"stockCode":"ABCD","ops":"1","history":"0"})", "/kp-stock-util/v1/newsengine",
               replies);
}

// The same answers read by both commands: the quote reading's union and the analysis record.
TEST_F(Answers, TheNewsEngineIsReadBothWays) {
  // Holding both expectations beside one body keeps the two readings from being tested on
  // different input.
  struct Case {
    const char* body;
    const char* quote;     // what get_news_engine answers; null: the decoding failure
    const char* analysis;  // what news_engine answers
  };
  // What the analysis record gives when none of its members are present: each has a fallback, so a
  // body with only status and remarks still succeeds.
  constexpr const char* ZEROS = R"({"stock":"","lastupdate":"","lastprice":0.0,"outshared":0.0,"marketcap":0.0})";
  // Whole numbers gain a fraction on the way out, 9000 becoming 9000.0, because the figures are
  // kept as floating point.
  constexpr const char* FIVE = R"({"stock":"BBCA","lastupdate":"t","lastprice":9000.0,"outshared":25.0,"marketcap":1500000.0})";
  // The quote reading wants all five members and otherwise tries status with remarks. With both
  // shapes complete the quote wins; with marketcap null it answers status 1.0 instead, while the
  // analysis fills in 0.0. A repeated stock also sends the quote reading to the second shape but
  // fails the analysis, since it declares that key. A status of "1" fails the quote alone, as the
  // analysis ignores status. In the output 0.000001 becomes 1e-6 but 0.00001 keeps its decimals.
  const Case cases[] = {
      {R"({"stock":"BBCA","lastupdate":"t","lastprice":9000,"outshared":25,"marketcap":1500000})", FIVE, FIVE},
      {R"({"status":1,"remarks":"r","stock":"BBCA","lastupdate":"t","lastprice":9000,"outshared":25,"marketcap":1500000})",
       FIVE, FIVE},
      {R"({"status":1,"remarks":"no data"})", R"({"status":1.0,"remarks":"no data"})", ZEROS},
      {R"({"stock":"BBCA","lastupdate":"t","lastprice":9000,"outshared":25,"marketcap":null,"status":1,"remarks":"r"})",
       R"({"status":1.0,"remarks":"r"})",
       R"({"stock":"BBCA","lastupdate":"t","lastprice":9000.0,"outshared":25.0,"marketcap":0.0})"},
      {R"({"stock":"BBCA","lastupdate":"t","lastprice":"9000","outshared":25,"marketcap":1})", nullptr, nullptr},
      {R"({"status":"1","remarks":"r"})", nullptr, ZEROS},
      {R"(["A","t",1,2])", nullptr, R"({"stock":"A","lastupdate":"t","lastprice":1.0,"outshared":2.0,"marketcap":0.0})"},
      {R"(["A","t",1,2,3,4])", nullptr, nullptr},
      {R"({"stock":"A","stock":"B","status":1,"remarks":"r"})", R"({"status":1.0,"remarks":"r"})", nullptr},
      {R"({"Stock":"A","lastupdate":"t","lastprice":1,"outshared":1,"marketcap":1})", nullptr,
       R"({"stock":"","lastupdate":"t","lastprice":1.0,"outshared":1.0,"marketcap":1.0})"},
      {R"({"stock":"A","lastupdate":"t","lastprice":1e16,"outshared":0.000001,"marketcap":0.00001})",
       R"({"stock":"A","lastupdate":"t","lastprice":1e+16,"outshared":1e-6,"marketcap":0.00001})",
       R"({"stock":"A","lastupdate":"t","lastprice":1e+16,"outshared":1e-6,"marketcap":0.00001})"},
      {R"({"status":1,"remarks":"r"} 1)", nullptr, nullptr},
      {"null", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // Registered once for each body and then read by both commands in the inner loop.
    gateway.on("GET", "/kp-stock-util/v1/newsengine", FakeResponse::json(200, c.body));
    // Pairs each command with its own expectation, in the order quote, then analysis.
    for (const auto& [command, page] : {std::pair{"get_news_engine", c.quote}, std::pair{"news_engine", c.analysis}}) {
      auto answer = call(command, R"({"ops":"4","stock":"BBCA"})");
      // The command is printed with the body, since the body alone would not say which reading
      // failed.
      EXPECT_EQ(answer.ok, page != nullptr) << command << " " << c.body;
      EXPECT_EQ(answer.json, page ? page : UNDECODABLE) << command << " " << c.body;
    }
  }
}

// Covers a failing HTTP status, where the body is handed over without being decoded as a calendar.
TEST_F(Answers, AFailedCallRejectsWithTheServiceAnswer) {
  // This body lacks the message a calendar answer needs, so decoding it would have given
  // UNDECODABLE instead.
  gateway.on("GET", CALENDAR, FakeResponse::json(404, R"({"error":true})"));
  auto answer = call("get_corporate_action_calendar", MONTH);
  EXPECT_FALSE(answer.ok);
  // The service's body is carried as a text, with its quotation marks escaped, and the status is
  // the text "404", not a number.
  EXPECT_EQ(answer.json, R"({"body":"{\"error\":true}","message":"Not found","status":"404"})");
  // Nothing is kept between calls: the same call asks again.
  const auto before = gateway.requests().size();
  // The answer is not looked at; only the number of requests matters.
  call("get_corporate_action_calendar", MONTH);
  // Exactly one more: a remembered failure would add none, and a repeated attempt within the call
  // would add more.
  EXPECT_EQ(gateway.requests().size(), before + 1);
}

}  // namespace
}  // namespace kovraplus::corporate::testing
