// The wire request of every watchlist command: method, raw target and body bytes. A list's name is
// one path segment with every byte but letters and digits escaped, form-encoded in a query, and
// as it came in the update's body.
#include "features/watchlists/commands.h"
#include "support/feature_test.h"

namespace kovraplus::watchlists::testing {
namespace {

using kovraplus::test::WireCase;
using WatchlistsTest = kovraplus::test::FeatureTest<&commands>;

constexpr const char* BASE = "/kp-account-detail/v2/oltuserprofile/watchlist";
// Replies just good enough to decode, so that a row turns on the request alone. CHANGED can hold
// null because the list changes accept any "data" that is present; WITH_DATA needs a real list, as
// null is refused there.
constexpr const char* NAMES = R"({"status":200,"message":"ok","length":0,"data":[]})";
constexpr const char* CHANGED = R"({"status":200,"message":"ok","length":0,"data":null})";
constexpr const char* WITH_DATA = R"({"status":200,"message":"ok","length":0,"data":[]})";

// `rest` is appended untouched, so each expected target below has to spell out its own escaping.
std::string at(const std::string& rest) {
  return BASE + rest;
}

TEST_F(WatchlistsTest, EachCommandSendsItsRequest) {
  // Query values are form-encoded: in "My List & Co" the spaces become + and the ampersand %26.
  // Create and delete share this target and differ in the method. An empty name still sends its
  // key.
  const std::string names = at(""), created = at("?watchlistName=My+List+%26+Co"), empty = at("?watchlistName=");
  // The new name precedes the old one in the query whichever order the arguments came in; the two
  // rename rows below pass them in opposite orders.
  const std::string renamed = at("?watchlistNameNew=B&watchlistNameOld=A");
  // Form encoding leaves * - . _ alone but escapes / and ~, so "x/y*-._~" becomes x%2Fy*-._%7E.
  // The é goes out as its two UTF-8 bytes, %C3%A9.
  const std::string renamed_odd = at("?watchlistNameNew=x%2Fy*-._%7E&watchlistNameOld=%C3%A9+1");
  // Path escaping is stricter than the query's: here - and _ become %2D and %5F, and a space is
  // %20 instead of +. Escaping the slash as %2F keeps "a/b" within one segment.
  const std::string blue = at("/Blue%20Chips"), abc = at("/A%2DB%5FC"), slash = at("/a%2Fb"), e_acute = at("/%C3%A9");
  const std::string unnamed = at("/"), details = at("/details");
  const std::string blue_data = at("/Blue%20Chips/with-data"), abc_data = at("/A%2DB%5FC/with-data");
  // An empty name is sent as an empty segment, hence the double slash in the last target.
  const std::string slash_data = at("/a%2Fb/with-data"), e_data = at("/%C3%A9/with-data"), unnamed_data = at("//with-data");
  // Dots are escaped as well, so a list called ".." does not appear in the target as a step to the
  // parent path.
  const std::string dots_data = at("/%2E%2E/with-data");
  // The update rows end with the exact body: name first and then stockCodes, even where the
  // arguments have them the other way round. Quotes and backslashes in a name or code have to come
  // out escaped again.
  const WireCase wire[] = {
      {"get_watchlist_names", "{}", names.c_str(), NAMES},
      {"create_new_default_watchlist", R"({"watchlistName":"My List & Co"})", created.c_str(), CHANGED, false, "POST"},
      {"create_new_default_watchlist", R"({"watchlistName":""})", empty.c_str(), CHANGED, false, "POST"},
      {"delete_watchlist", R"({"watchlistName":"My List & Co"})", created.c_str(), CHANGED, false, "DELETE"},
      {"rename_watchlist", R"({"watchlistNameOld":"A","watchlistNameNew":"B"})", renamed.c_str(), CHANGED, false, "PUT"},
      {"rename_watchlist", R"({"watchlistNameNew":"x/y*-._~","watchlistNameOld":"é 1"})", renamed_odd.c_str(), CHANGED,
       false, "PUT"},
      {"get_stock_list_by_watchlist_name", R"({"watchlistName":"Blue Chips"})", blue.c_str(), NAMES},
      {"get_stock_list_by_watchlist_name", R"({"watchlistName":"A-B_C"})", abc.c_str(), NAMES},
      {"get_stock_list_by_watchlist_name", R"({"watchlistName":"a/b"})", slash.c_str(), NAMES},
      {"get_stock_list_by_watchlist_name", R"({"watchlistName":"é"})", e_acute.c_str(), NAMES},
      {"get_stock_list_by_watchlist_name", R"({"watchlistName":""})", unnamed.c_str(), NAMES},
      {"update_stock_to_watchlist", R"({"stockCodes":["RG.BBCA","RG.TLKM"],"name":"Blue Chips"})", details.c_str(),
       CHANGED, false, "PUT", R"({"name":"Blue Chips","stockCodes":["RG.BBCA","RG.TLKM"]})"},
      {"update_stock_to_watchlist", R"({"name":"é \"q\"","stockCodes":[]})", details.c_str(), CHANGED, false, "PUT",
       R"({"name":"é \"q\"","stockCodes":[]})"},
      {"update_stock_to_watchlist", R"({"name":"L","stockCodes":["RG.\"X\\"]})", details.c_str(), CHANGED, false,
       "PUT", R"({"name":"L","stockCodes":["RG.\"X\\"]})"},
      {"get_watchlist_withdata", R"({"watchlistName":"Blue Chips"})", blue_data.c_str(), WITH_DATA},
      {"get_watchlist_withdata", R"({"watchlistName":"A-B_C"})", abc_data.c_str(), WITH_DATA},
      {"get_watchlist_withdata", R"({"watchlistName":"a/b"})", slash_data.c_str(), WITH_DATA},
      {"get_watchlist_withdata", R"({"watchlistName":"é"})", e_data.c_str(), WITH_DATA},
      {"get_watchlist_withdata", R"({"watchlistName":""})", unnamed_data.c_str(), WITH_DATA},
      {"get_watchlist_withdata", R"({"watchlistName":".."})", dots_data.c_str(), WITH_DATA},
  };
  expect_requests(wire);
  // Runs after expect_requests because it reads the requests the gateway recorded there. The
  // content-type check works both ways: a request with a body must have the header and one without
  // a body must not.
  for (const auto& r : gateway.requests()) {
    EXPECT_EQ(r.header("authorization"), "Bearer app-token") << r.target;
    EXPECT_EQ(r.header("accept"), "application/json") << r.target;
    EXPECT_EQ(r.header("content-type").has_value(), !r.body.empty()) << r.target;
  }
}

TEST_F(WatchlistsTest, MistypedArgumentsAreRefusedBeforeAnyRequest) {
  // Covers missing keys, wrong types and null, down to single elements: one number among the stock
  // codes refuses the call. An empty name is not among them, since it is a valid text and is sent.
  const std::pair<const char*, const char*> refused[] = {
      {"create_new_default_watchlist", "{}"},
      {"delete_watchlist", R"({"watchlistName":1})"},
      {"rename_watchlist", R"({"watchlistNameOld":"A"})"},
      {"get_stock_list_by_watchlist_name", R"({"watchlistName":null})"},
      {"get_watchlist_withdata", R"({"watchlistName":["a"]})"},
      {"update_stock_to_watchlist", R"({"name":"L","stockCodes":"RG.BBCA"})"},
      {"update_stock_to_watchlist", R"({"name":"L","stockCodes":["RG.BBCA",1]})"},
      {"update_stock_to_watchlist", R"({"name":"L","stockCodes":[null]})"},
      {"update_stock_to_watchlist", R"({"stockCodes":[]})"},
  };
  expect_refused_before_any_request(refused);
}

}  // namespace
}  // namespace kovraplus::watchlists::testing
