// What the page receives from the watchlist commands: each envelope decoded strictly and written in
// its own order, "data" as each record reads it, and the snapshot written whole.
#include <string>

#include "features/watchlists/commands.h"
#include "support/feature_test.h"

namespace kovraplus::watchlists::testing {
namespace {

using kovraplus::test::AnswerCase;
using kovraplus::test::FakeResponse;
using WatchlistsTest = kovraplus::test::FeatureTest<&commands>;

constexpr const char* BASE_PATH = "/kp-account-detail/v2/oltuserprofile/watchlist";
constexpr const char* LIST = "/kp-account-detail/v2/oltuserprofile/watchlist/Blue%20Chips";
constexpr const char* DETAILS = "/kp-account-detail/v2/oltuserprofile/watchlist/details";
constexpr const char* WITH_DATA_PATH = "/kp-account-detail/v2/oltuserprofile/watchlist/Blue%20Chips/with-data";
// The space in this name appears as %20 in LIST and WITH_DATA_PATH, so the three have to change
// together.
constexpr const char* BLUE = R"({"watchlistName":"Blue Chips"})";
// The list's name travels inside this object, so the rows that use it are answered at DETAILS, a
// path without the name in it.
constexpr const char* UPDATE = R"({"name":"Blue Chips","stockCodes":["RG.BBCA"]})";
// The answer expected when a reply arrives with HTTP 200 but does not decode. It names neither the
// member nor the cause, so an empty body, a wrong type and a doubled member all give the same
// text.
constexpr const char* UNDECODABLE = R"({"body":"error decoding response body","message":"Struct Deserialization error"})";

// The 200 here is the HTTP status. The "status" inside the envelope is separate data: a body that
// says 400 can still be a success when it arrives through this helper.
FakeResponse ok(const std::string& body) {
  return FakeResponse::json(200, body);
}

// For both commands a missing "data" and a null one come out as null, while an empty list stays
// []. One entry of another type, as in ["A",1], refuses the whole reply, and so does an object in
// place of the list.
TEST_F(WatchlistsTest, NameAndEntryListsAreAnOptionalListOfTexts) {
  // Row order: command, arguments, path, canned reply, whether it succeeds, expected text. Output
  // order is status, message, length, data however they arrived; the unknown "extra" is dropped,
  // and a length of 9 over two entries passes unchecked. An array is read by position, so
  // [200,"ok",1,["A"]] fills the same four members. Integers are strict: 3.0, 200.5 and "200" are
  // refused. The 404 is not a decode failure and gets its own answer, with the status as text.
  const AnswerCase cases[] = {
      {"get_watchlist_names", "{}", BASE_PATH, ok(R"({"status":200,"message":"ok","length":0})"), true,
       R"({"status":200,"message":"ok","length":0,"data":null})"},
      {"get_watchlist_names", "{}", BASE_PATH, ok(R"({"data":["B","A"],"extra":{"x":1},"length":9,"message":"ok","status":200})"),
       true, R"({"status":200,"message":"ok","length":9,"data":["B","A"]})"},
      {"get_watchlist_names", "{}", BASE_PATH, ok(R"([200,"ok",1,["A"]])"), true,
       R"({"status":200,"message":"ok","length":1,"data":["A"]})"},
      {"get_watchlist_names", "{}", BASE_PATH, ok(R"({"status":200,"message":"ok","length":3.0,"data":[]})"), false,
       UNDECODABLE},
      {"get_watchlist_names", "{}", BASE_PATH, ok(R"({"status":"200","message":"ok","length":0,"data":[]})"), false,
       UNDECODABLE},
      {"get_watchlist_names", "{}", BASE_PATH, ok(""), false, UNDECODABLE},
      {"get_stock_list_by_watchlist_name", BLUE, LIST, ok(R"({"status":200,"message":"ok","length":0,"data":null})"),
       true, R"({"status":200,"message":"ok","length":0,"data":null})"},
      {"get_stock_list_by_watchlist_name", BLUE, LIST, ok(R"({"status":200,"message":"ok","length":5,"data":[]})"), true,
       R"({"status":200,"message":"ok","length":5,"data":[]})"},
      {"get_stock_list_by_watchlist_name", BLUE, LIST,
       ok(R"({"status":200,"message":"ok","length":2,"data":["RG.TLKM","MF.X"]})"), true,
       R"({"status":200,"message":"ok","length":2,"data":["RG.TLKM","MF.X"]})"},
      {"get_stock_list_by_watchlist_name", BLUE, LIST, ok(R"({"status":200,"message":"ok","length":1,"data":["A",1]})"),
       false, UNDECODABLE},
      {"get_stock_list_by_watchlist_name", BLUE, LIST, ok(R"({"status":200,"message":"ok","length":1,"data":{}})"),
       false, UNDECODABLE},
      {"get_stock_list_by_watchlist_name", BLUE, LIST, ok(R"({"status":200.5,"message":"ok","length":1,"data":[]})"),
       false, UNDECODABLE},
      {"get_stock_list_by_watchlist_name", BLUE, LIST, ok(R"({"status":200,"status":200,"message":"ok","length":1})"),
       false, UNDECODABLE},
      {"get_stock_list_by_watchlist_name", BLUE, LIST, FakeResponse::text(404, "no such list"), false,
       R"({"body":"no such list","message":"Not found","status":"404"})"},
  };
  expect_answers(cases);
}

// Here "data" may be null, false, an object or an array, but the key has to be present: a reply
// without it is refused. That is stricter than the name and entry lists, where a missing "data"
// becomes null.
TEST_F(WatchlistsTest, ListChangesPassTheirRequiredDataOnAsReceived) {
  // These rows end with the HTTP method. Array order is kept, but object keys come out sorted at
  // each depth: {"z":[{"b":1,"a":2}],"a":"x"} becomes {"a":"x","z":[{"a":2,"b":1}]}, so expected
  // text has to be written in key order. The rename row carries status 400 inside an HTTP 200 and
  // still succeeds, which leaves it to the page to read the status.
  const AnswerCase cases[] = {
      {"create_new_default_watchlist", BLUE, BASE_PATH, ok(R"({"status":200,"message":"ok","length":0,"data":null})"), true,
       R"({"status":200,"message":"ok","length":0,"data":null})", "POST"},
      {"create_new_default_watchlist", BLUE, BASE_PATH, ok(R"({"status":200,"message":"ok","length":0,"data":{"id":5}})"),
       true, R"({"status":200,"message":"ok","length":0,"data":{"id":5}})", "POST"},
      {"delete_watchlist", BLUE, BASE_PATH, ok(R"({"status":200,"message":"ok","length":0})"), false, UNDECODABLE, "DELETE"},
      {"rename_watchlist", R"({"watchlistNameOld":"A","watchlistNameNew":"B"})", BASE_PATH,
       ok(R"({"status":400,"message":"Watchlist already exist","length":0,"data":false})"), true,
       R"({"status":400,"message":"Watchlist already exist","length":0,"data":false})", "PUT"},
      {"update_stock_to_watchlist", UPDATE, DETAILS,
       ok(R"({"status":200,"message":"ok","length":1,"data":{"z":[{"b":1,"a":2}],"a":"x"}})"), true,
       R"({"status":200,"message":"ok","length":1,"data":{"a":"x","z":[{"a":2,"b":1}]}})", "PUT"},
      {"update_stock_to_watchlist", UPDATE, DETAILS, ok(R"({"status":200,"message":"ok","length":1,"data":["RG.BBCA"]})"),
       true, R"({"status":200,"message":"ok","length":1,"data":["RG.BBCA"]})", "PUT"},
      {"update_stock_to_watchlist", UPDATE, DETAILS, ok(R"({"status":200,"message":null,"length":1,"data":null})"), false,
       UNDECODABLE, "PUT"},
      {"update_stock_to_watchlist", UPDATE, DETAILS, ok(R"({"status":200,"message":"ok","length":1})"), false,
       UNDECODABLE, "PUT"},
  };
  expect_answers(cases);
}

// A snapshot with the seven required members, `more` after them.
std::string snapshot(const std::string& more = "") {
  // `more` is spliced in before the closing brace, so it has to bring its own leading comma, as in
  // ,"tradelot":1.0; the empty default still leaves a valid object.
  return R"({"boardcode":"RG","seccode":"BBCA","last":9100,"change":-50,"changepct":-0.55,"prev":9150,)"
         R"("lastupdate":"10:01:02")" +
         more + "}";
}

// `rows` is the complete JSON value for "data", brackets included. The length stays 7 however many
// rows there are, because the command does not compare the two.
std::string with_data(const std::string& rows) {
  return R"({"status":200,"message":"ok","length":7,"data":)" + rows + "}";
}

// What the page gets for snapshot() without extras: the eleven optional members are written out as
// null instead of being left off.
constexpr const char* SEVEN_PAGE =
    R"({"boardcode":"RG","seccode":"BBCA","last":9100,"change":-50,"changepct":-0.55,"prev":9150,)"
    R"("lastupdate":"10:01:02","time":null,"tradevalue":null,"tradelot":null,"bbid":null,"bofr":null,)"
    R"("bbidqty":null,"bofrqty":null,"freq":null,"avg":null,"iep":null,"iev":null})";

TEST_F(WatchlistsTest, ListWithPricesKeepsEveryEntryAndWritesEachSnapshotWhole) {
  // One entry has a snapshot, one has no "lastPrice" and one has null there. The last two both
  // come out with null and keep their places in the list.
  const std::string seven = with_data(R"([{"stockCode":"RG.BBCA","lastPrice":)" + snapshot() +
                                      R"(},{"stockCode":"RG.NONE"},{"stockCode":"MF.X","lastPrice":null}])");
  // The explicit std::string is needed: the literal and SEVEN_PAGE are both plain character
  // pointers, and + cannot join two of those.
  const std::string seven_page = std::string(R"({"status":200,"message":"ok","length":7,"data":[{"stockCode":"RG.BBCA","lastPrice":)") +
                                 SEVEN_PAGE +
                                 R"(},{"stockCode":"RG.NONE","lastPrice":null},{"stockCode":"MF.X","lastPrice":null}]})";
  // The price stands before the code and the snapshot carries an unknown "other"; the page still
  // gets the code first and never sees the extra member.
  const std::string full = with_data(
      R"([{"lastPrice":)" +
      snapshot(R"(,"time":"100102","tradevalue":5,"tradelot":6,"bbid":9075,"bofr":9100,"bbidqty":1,"bofrqty":2,)"
               R"("freq":3,"avg":9090,"iep":0,"iev":0,"other":"x")") +
      R"(,"stockCode":"RG.BBCA"}])");
  // avg arrives as 9090 and leaves as 9090.0 because it is a floating-point member like changepct,
  // while integer members such as iep keep a plain 0.
  const std::string full_page =
      R"({"status":200,"message":"ok","length":7,"data":[{"stockCode":"RG.BBCA","lastPrice":)"
      R"({"boardcode":"RG","seccode":"BBCA","last":9100,"change":-50,"changepct":-0.55,"prev":9150,)"
      R"("lastupdate":"10:01:02","time":"100102","tradevalue":5,"tradelot":6,"bbid":9075,"bofr":9100,)"
      R"("bbidqty":1,"bofrqty":2,"freq":3,"avg":9090.0,"iep":0,"iev":0}}]})";
  // Records decode from arrays by position too: the row is code then price, and the snapshot fills
  // eighteen slots, seven required values followed by eleven nulls.
  const std::string as_array = with_data(
      R"([["RG.BBCA",["RG","BBCA",1,0,0,1,"t",null,null,null,null,null,null,null,null,null,null,null]]])");
  const std::string as_array_page =
      R"({"status":200,"message":"ok","length":7,"data":[{"stockCode":"RG.BBCA","lastPrice":)"
      R"({"boardcode":"RG","seccode":"BBCA","last":1,"change":0,"changepct":0.0,"prev":1,"lastupdate":"t",)"
      R"("time":null,"tradevalue":null,"tradelot":null,"bbid":null,"bofr":null,"bbidqty":null,"bofrqty":null,)"
      R"("freq":null,"avg":null,"iep":null,"iev":null}}]})";
  // Refused in turn: null for the list, an empty snapshot, 1.0 for an integer, "last" given twice,
  // a fractional "last", a null required "prev", a null code, an array snapshot cut off after
  // three values, and text after the envelope. One bad entry refuses the whole reply.
  const std::string refused[] = {
      R"({"status":200,"message":"ok","length":0,"data":null})",
      with_data(R"([{"stockCode":"RG.BBCA","lastPrice":{}}])"),
      with_data(R"([{"stockCode":"RG.BBCA","lastPrice":)" + snapshot(R"(,"tradelot":1.0)") + "}]"),
      with_data(R"([{"stockCode":"RG.BBCA","lastPrice":)" + snapshot(R"(,"last":1)") + "}]"),
      with_data(R"([{"stockCode":"RG.BBCA","lastPrice":{"boardcode":"RG","seccode":"BBCA","last":1250.5,"change":-50,)"
                R"("changepct":-0.55,"prev":9150,"lastupdate":"10:01:02"}}])"),
      with_data(R"([{"stockCode":"RG.BBCA","lastPrice":{"boardcode":"RG","seccode":"BBCA","last":9100,"change":-50,)"
                R"("changepct":-0.55,"prev":null,"lastupdate":"10:01:02"}}])"),
      with_data(R"([{"stockCode":null}])"),
      with_data(R"([["RG.BBCA",["RG","BBCA",1]]])"),
      with_data("[]") + " x",
  };
  // A vector, since the refused bodies are appended below. The page strings are locals that live
  // until expect_answers has run, which keeps their c_str() pointers valid.
  std::vector<AnswerCase> cases = {
      {"get_watchlist_withdata", BLUE, WITH_DATA_PATH, ok(with_data("[]")), true,
       R"({"status":200,"message":"ok","length":7,"data":[]})"},
      {"get_watchlist_withdata", BLUE, WITH_DATA_PATH, ok(seven), true, seven_page.c_str()},
      {"get_watchlist_withdata", BLUE, WITH_DATA_PATH, ok(full), true, full_page.c_str()},
      {"get_watchlist_withdata", BLUE, WITH_DATA_PATH, ok(as_array), true, as_array_page.c_str()},
  };
  for (const std::string& body : refused) {
    cases.push_back({"get_watchlist_withdata", BLUE, WITH_DATA_PATH, ok(body), false, UNDECODABLE});
  }
  expect_answers(cases);
}

}  // namespace
}  // namespace kovraplus::watchlists::testing
