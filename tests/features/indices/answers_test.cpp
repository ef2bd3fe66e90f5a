// What the page receives from the index, world-market and chart commands: each answer family
// decoded strictly, written back in declaration order with the shared number form.
#include <string>

#include "features/indices/commands.h"
#include "support/feature_test.h"

namespace kovraplus::indices::testing {
namespace {

using kovraplus::test::AnswerCase;
using kovraplus::test::FakeResponse;
using IndicesTest = kovraplus::test::FeatureTest<&commands>;

// Every rejected 200 answer in these tables expects this one text, whether the body is empty, has
// bytes after its end or holds a member of the wrong type. An HTTP error status gives a different
// text, as the 404 case of the composite summary shows.
constexpr const char* UNDECODABLE = R"({"body":"error decoding response body","message":"Struct Deserialization error"})";

// ---- the composite board ----

constexpr const char* BOARD_PATH = "/kp-equity-mi/v2/marketinfo/marketStatistic/0";

// The three arguments are spliced in as raw JSON, so a caller can hand over any form, even a
// malformed one. `total` carries its own key, which lets a case leave the member out altogether by
// passing another key such as "t"; `foreign` is the value alone.
std::string board(const std::string& regular, const std::string& total = R"("total":null)",
                  const std::string& foreign = "null") {
  // The fixed part mixes forms on purpose: `extra` is a member the page never sees, `negotiated`
  // is an object with a whole number for its value, and `cash` is given by position as [1.5,2,3].
  return R"({"status":0,"remarks":null,"extra":{"a":1},"msInfo":{"msBoardInfo":{"regular":)" + regular +
         R"(,"negotiated":{"value":0,"volume":0,"frequency":0},"cash":[1.5,2,3],)" + total +
         R"(},"msForeignInfo":)" + foreign + "}}";
}

// Here `total` is the value alone, unlike in board(), because the page gets the key even when the
// value is null. The fixed part shows the conversion: `extra` is gone, the value 0 is written 0.0,
// and the `cash` array has become an object with named members.
std::string board_page(const std::string& regular, const std::string& total = "null",
                       const std::string& foreign = "null") {
  return R"({"status":0,"remarks":null,"msInfo":{"msBoardInfo":{"regular":)" + regular +
         R"(,"negotiated":{"value":0.0,"volume":0,"frequency":0},"cash":{"value":1.5,"volume":2,"frequency":3},"total":)" +
         total + R"(},"msForeignInfo":)" + foreign + "}}";
}

// Two rules meet here: the known figures come out in a fixed order whatever order they arrive in,
// while the members of the free-form `total` and `msForeignInfo` are sorted by key at every level.
TEST_F(IndicesTest, TheBoardKeepsItsFiguresAndSortsItsFreeFormMembers) {
  // The members arrive out of order and with an unknown `x`, which is dropped. The volume is the
  // largest signed 64-bit integer and must come back digit for digit, so it can't pass through a
  // double on the way.
  const std::string ok = board(R"({"frequency":-5,"value":250,"volume":9223372036854775807,"x":[1]})");
  const std::string ok_page = board_page(R"({"value":250.0,"volume":9223372036854775807,"frequency":-5})");
  // A value may carry an exponent, so 1.25e2 is read as 125.0. The free-form parts are nested to
  // show that sorting goes down through objects inside objects and objects inside arrays.
  const std::string exp = board(R"({"value":1.25e2,"volume":1,"frequency":1})",
                                R"("total":{"z":1,"b":{"y":2,"a":1.0}})", R"({"d":true,"c":[3,{"f":1,"e":2}]})");
  // In the free-form parts {"z":1,"b":{"y":2,"a":1.0}} turns into {"b":{"a":1.0,"y":2},"z":1}.
  // Arrays keep their order, and a number keeps its kind: 1.0 stays a fraction and 1 stays an
  // integer.
  const std::string exp_page = board_page(R"({"value":125.0,"volume":1,"frequency":1})", R"({"b":{"a":1.0,"y":2},"z":1})",
                                          R"({"c":[3,{"e":2,"f":1}],"d":true})");
  // From `msInfo` down everything is given by position: first the board info with regular,
  // negotiated, cash and total, then the foreign info. Each board reads as value, volume,
  // frequency, so [1,2,3] becomes 1.0, 2 and 3.
  const std::string as_array = R"({"status":0,"remarks":null,"msInfo":[[[1,2,3],[0,0,0],[1.5,2,3],null],null]})";
  // Each row gives the command, its arguments, the path, the server's response, whether the call
  // succeeds, and the text the page gets. The long texts are named locals rather than temporaries,
  // so the pointers from c_str() stay valid while the table is in use.
  const AnswerCase cases[] = {
      {"get_ihsg_board_data", "{}", BOARD_PATH, FakeResponse::json(200, ok), true, ok_page.c_str()},
      {"get_ihsg_board_data", "{}", BOARD_PATH, FakeResponse::json(200, exp), true, exp_page.c_str()},
      {"get_ihsg_board_data", "{}", BOARD_PATH, FakeResponse::json(200, as_array), true,
       R"({"status":0,"remarks":null,"msInfo":{"msBoardInfo":{"regular":{"value":1.0,"volume":2,"frequency":3},)"
       R"("negotiated":{"value":0.0,"volume":0,"frequency":0},"cash":{"value":1.5,"volume":2,"frequency":3},)"
       R"("total":null},"msForeignInfo":null}})"},
      // A fraction or exponent in an integer, one above its range, a string; total missing; a board
      // array one short; a key twice inside a board.
      {"get_ihsg_board_data", "{}", BOARD_PATH, FakeResponse::json(200, board(R"({"value":1,"volume":12.0,"frequency":1})")),
       false, UNDECODABLE},
      {"get_ihsg_board_data", "{}", BOARD_PATH, FakeResponse::json(200, board(R"({"value":1,"volume":1,"frequency":1e3})")),
       false, UNDECODABLE},
      {"get_ihsg_board_data", "{}", BOARD_PATH,
       FakeResponse::json(200, board(R"({"value":1,"volume":1,"frequency":9223372036854775808})")), false, UNDECODABLE},
      {"get_ihsg_board_data", "{}", BOARD_PATH, FakeResponse::json(200, board(R"({"value":"1","volume":1,"frequency":1})")),
       false, UNDECODABLE},
      {"get_ihsg_board_data", "{}", BOARD_PATH, FakeResponse::json(200, board(R"({"value":1,"volume":1,"frequency":1})", R"("t":1)")),
       false, UNDECODABLE},
      {"get_ihsg_board_data", "{}", BOARD_PATH, FakeResponse::json(200, board("[1,2]")), false, UNDECODABLE},
      {"get_ihsg_board_data", "{}", BOARD_PATH,
       FakeResponse::json(200, board(R"({"value":1,"volume":1,"volume":2,"frequency":1})")), false, UNDECODABLE},
      {"get_ihsg_board_data", "{}", BOARD_PATH, FakeResponse::json(200, ""), false, UNDECODABLE},
      {"get_ihsg_board_data", "{}", BOARD_PATH, FakeResponse::json(200, ok + "x"), false, UNDECODABLE},
  };
  expect_answers(cases);
}

// ---- the composite's day figures ----

constexpr const char* INIT = "/kp-equity-mi/v2/marketinfo/ihsg";

// `head` replaces the first two members and `trade` the single `totalDown` member, both as raw
// JSON with their keys. A case can thus spoil one member while the rest of the summary stays
// valid.
std::string summary(const std::string& head = R"("indiceCode":"COMPOSITE","indiceVal":7100.5)",
                    const std::string& trade = R"("totalDown":-1)") {
  // Whole numbers are sent for members the page gets as fractions, so close 7000 must come back as
  // 7000.0. In the trade info `marketVol` is such a member too (5 becomes 5.0), but `marketFreq`
  // and the totals stay integers.
  return "{" + head + R"(,"close":7000,"open":7000,"high":7200,"low":6900.25,"change":100.5,"chgPercent":1.4,"x":1,)"
         R"("mktTradeInfo":{"marketVal":1e12,"marketVol":5,"marketFreq":3,"totalUp":1,"totalNoChange":2,)" +
         trade + R"(,"totalUnTrade":4}})";
}

// Optional applies to the summary as a whole: it may be null or absent. Once it is present, its
// members are held to their types, and one bad member fails the entire answer.
TEST_F(IndicesTest, TheCompositeSummaryIsOptionalAndStrict) {
  const std::string ok = R"({"status":200,"indiceSummary":)" + summary() + "}";
  // The object form and the array form of the outer answer share this expected text. 1e12 is
  // written out as 1000000000000.0, without an exponent, and the unknown `x` is gone.
  constexpr const char* ok_page =
      R"({"status":200,"indiceSummary":{"indiceCode":"COMPOSITE","indiceVal":7100.5,"close":7000.0,"open":7000.0,)"
      R"("high":7200.0,"low":6900.25,"change":100.5,"chgPercent":1.4,"mktTradeInfo":{"marketVal":1000000000000.0,)"
      R"("marketVol":5.0,"marketFreq":3,"totalUp":1,"totalNoChange":2,"totalDown":-1,"totalUnTrade":4}}})";
  // Only the outer level is given by position; the summary inside is still an object, so the two
  // forms may be mixed within one answer.
  const std::string as_array = "[200," + summary() + "]";
  // An absent `indiceSummary` is fine in an object but not in an array: {"status":3} answers null
  // for it, while [200] fails for being one element short. An integer takes no fraction, so 200.0
  // fails, and a `totalDown` of 9223372036854775808 is one above the signed 64-bit range. The 404
  // body isn't JSON either, yet it is reported as "Not found" with its text kept, because the
  // status is judged before any decoding.
  const AnswerCase cases[] = {
      {"get_ihsg_init_data", "{}", INIT, FakeResponse::json(200, ok), true, ok_page},
      {"get_ihsg_init_data", "{}", INIT, FakeResponse::json(200, as_array), true, ok_page},
      {"get_ihsg_init_data", "{}", INIT, FakeResponse::json(200, R"({"status":3,"indiceSummary":null})"), true,
       R"({"status":3,"indiceSummary":null})"},
      {"get_ihsg_init_data", "{}", INIT, FakeResponse::json(200, R"({"status":3})"), true,
       R"({"status":3,"indiceSummary":null})"},
      {"get_ihsg_init_data", "{}", INIT, FakeResponse::json(200, R"({"status":200.0})"), false, UNDECODABLE},
      {"get_ihsg_init_data", "{}", INIT, FakeResponse::json(200, "[200]"), false, UNDECODABLE},
      {"get_ihsg_init_data", "{}", INIT,
       FakeResponse::json(200, R"({"status":0,"indiceSummary":)" + summary(R"("indiceCode":"C","indiceVal":"7000")") + "}"),
       false, UNDECODABLE},
      {"get_ihsg_init_data", "{}", INIT,
       FakeResponse::json(200, R"({"status":0,"indiceSummary":)" + summary(R"("indiceCode":null,"indiceVal":1)") + "}"),
       false, UNDECODABLE},
      {"get_ihsg_init_data", "{}", INIT,
       FakeResponse::json(200, R"({"status":0,"indiceSummary":)" +
                                   summary(R"("indiceCode":"C","indiceVal":1)", R"("totalDown":9223372036854775808)") + "}"),
       false, UNDECODABLE},
      {"get_ihsg_init_data", "{}", INIT, FakeResponse::text(404, "gone"), false,
       R"({"body":"gone","message":"Not found","status":"404"})"},
  };
  expect_answers(cases);
}

// ---- quotes of the index service ----

TEST_F(IndicesTest, TheDomesticQuoteWritesEveryMemberAndNullForTheAbsent) {
  // This quote is sent as a POST, so each row below names the method in its last column; the
  // tables for the other commands leave that column out.
  constexpr const char* PATH = "/kp-index-com/v1/quote/index-domestik";
  constexpr const char* args = R"({"code":"lq45","userid":"u"})";
  // Names are matched by case: the lowercase `time` in the first answer is an unknown member, so
  // `Time` is still null. By position the data takes eleven elements, four texts and then seven
  // numbers. `status` is a 32-bit integer, so 2147483648, one above its largest value, fails; so
  // do a list in place of the data and a number in place of a text.
  const AnswerCase cases[] = {
      {"get_index_domestic_quote", args, PATH,
       FakeResponse::json(200, R"({"status":0,"message":"ok","length":1,"data":{"indices":"LQ45","last":12,"time":"x"}})"),
       true,
       R"({"status":0,"message":"ok","length":1,"data":{"source":null,"msgtype":null,"Time":null,"indices":"LQ45",)"
       R"("open":null,"last":12.0,"high":null,"low":null,"prev":null,"chg":null,"chgpct":null}})",
       "POST"},
      {"get_index_domestic_quote", args, PATH,
       FakeResponse::json(200, R"([1,null,2,["s","m","T","I",1,2,3,4,5,6,7.5]])"), true,
       R"({"status":1,"message":null,"length":2,"data":{"source":"s","msgtype":"m","Time":"T","indices":"I",)"
       R"("open":1.0,"last":2.0,"high":3.0,"low":4.0,"prev":5.0,"chg":6.0,"chgpct":7.5}})",
       "POST"},
      {"get_index_domestic_quote", args, PATH, FakeResponse::json(200, R"({"data":[{"last":1}]})"), false, UNDECODABLE,
       "POST"},
      {"get_index_domestic_quote", args, PATH, FakeResponse::json(200, R"({"status":2147483648})"), false, UNDECODABLE,
       "POST"},
      {"get_index_domestic_quote", args, PATH, FakeResponse::json(200, R"({"data":{"Time":5}})"), false, UNDECODABLE,
       "POST"},
  };
  expect_answers(cases);
}

// The three commands differ only in name and path, so one table runs for each of them. A change to
// the shared row or list shape has to hold for all three.
TEST_F(IndicesTest, TheWorldListsShareOneShape) {
  // Only code and price hold values in this row. A member sent as null (`change`) and one not sent
  // at all (`name`) look the same to the page.
  constexpr const char* row_page =
      R"({"code":"USD-IDR","createdOn":null,"updatedOn":null,"aliasCode":null,"aliasName":null,"name":null,)"
      R"("price":7000.0,"change":null,"changePct":null,"img":null})";
  // The length of -1 shows that this number is signed and isn't checked against the two rows.
  // `quoteList` is sent ahead of `lastUpdate`, the reverse of the order the page gets, and the
  // second row is given by position.
  const std::string list = R"({"status":200,"message":"ok","length":-1,"data":{"quoteList":[{"code":"USD-IDR",)"
                           R"("price":7000,"change":null,"x":1},["c","a","b","d","e","n",1,2,3,"i"]],"lastUpdate":"t"}})";
  // The array row maps in declaration order: "c","a","b" are code, createdOn and updatedOn,
  // "d","e","n" are aliasCode, aliasName and name, then 1, 2, 3 become price 1.0, change 2.0 and
  // changePct 3.0, and "i" is the image.
  const std::string list_page =
      std::string(R"({"status":200,"message":"ok","length":-1,"data":{"lastUpdate":"t","quoteList":[)") + row_page +
      R"(,{"code":"c","createdOn":"a","updatedOn":"b","aliasCode":"d","aliasName":"e","name":"n","price":1.0,)"
      R"("change":2.0,"changePct":3.0,"img":"i"}]}})";
  struct Path {
    const char* command;
    const char* path;
  };
  for (const Path& p : {Path{"get_index_global_quote", "/kp-index-com/v1/quote/index-global"},
                        Path{"get_currency_quote", "/kp-index-com/v1/quote/currency"},
                        Path{"get_commodity_quote", "/kp-index-com/v1/quote/commodity"}}) {
    // The same table runs three times, so a failure needs the command's name to tell which pass it
    // came from.
    SCOPED_TRACE(p.command);
    // An empty object succeeds with every member null, and an empty list stays an empty list
    // rather than null. A row by position needs all ten elements, so nine fail. A known key given
    // twice in one row fails too, instead of the last one winning.
    const AnswerCase cases[] = {
        {p.command, "{}", p.path, FakeResponse::json(200, list), true, list_page.c_str()},
        {p.command, "{}", p.path, FakeResponse::json(200, "{}"), true,
         R"({"status":null,"message":null,"length":null,"data":null})"},
        {p.command, "{}", p.path, FakeResponse::json(200, R"({"data":{"quoteList":[]}})"), true,
         R"({"status":null,"message":null,"length":null,"data":{"lastUpdate":null,"quoteList":[]}})"},
        {p.command, "{}", p.path, FakeResponse::json(200, R"({"data":{"quoteList":[{"price":"7000"}]}})"), false,
         UNDECODABLE},
        {p.command, "{}", p.path, FakeResponse::json(200, R"({"data":{"quoteList":[{"code":123}]}})"), false,
         UNDECODABLE},
        {p.command, "{}", p.path, FakeResponse::json(200, R"({"status":200.0})"), false, UNDECODABLE},
        {p.command, "{}", p.path, FakeResponse::json(200, R"({"data":{"quoteList":[[1,2,3,4,5,6,7,8,9]]}})"), false,
         UNDECODABLE},
        {p.command, "{}", p.path, FakeResponse::json(200, R"({"data":{"quoteList":[{"code":"a","code":"b"}]}})"), false,
         UNDECODABLE},
    };
    expect_answers(cases);
  }
}

// ---- index charts ----

TEST_F(IndicesTest, TheChartAnswersItsBarsOrAnEmptyListForNoData) {
  constexpr const char* PATH = "/kp-chart-data/v1/history/lite";
  constexpr const char* args = R"({"symbol":"COMPOSITE","resolution":"1","from":1,"to":2})";
  // By position a bar reads open, close, high, low, value, time, w_. The first five become
  // fractions; `time` and `w_` stay integers, and `time` may be negative.
  constexpr const char* bar_page = R"({"open":1.0,"close":2.5,"high":3.0,"low":0.5,"value":10.0,"time":-1,"w_":7})";
  // The same bar is expected twice because the first case sends it once as an object with its
  // members reversed and once as an array.
  const std::string two_bars = std::string("[") + bar_page + "," + bar_page + "]";
  // The text member `s` makes an answer a no-data record, not its value: {"s":"ok"} also gives an
  // empty list, while {"nextTime":1} without `s` fails. A bar by position must have exactly seven
  // elements, so six and eight both fail. A fractional time, a null open and a time one above the
  // signed 64-bit range fail as well.
  const AnswerCase cases[] = {
      {"get_index_chart_data", args, PATH,
       FakeResponse::json(200, R"([{"w_":7,"time":-1,"value":10,"low":0.5,"high":3,"close":2.5,"open":1,"x":1},)"
                               R"([1,2.5,3,0.5,10,-1,7]])"),
       true, two_bars.c_str()},
      {"get_index_chart_data", args, PATH, FakeResponse::json(200, "[]"), true, "[]"},
      // The no-data record in each of its forms, whatever else it holds.
      {"get_index_chart_data", args, PATH, FakeResponse::json(200, R"({"s":"no_data","nextTime":1700000000})"), true,
       "[]"},
      {"get_index_chart_data", args, PATH, FakeResponse::json(200, R"({"s":"no_data","nextTime":null,"x":[1]})"), true,
       "[]"},
      {"get_index_chart_data", args, PATH, FakeResponse::json(200, R"({"s":"ok"})"), true, "[]"},
      {"get_index_chart_data", args, PATH, FakeResponse::json(200, R"(["no_data",5])"), true, "[]"},
      {"get_index_chart_data", args, PATH, FakeResponse::json(200, R"({"nextTime":1})"), false, UNDECODABLE},
      // One bad bar fails the whole answer.
      {"get_index_chart_data", args, PATH, FakeResponse::json(200, "[[1,2,3,4,5,6]]"), false, UNDECODABLE},
      {"get_index_chart_data", args, PATH, FakeResponse::json(200, "[[1,2,3,4,5,6,7],[1,2,3,4,5,6,7,8]]"), false,
       UNDECODABLE},
      {"get_index_chart_data", args, PATH, FakeResponse::json(200, "[[1,2,3,4,5,1.5,7]]"), false, UNDECODABLE},
      {"get_index_chart_data", args, PATH, FakeResponse::json(200, "[[null,2,3,4,5,6,7]]"), false, UNDECODABLE},
      {"get_index_chart_data", args, PATH, FakeResponse::json(200, "[[1,2,3,4,5,9223372036854775808,7]]"), false,
       UNDECODABLE},
  };
  expect_answers(cases);
}

}  // namespace
}  // namespace kovraplus::indices::testing
