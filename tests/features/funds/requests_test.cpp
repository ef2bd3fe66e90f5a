// The wire request of every funds command: method, raw target (path and query exactly as sent) and
// body bytes, one line per command and per form of its arguments where the form changes the request.
#include <utility>

#include "features/funds/commands.h"
#include "support/feature_test.h"

namespace kovraplus::funds::testing {
namespace {

using kovraplus::test::WireCase;
using FundsTest = kovraplus::test::FeatureTest<&commands>;

constexpr const char* GRAPH =
    R"({"_from_cache":false,"alpha_ratio":0,"beta_ratio":0,"change_nav":0,"curr_nav":0,"growth_5y":0,"interval":"",)"
    R"("jansen_alpha":0,"percent_nav":0,"prev_nav":0,"product_id":"","risk_adjusted_return":0,"sharpe_ratio":0,)"
    R"("yoy_growth":0})";
constexpr const char* AUM_GRAPH =
    R"({"_from_cache":false,"product_id":"","last_aum":0,"first_aum":0,"change_aum":0,"percent_aum":0,"interval":""})";
constexpr const char* ENVELOPE = R"({"status":200,"message":"","length":0})";
constexpr const char* IDEAS = R"({"status":200,"message":"","length":0,"data":[]})";
constexpr const char* RISK =
    R"({"_from_cache":false,"risk_profile_composition":{"pasar_uang":40,"pendapatan_tetap":60},)"
    R"("risk_profile_type":"1","risk_profile_type_desc":"","last_update":""})";
constexpr const char* MSG = R"({"msg":"","status":""})";
constexpr const char* ORDER = R"({"msg":{"docno":"D1","err_code":null,"err_msg":null},"status":"00"})";
constexpr const char* CANCELLED = R"({"status":"00","msg":"ok"})";
constexpr const char* SIMULATION =
    R"({"status":200,"message":"","length":1,"data":{"totalInvestasi":0,"untungRugi":0}})";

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
    // The orders: body members in their own order whatever the arguments' order, amounts and units
    // as the page's texts (no rounding, no number), an empty text an empty string.
    {"buy_mutual_fund", R"({"reffNo":"R1","invNo":"7001F","invAmount":"1,000,000.50","cif":"C01","productCode":"MF01"})",
     "/kp-aperd/v3/Transaction/Subscribe", ORDER, false, "POST",
     R"({"cif":"C01","inv_no":"7001F","product_code":"MF01","inv_amount":"1,000,000.50","reff_no":"R1"})"},
    {"buy_mutual_fund", R"({"productCode":"","invAmount":" 1e3","cif":"","reffNo":"","invNo":""})",
     "/kp-aperd/v3/Transaction/Subscribe", ORDER, false, "POST",
     R"({"cif":"","inv_no":"","product_code":"","inv_amount":" 1e3","reff_no":""})"},
    {"post_redeem", R"({"invNo":"7001F","reffNo":"R2","cif":"C01","isFull":"maybe","unit":"0.123456","productCode":"MF01"})",
     "/kp-aperd/v3/Transaction/Redemption", ORDER, false, "POST",
     R"({"product_code":"MF01","unit":"0.123456","cif":"C01","inv_no":"7001F","is_full":"maybe","reff_no":"R2"})"},
    {"switching_mutual_fund",
     R"({"invNo":"7001F","reffNo":"R3","cif":"C01","unit":"0.12345","productCodeIn":"MF02","productCodeOut":"MF01"})",
     "/kp-aperd/v3/Transaction/Switching", ORDER, false, "POST",
     R"({"cif":"C01","inv_no":"7001F","product_code_in":"MF02","product_code_out":"MF01","reff_no":"R3","unit":"0.12345"})"},
    {"post_cancel_order_mf", R"({"invNo":"7001F","cif":"C01","docNo":"D1"})", "/kp-aperd/v3/Transaction/CancelOrder",
     CANCELLED, false, "POST", R"({"doc_no":"D1","cif":"C01","inv_no":"7001F"})"},
    // The two legs are sent as given, even the same number twice.
    {"post_cancel_order_switching_mf", R"({"invNo":"7001F","cif":"C01","docNoOut":"D2","docNoIn":"D2"})",
     "/kp-aperd/v3/Transaction/CancelOrderSwitching", CANCELLED, false, "POST",
     R"({"doc_no_in":"D2","doc_no_out":"D2","cif":"C01","inv_no":"7001F"})"},
    // The lists: seven segments in their own order, each percent-encoded, an empty one left empty.
    {"get_order_list_mf",
     R"({"transactionStatus":"A","page":"1","limit":"20","clientCode":"7001F","cif":"C01","endDate":"20251231","startDate":"20251201"})",
     "/kp-aperd/v3/Transaction/Orderlist/20251201/20251231/C01/7001F/20/1/A", "[]"},
    {"get_order_list_mf",
     R"({"startDate":"2025/12/01","endDate":"","cif":"C 1","clientCode":"70?1F","limit":"20","page":"2","transactionStatus":"A"})",
     "/kp-aperd/v3/Transaction/Orderlist/2025%2F12%2F01//C%201/70%3F1F/20/2/A", "[]"},
    {"get_order_list_swithcing_mf",
     R"({"startDate":"20251201","endDate":"20251231","cif":"C01","clientCode":"7001F","limit":"20","page":"1","transactionStatus":"A"})",
     "/kp-aperd/v3/Transaction/OrderlistSwitching/20251201/20251231/C01/7001F/20/1/A", "[[]]"},
    // One product's transactions: 20 rows a page and the status filter A, whatever the arguments.
    {"get_transaction_order_item",
     R"({"prdCode":"MF/01","page":"3","clientCode":"7001F","userCif":"C01","dateTo":"20251231","dateFrom":"20250701"})",
     "/kp-aperd/v3/Transaction/OrderlistByProduct/20250701/20251231/C01/7001F/20/3/A/MF%2F01", "[]"},
    {"get_transaction_order_item",
     R"({"prdCode":"","page":"","clientCode":"","userCif":"","dateTo":"","dateFrom":""})",
     "/kp-aperd/v3/Transaction/OrderlistByProduct/////20//A/", "[]"},
    // The holdings: the last segment of all of them always 0.
    {"get_mutual_fund_portfolio", R"({"userCif":"C01","clientCodeF":"7001F"})",
     "/kp-aperd/v3/Account/Portfolio/7001F/C01/0", "[]"},
    {"get_mutual_fund_portfolio", R"({"userCif":"","clientCodeF":"70 1F"})", "/kp-aperd/v3/Account/Portfolio/70%201F//0",
     "[]"},
    {"get_mutual_fund_portfolio_per_product", R"({"id":"MF01","userCif":"C01","clientCodeF":"7001F"})",
     "/kp-aperd/v3/Account/PortfolioPerProduct/7001F/C01/MF01", "[]"},
    {"get_mutual_fund_portfolio_per_product", R"({"id":"..","userCif":"C01","clientCodeF":"7001F"})",
     "/kp-aperd/v3/Account/PortfolioPerProduct/7001F/C01/%2E%2E", "[]"},
    {"get_watch_list_portfolio", R"({"clientCodeF":"7001F","userCif":"C01"})",
     "/kp-aperd/v3/Account/GetWatchlistPortfolio/7001F/C01", "[]"},
    {"get_watch_list_portfolio", R"({"clientCodeF":"","userCif":""})", "/kp-aperd/v3/Account/GetWatchlistPortfolio//",
     "[]"},
};

TEST_F(FundsTest, EachCommandSendsItsRequest) {
  expect_requests(WIRE);
}

TEST_F(FundsTest, MistypedArgumentsAreRefusedBeforeAnyRequest) {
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
      // Money and units only as texts: a number, a boolean or null is refused and nothing goes out.
      {"buy_mutual_fund", R"({"productCode":"MF01","invAmount":1000000,"cif":"C01","reffNo":"R","invNo":"7001F"})"},
      {"buy_mutual_fund", R"({"invAmount":"1","cif":"C01","reffNo":"R","invNo":"7001F"})"},
      {"post_redeem", R"({"productCode":"MF01","unit":"1","isFull":true,"cif":"C01","reffNo":"R","invNo":"7001F"})"},
      {"post_redeem", R"({"productCode":"MF01","unit":1.5,"isFull":"false","cif":"C01","reffNo":"R","invNo":"7001F"})"},
      {"switching_mutual_fund",
       R"({"productCodeOut":"A","productCodeIn":"B","unit":0.12345,"cif":"C01","reffNo":"R","invNo":"7001F"})"},
      {"post_cancel_order_mf", R"({"docNo":17,"cif":"C01","invNo":"7001F"})"},
      {"post_cancel_order_switching_mf", R"({"docNoIn":"1","cif":"C01","invNo":"7001F"})"},
      {"get_order_list_mf",
       R"({"startDate":"a","endDate":"b","cif":"c","clientCode":"d","limit":20,"page":"1","transactionStatus":"A"})"},
      {"get_order_list_swithcing_mf", R"({"startDate":"a","endDate":"b","cif":"c","clientCode":"d","limit":"20"})"},
      {"get_transaction_order_item",
       R"({"dateFrom":"a","dateTo":"b","userCif":"c","clientCode":"d","page":1,"prdCode":"MF01"})"},
      {"get_mutual_fund_portfolio", R"({"clientCodeF":"7001F"})"},
      {"get_mutual_fund_portfolio_per_product", R"({"clientCodeF":"7001F","userCif":"C01","id":null})"},
      {"get_watch_list_portfolio", R"({"clientCodeF":7001,"userCif":"C01"})"},
  };
  expect_refused_before_any_request(refused);
}

}  // namespace
}  // namespace kovraplus::funds::testing
