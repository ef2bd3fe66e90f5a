// The wire request of every funds command: method, raw target (path and query exactly as sent) and
// body bytes, one line per command and per form of its arguments where the form changes the request.
#include <utility>

#include "features/funds/commands.h"
#include "support/feature_test.h"

namespace kovraplus::funds::testing {
namespace {

using kovraplus::test::WireCase;
using FundsTest = kovraplus::test::FeatureTest<&commands>;

// Adjacent raw literals join into one string with nothing between them, so the comma that parts
// two members has to sit inside a piece, before its closing delimiter. Both
// get_portfolio_product_graph rows share this document, and a change to it reaches both.
constexpr const char* GRAPH =
    R"({"_from_cache":false,"alpha_ratio":0,"beta_ratio":0,"change_nav":0,"curr_nav":0,"growth_5y":0,"interval":"",)"
    R"("jansen_alpha":0,"percent_nav":0,"prev_nav":0,"product_id":"","risk_adjusted_return":0,"sharpe_ratio":0,)"
    R"("yoy_growth":0})";
// Holds last_aum, first_aum and change_aum where GRAPH holds the nav members, and puts interval
// last. The two get_portfolio_product_aum_graph rows use it, so the two graph commands don't share
// one shape.
constexpr const char* AUM_GRAPH =
    R"({"_from_cache":false,"product_id":"","last_aum":0,"first_aum":0,"change_aum":0,"percent_aum":0,"interval":""})";
// The envelope with no data member at all, shared by the recommendation row and the watchlist
// rows, whether they read, add or delete.
constexpr const char* ENVELOPE = R"({"status":200,"message":"","length":0})";
// Here data is present but empty, which agrees with the length of 0; ENVELOPE covers the case
// where the member is left out.
constexpr const char* IDEAS = R"({"status":200,"message":"","length":0,"data":[]})";
// The composition is an object keyed by asset class, with shares that add up to 100 (40 + 60). The
// profile type is a text, "1", just as update_risk_profile takes its code as the text "3".
constexpr const char* RISK =
    R"({"_from_cache":false,"risk_profile_composition":{"pasar_uang":40,"pendapatan_tetap":60},)"
    R"("risk_profile_type":"1","risk_profile_type_desc":"","last_update":""})";
// Shared by the favorite rows, both adding and removing. The update_risk_profile row spells out
// its own document instead, with the same two members filled in and in the other order.
constexpr const char* MSG = R"({"msg":"","status":""})";
// In this envelope data is a single object and length is 1, unlike IDEAS, where data is an array.
constexpr const char* SIMULATION =
    R"({"status":200,"message":"","length":1,"data":{"totalInvestasi":0,"untungRugi":0}})";

// Path and query escape differently. In a path segment a blank becomes %20, a slash %2F and a
// comma %2C, so "A B/C" is sent as A%20B%2FC and still counts as one segment. In the query a blank
// becomes a plus sign, and "MF.A&b=1" becomes MF.A%26b%3D1, since a bare ampersand would start a
// second parameter. An empty productId keeps its place as a double slash, as in 1m//0. The closing
// /0 of ListSwitchByMi comes from no argument. Rows that stop after the fourth value leave the
// rest to WireCase's defaults.
const WireCase WIRE[] = {
    {"get_asmg_product_list", R"({"clearCache":"0"})", "/kp-aperd/v2/Product/List/0", "[]"},
    // An empty text leaves the path ending in the slash; a slash or a blank stays inside the segment.
    {"get_asmg_product_list", R"({"clearCache":""})", "/kp-aperd/v2/Product/List/", "[]"},
    {"get_asmg_product_list_new", R"({"clearCache":"1"})", "/kp-aperd/v2/Product/List/new/1", "[]"},
    {"get_asmg_product_list_new", R"({"clearCache":"a/b?c"})", "/kp-aperd/v2/Product/List/new/a%2Fb%3Fc", "[]"},
    {"get_asmg_product_some_list", R"({"clearCache":0,"productIdList":"A,B"})", "/kp-aperd/v2/Product/SomeList/A%2CB/0",
     "[]"},
    {"get_asmg_product_some_list", R"({"productIdList":"A B/C","clearCache":255})",
     "/kp-aperd/v2/Product/SomeList/A%20B%2FC/255", "[]"},
    {"get_asmg_product_detail", R"({"productId":"MF01","clearCache":7})", "/kp-aperd/v2/Product/Detail/MF01/7", "[]"},
    {"get_asmg_product_detail", R"({"productId":"M F/1","clearCache":0})", "/kp-aperd/v2/Product/Detail/M%20F%2F1/0",
     "[]"},
    {"get_asmg_product_composition", R"({"productId":"MF01"})", "/kp-aperd/v2/Product/Composition/MF01", "[]"},
    {"get_asmg_product_composition", R"({"productId":""})", "/kp-aperd/v2/Product/Composition/", "[]"},
    {"get_portfolio_product_graph", R"({"filter":"1m","productId":"","clearCache":0})", "/kp-aperd/v2/Product/Graph/1m//0",
     GRAPH},
    {"get_portfolio_product_graph", R"({"clearCache":1,"productId":"A B,C","filter":"All"})",
     "/kp-aperd/v2/Product/Graph/All/A%20B%2CC/1", GRAPH},
    {"get_portfolio_product_aum_graph", R"({"filter":"3y","productId":"","clearCache":0})",
     "/kp-aperd/v2/Product/AumGraph/3y//0", AUM_GRAPH},
    {"get_portfolio_product_aum_graph", R"({"filter":"ytd","productId":"MF/01","clearCache":255})",
     "/kp-aperd/v2/Product/AumGraph/ytd/MF%2F01/255", AUM_GRAPH},
    {"get_list_switch_by_mi", R"({"miId":"ABC","id":"XYZ01"})", "/kp-aperd/v2/Product/ListSwitchByMi/ABC/XYZ01/0", "[]"},
    {"get_list_switch_by_mi", R"({"miId":"A B","id":"X/Y"})", "/kp-aperd/v2/Product/ListSwitchByMi/A%20B/X%2FY/0", "[]"},
    {"get_mutual_recommendation", "{}", "/kp-reksadana-mobile/v1/pilihan/list", ENVELOPE},
    {"get_investment_ideas", R"({"ignored":1})", "/kp-reksadana-mobile/v1/idea/list", IDEAS},
    // The account number before the customer number, the reverse of the arguments' order.
    {"get_risk_profile", R"({"cif":"C01","invNo":"7001F"})", "/kp-aperd/v3/Account/GetRiskProfile/7001F/C01", RISK},
    {"get_risk_profile", R"({"cif":"","invNo":"7001F"})", "/kp-aperd/v3/Account/GetRiskProfile/7001F/", RISK},
    {"get_risk_profile", R"({"cif":"C 1","invNo":"70/1F"})", "/kp-aperd/v3/Account/GetRiskProfile/70%2F1F/C%201", RISK},
    // Body members in their own order, whatever the arguments' order; the code stays a text.
    {"update_risk_profile", R"({"invNo":"7001F","cif":"C01","riskProfileType":"3"})",
     "/kp-aperd/v3/Account/UpdateRiskProfile", R"({"status":"00","msg":"ok"})", false, "PUT",
     R"({"risk_profile_type":"3","cif":"C01","inv_no":"7001F"})"},
    {"add_favorite_mutual_fund", R"({"invNo":"7001F","productCode":"MF01","cif":"C01"})",
     "/kp-aperd/v3/Account/AddPortfolioWatchList", MSG, false, "POST",
     R"({"cif":"C01","inv_no":"7001F","product_code":"MF01"})"},
    // The removal is a DELETE carrying the same body.
    {"delete_favorite_mutual_fund", R"({"productCode":"MF01","cif":"C01","invNo":"7001F"})",
     "/kp-aperd/v3/Account/DeletePortfolioWatchList", MSG, false, "DELETE",
     R"({"cif":"C01","inv_no":"7001F","product_code":"MF01"})"},
    {"delete_favorite_mutual_fund", R"({"productCode":"","cif":"","invNo":""})",
     "/kp-aperd/v3/Account/DeletePortfolioWatchList", MSG, false, "DELETE", R"({"cif":"","inv_no":"","product_code":""})"},
    {"add_watchlist_mf", R"({"productName":"MF.ABC"})", "/kp-account-detail/v1/oltuserprofile/watchlist/add?itemCode=MF.ABC",
     ENVELOPE, false, "PUT"},
    {"add_watchlist_mf", R"({"productName":"MF.A B"})", "/kp-account-detail/v1/oltuserprofile/watchlist/add?itemCode=MF.A+B",
     ENVELOPE, false, "PUT"},
    {"delete_watchlist_mf", R"({"productName":"MF.A&b=1"})",
     "/kp-account-detail/v1/oltuserprofile/watchlist/delete?itemCode=MF.A%26b%3D1", ENVELOPE, false, "DELETE"},
    {"delete_watchlist_mf", R"({"productName":""})", "/kp-account-detail/v1/oltuserprofile/watchlist/delete?itemCode=",
     ENVELOPE, false, "DELETE"},
    {"get_watchlist_mf", "{}", "/kp-account-detail/v1/oltuserprofile/watchlist", ENVELOPE},
    // The two integers as JSON integers, in the body's own order.
    {"post_calc_simulation", R"({"mulaiInvestasi":3,"polaInvestasi":"B","nilaiInvestasi":1500000,"productId":"MF01"})",
     "/kp-reksadana-mobile/v1/calc/simulation", SIMULATION, false, "POST",
     R"({"productId":"MF01","nilaiInvestasi":1500000,"polaInvestasi":"B","mulaiInvestasi":3})"},
    {"post_calc_simulation", R"({"productId":"MF01","nilaiInvestasi":-5,"polaInvestasi":"X","mulaiInvestasi":0})",
     "/kp-reksadana-mobile/v1/calc/simulation", SIMULATION, false, "POST",
     R"({"productId":"MF01","nilaiInvestasi":-5,"polaInvestasi":"X","mulaiInvestasi":0})"},
};

// Covers the accepted side of the argument rules, including the edges: cache numbers 0 and 255,
// empty texts, an unknown extra member, and a negative nilaiInvestasi of -5 that goes out
// unchanged.
TEST_F(FundsTest, EachCommandSendsItsRequest) {
  // The array is handed over whole and its length is deduced from its rows, so a new command or
  // argument form needs only a new row in WIRE.
  expect_requests(WIRE);
}

// The refused side of the same rules: a wrong JSON type, a missing member, a null, a fraction
// where an integer is due, and a number out of range. For the numeric cache flag, 256 and -1 lie
// just outside the 0 and 255 that WIRE shows being sent.
TEST_F(FundsTest, MistypedArgumentsAreRefusedBeforeAnyRequest) {
  // Each pair is a command and its arguments, with no target, because nothing should be sent. Keep
  // a row to a single fault: with two, a refusal would not show which check caused it, and one
  // check could stop working unnoticed. Null and empty differ: delete_favorite_mutual_fund refuses
  // a null productCode here, while WIRE sends an empty one. Likewise 1000.5 and "1000" are refused
  // for nilaiInvestasi, though a whole number passes.
  const std::pair<const char*, const char*> refused[] = {
      // The two lists take their cache flag as a text, the others as a number from 0 to 255.
      {"get_asmg_product_list", R"({"clearCache":1})"},
      {"get_asmg_product_list_new", R"({"clearCache":0})"},
      {"get_asmg_product_list_new", "{}"},
      {"get_asmg_product_some_list", R"({"productIdList":"A","clearCache":"0"})"},
      {"get_asmg_product_some_list", R"({"productIdList":"A","clearCache":256})"},
      {"get_asmg_product_some_list", R"({"productIdList":"A","clearCache":-1})"},
      {"get_asmg_product_some_list", R"({"clearCache":0})"},
      {"get_asmg_product_detail", R"({"productId":"A","clearCache":1.5})"},
      {"get_asmg_product_detail", R"({"productId":1,"clearCache":0})"},
      {"get_asmg_product_composition", R"({"productId":5})"},
      {"get_portfolio_product_graph", R"({"filter":"1m","productId":"A","clearCache":"1"})"},
      {"get_portfolio_product_graph", R"({"filter":"1m","productId":"A"})"},
      {"get_portfolio_product_aum_graph", R"({"filter":"1m","productId":"A","clearCache":256})"},
      {"get_list_switch_by_mi", R"({"miId":"A"})"},
      {"get_risk_profile", R"({"cif":"C01"})"},
      {"update_risk_profile", R"({"riskProfileType":3,"cif":"C01","invNo":"7001F"})"},
      {"add_favorite_mutual_fund", R"({"productCode":"MF01","cif":"C01"})"},
      {"delete_favorite_mutual_fund", R"({"productCode":null,"cif":"C01","invNo":"7001F"})"},
      {"add_watchlist_mf", R"({"productName":1})"},
      {"delete_watchlist_mf", "{}"},
      {"post_calc_simulation", R"({"productId":"MF01","nilaiInvestasi":1000.5,"polaInvestasi":"B","mulaiInvestasi":1})"},
      {"post_calc_simulation", R"({"productId":"MF01","nilaiInvestasi":"1000","polaInvestasi":"B","mulaiInvestasi":1})"},
      {"post_calc_simulation", R"({"productId":"MF01","nilaiInvestasi":1000,"polaInvestasi":"B"})"},
  };
  // The pairs carry no error text, so the table fixes which input is refused, not how the refusal
  // is worded.
  expect_refused_before_any_request(refused);
}

}  // namespace
}  // namespace kovraplus::funds::testing
