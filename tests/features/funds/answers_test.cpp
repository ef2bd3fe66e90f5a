// What the page receives from the funds commands, one test per answer family: the two product
// lists with their integer and real classes, the detail and switch targets passed on as received,
// the composition, the NAV and AUM graphs, the recommendations and ideas, the risk profile, the
// favourites, the fund watchlist and the simulation.
#include <span>
#include <string>
#include <vector>

#include "features/funds/commands.h"
#include "support/feature_test.h"

namespace kovraplus::funds::testing {
namespace {

using kovraplus::test::AnswerCase;
using kovraplus::test::FakeResponse;
using FundsTest = kovraplus::test::FeatureTest<&commands>;

// Has no status member, unlike the error of a failed HTTP call in the last test of this file, so
// the page can tell the two apart.
constexpr const char* UNDECODABLE = R"({"body":"error decoding response body","message":"Struct Deserialization error"})";

// One 200 body and what the page receives; no page: the decoding failure.
struct Reply {
  // Owned by the row, which lets the tables build bodies by joining and editing temporary strings.
  std::string body;
  // Points to text owned elsewhere, which has to live until expect_pages returns. Left out of a
  // row it stays null, which is how the failing rows below are written.
  const char* page = nullptr;
};

// Gives the tests below one helper for tables of 200 replies. The test of failed calls uses the
// plain feature fixture instead.
class Answers : public FundsTest {
 protected:
  // Runs all replies against one command with the same arguments, path and method. Taking a span
  // lets a caller pass part of a table, as the shorter checks of sibling commands do.
  void expect_pages(const char* command, const char* args, const char* path, std::span<const Reply> replies,
                    const char* method = "GET") {
    std::vector<AnswerCase> cases;
    for (const Reply& r : replies) {
      // Success is expected exactly when the row has a page. Since the status is 200 in all rows,
      // a failure here comes from the body.
      cases.push_back(AnswerCase{command, args, path, FakeResponse::json(200, r.body), r.page != nullptr,
                                 r.page ? r.page : UNDECODABLE, method});
    }
    expect_answers(cases);
  }
};

// A product of the old list with the members a case changes laid over it; keys in another order
// than the record's, and one the record does not declare.
std::string product(const std::string& over = "") {
  // The extra members go in just before the closing brace, so they must begin with a comma. They
  // are added and do not replace anything: naming a key already present yields that key twice, so
  // a test that wants a new value must also cut out the old one.
  return R"({"id":"MF01","_from_cache":true,"shortname":"S","name":"N","mi_id":"MI","mi_name":"M","mi_logo":"L",)"
         R"("type":"3","type_desc":"Money Market","subcr_fee":0,"subcr_min_val":10000,"topup_min_val":10000,)"
         R"("nav":"1000.5","perf_1d":2,"perf_1w":0.1,"perf_1m":0,"perf_3m":0,"perf_6m":0,"perf_mtd":0,"perf_ytd":0,)"
         R"("perf_1y":1.5,"perf_3y":0,"perf_5y":0,"rank_3m":null,"rank_6m":1,"rank_1y":2,"rank_3y":3,"rank_5y":4,)"
         R"("aum_mi":5,"aum_mi_dollar":6,"aum_unit":7,"sharpe_1y":0.25,"extra":{"x":1})" +
         over + "}";
}

// The numbers show the class of each member. subcr_min_val is real, so 10000 becomes 10000.0,
// while topup_min_val is an integer and stays 10000; likewise aum_unit turns into 7.0 and aum_mi
// stays 5. Optional members that the body leaves out, such as mf_age or nav_date, appear as null,
// and the undeclared extra is gone.
constexpr const char* PRODUCT_PAGE =
    R"({"_from_cache":true,"id":"MF01","shortname":"S","name":"N","mi_id":"MI","mi_name":"M","mi_logo":"L",)"
    R"("mf_age":null,"mf_launch_date":null,"category":null,"type":"3","type_desc":"Money Market","subcr_fee":0,)"
    R"("subcr_min_val":10000.0,"topup_min_val":10000,"nav":"1000.5","nav_date":null,"aum":null,"r_fee_before":null,)"
    R"("r_fee_after":null,"perf_1d":2.0,"perf_1w":0.1,"perf_1m":0.0,"perf_3m":0.0,"perf_6m":0.0,"perf_mtd":0.0,)"
    R"("perf_ytd":0.0,"perf_1y":1.5,"perf_3y":0.0,"perf_5y":0.0,"rank_3m":null,"rank_6m":1,"rank_1y":2,"rank_3y":3,)"
    R"("rank_5y":4,"aum_mi":5,"aum_mi_dollar":6,"aum_unit":7.0,"sharpe_1y":0.25})";

// Both classes accept a whole number, so the page text is what tells them apart: a member moved to
// the other class would gain or lose its ".0".
TEST_F(Answers, TheOldProductListKeepsItsIntegerAndRealClassesApart) {
  const std::string page = std::string("[") + PRODUCT_PAGE + "]";
  // The 13 is the length of "subcr_fee":0 with its quotes. The position is searched in a second
  // copy of the same text, so it is valid for the one being edited.
  const std::string fee_text = "[" + std::string(PRODUCT_PAGE).replace(std::string(PRODUCT_PAGE).find(R"("subcr_fee":0)"),
                                                                       13, R"("subcr_fee":"Free")") + "]";
  // The edits search a literal and replace as many characters as it has, so both must change
  // together: 11 for "rank_6m":1, 14 for the nav member, 19 for the cache flag with its comma. In
  // the "Free" row the old fee is removed and the new one added at the end; the position found in
  // the plain product still fits, because additions come after it. The last row keeps both ids and
  // fails for the duplicate key.
  const Reply replies[] = {
      {"[]", "[]"},
      {"[" + product() + "]", page.c_str()},
      // A fee or a rank of three months passes on as the JSON it came as.
      {"[" + product(R"(,"subcr_fee":"Free")").replace(product().find(R"("subcr_fee":0,)"), 14, "") + "]",
       fee_text.c_str()},
      // A rank of 2.0, a null rank, a numeric NAV, a text performance: the whole list fails.
      {"[" + product().replace(product().find(R"("rank_6m":1)"), 11, R"("rank_6m":2.0)") + "]"},
      {"[" + product().replace(product().find(R"("rank_6m":1)"), 11, R"("rank_6m":null)") + "]"},
      {"[" + product().replace(product().find(R"("nav":"1000.5")"), 14, R"("nav":1000.5)") + "]"},
      {"[" + product().replace(product().find(R"("perf_1d":2)"), 11, R"("perf_1d":"2")") + "]"},
      // One element without its cache flag fails every element; so does a wrapping object.
      {"[" + product() + "," + product().replace(product().find(R"("_from_cache":true,)"), 19, "") + "]"},
      {R"({"data":[]})"},
      {"[" + product(R"(,"id":"MF02")") + "]"},
  };
  // clearCache is the text "0" for this command and the last segment of the path.
  expect_pages("get_asmg_product_list", R"({"clearCache":"0"})", "/kp-aperd/v2/Product/List/0", replies);
  // Here clearCache is the number 0, and the path has the product ids before it. The first two
  // rows, an empty list and one plain product, are enough to show that the command reads the same
  // record.
  expect_pages("get_asmg_product_some_list", R"({"productIdList":"MF01","clearCache":0})",
               "/kp-aperd/v2/Product/SomeList/MF01/0", std::span(replies, 2));
}

// This record resembles the old one but has its own rules: nav and the ranks may be absent, while
// mi_shortname must be there.
TEST_F(Answers, TheNewProductListHasTheManagersCodeAndOptionalRanks) {
  // Leaves out nav, aum_mi and three of the ranks. rank_3m holds the text "5" next to a numeric
  // rank_6m, since the first passes any JSON on and the second takes integers.
  const std::string body = R"([{"_from_cache":false,"id":"MF01","shortname":"S","name":"N","mi_id":"MI","mi_name":"M",)"
                           R"("mi_shortname":"MC","mi_logo":"L","type":"5","type_desc":"Equity","subcr_fee":null,)"
                           R"("subcr_min_val":1.5,"topup_min_val":0,"perf_1d":0,"perf_1w":0,"perf_1m":0,"perf_3m":0,)"
                           R"("perf_6m":0,"perf_mtd":0,"perf_ytd":0,"perf_1y":0,"perf_3y":0,"perf_5y":-1.25,)"
                           R"("rank_3m":"5","rank_6m":5,"aum_mi_dollar":9,"aum_unit":1,"sharpe_1y":0}])";
  // Absent members come back as null in their declared places, and mi_shortname stands between
  // mi_name and mi_logo. subcr_min_val is real here too and keeps 1.5, and topup_min_val stays the
  // integer 0.
  const char* page = R"([{"_from_cache":false,"id":"MF01","shortname":"S","name":"N","mi_id":"MI","mi_name":"M",)"
                     R"("mi_shortname":"MC","mi_logo":"L","mf_age":null,"mf_launch_date":null,"category":null,)"
                     R"("type":"5","type_desc":"Equity","subcr_fee":null,"subcr_min_val":1.5,"topup_min_val":0,)"
                     R"("nav":null,"nav_date":null,"aum":null,"r_fee_before":null,"r_fee_after":null,"perf_1d":0.0,)"
                     R"("perf_1w":0.0,"perf_1m":0.0,"perf_3m":0.0,"perf_6m":0.0,"perf_mtd":0.0,"perf_ytd":0.0,)"
                     R"("perf_1y":0.0,"perf_3y":0.0,"perf_5y":-1.25,"rank_3m":"5","rank_6m":5,"rank_1y":null,)"
                     R"("rank_3y":null,"rank_5y":null,"aum_mi":null,"aum_mi_dollar":9,"aum_unit":1.0,"sharpe_1y":0.0}])";
  // Each failing body starts as a copy of the good one and gets one change, so the refusal can be
  // put down to that change.
  std::string no_manager_code = body;
  // The 20 characters are the member with its trailing comma, which keeps the remaining text valid
  // JSON.
  no_manager_code.erase(no_manager_code.find(R"("mi_shortname":"MC",)"), 20);
  std::string fractional_rank = body;
  // 5.0 is a whole number in value but is not written as an integer, and that is enough to refuse
  // it.
  fractional_rank.replace(fractional_rank.find(R"("rank_6m":5)"), 11, R"("rank_6m":5.0)");
  std::string fractional_topup = body;
  // The minimum top-up does not accept a fraction, although subcr_min_val beside it does.
  fractional_topup.replace(fractional_topup.find(R"("topup_min_val":0)"), 17, R"("topup_min_val":10000.5)");
  // The rows without a page must fail. The last one is a valid empty list followed by a stray
  // letter, which shows that the whole body has to be consumed.
  const Reply replies[] = {{body, page}, {no_manager_code}, {fractional_rank}, {fractional_topup}, {"[] x"}};
  expect_pages("get_asmg_product_list_new", R"({"clearCache":"0"})", "/kp-aperd/v2/Product/List/new/0", replies);
}

// Numbers here are not sorted into integer and real classes: what came as 1 leaves as 1, and what
// came as 1.0 leaves as 1.0.
TEST_F(Answers, DetailAndSwitchTargetsPassTheirValuesOnAsReceived) {
  // Mixes the kinds on purpose: a null name, a fee given as text, an object and an array. The nav
  // of 1.50 checks how a number with a trailing zero is written.
  std::string detail = R"({"_from_cache":false,"id":"MF01","name":null,"invest_objective":"grow","type_desc":"Equity",)"
                       R"("launch_date":"200101","mi":"MI","mi_desc":"M","custodian":"","custodian_desc":"",)"
                       R"("nav":1.50,"nav_dt":"251201","subcr_fee":"Free","subcr_min_val":10000,"red_min_val":0,)"
                       R"("min_balance_val":0,"topup_min_val":10000,"redempt_fee":1,"redempt_days":7,"aum":"1",)"
                       R"("prospectus_link":"p","fundfact_link":"f","product_bank":{"b":1,"a":2},)"
                       R"("product_bank_acc":[1,2],"product_bank_name":"B","tnc_subs":"","tnc_red":"","mf_rating":5,)"
                       R"("mf_switchingin_fee_perc":0.5,"mf_switchingout_fee_perc":0,"subs_bank_logo":""})";
  // The value is passed on, not its spelling: 1.50 becomes 1.5, and the keys inside product_bank
  // come out sorted, a before b. The null name stays null.
  const char* detail_page =
      R"([{"_from_cache":false,"id":"MF01","name":null,"invest_objective":"grow","type_desc":"Equity",)"
      R"("launch_date":"200101","mi":"MI","mi_desc":"M","custodian":"","custodian_desc":"","nav":1.5,)"
      R"("nav_dt":"251201","subcr_fee":"Free","subcr_min_val":10000,"red_min_val":0,"min_balance_val":0,)"
      R"("topup_min_val":10000,"redempt_fee":1,"redempt_days":7,"aum":"1","prospectus_link":"p","fundfact_link":"f",)"
      R"("product_bank":{"a":2,"b":1},"product_bank_acc":[1,2],"product_bank_name":"B","tnc_subs":"","tnc_red":"",)"
      R"("mf_rating":5,"mf_switchingin_fee_perc":0.5,"mf_switchingout_fee_perc":0,"subs_bank_logo":""}])";
  // Presence is what counts in the detail: an empty tnc_red is accepted, a missing one fails the
  // reply.
  std::string no_tnc = detail;
  // Removes 13 characters, the member and its comma.
  no_tnc.erase(no_tnc.find(R"("tnc_red":"",)"), 13);
  const Reply details[] = {{"[" + detail + "]", detail_page}, {"[" + no_tnc + "]"}};
  // Product id and cache flag become the last two path segments, in that order.
  expect_pages("get_asmg_product_detail", R"({"productId":"MF01","clearCache":0})", "/kp-aperd/v2/Product/Detail/MF01/0",
               details);

  // The five optional members may be left out and come back as null.
  const std::string target = R"({"_from_cache":0,"id":"X","shortname":"S","name":"N","mi_id":"MI","mi_name":"M",)"
                             R"("mi_logo":"L","mf_age":"1","mf_launch_date":"200101","type":"1","type_desc":"B",)"
                             R"("subcr_min_val":1,"topup_min_val":1,"nav":"1","nav_date":"d","aum":"1","perf_1d":1,)"
                             R"("perf_1w":1,"perf_1m":1,"perf_3m":1,"perf_6m":1,"perf_mtd":1,"perf_ytd":1,"perf_1y":1,)"
                             R"("perf_3y":1,"perf_5y":1,"rank_6m":1,"rank_1y":1,"rank_3y":1,"rank_5y":1,"aum_mi":1,)"
                             R"("aum_mi_dollar":1,"aum_unit":1,"sharpe_1y":1.0})";
  // The five members that are null here are category, subcr_fee, r_fee_before, r_fee_after and
  // rank_3m. perf_1d stays 1, where the product lists would write 1.0, and the cache flag may even
  // be the number 0.
  const char* target_page =
      R"([{"_from_cache":0,"id":"X","shortname":"S","name":"N","mi_id":"MI","mi_name":"M","mi_logo":"L",)"
      R"("mf_age":"1","mf_launch_date":"200101","category":null,"type":"1","type_desc":"B","subcr_fee":null,)"
      R"("subcr_min_val":1,"topup_min_val":1,"nav":"1","nav_date":"d","aum":"1","r_fee_before":null,)"
      R"("r_fee_after":null,"perf_1d":1,"perf_1w":1,"perf_1m":1,"perf_3m":1,"perf_6m":1,"perf_mtd":1,"perf_ytd":1,)"
      R"("perf_1y":1,"perf_3y":1,"perf_5y":1,"rank_3m":null,"rank_6m":1,"rank_1y":1,"rank_3y":1,"rank_5y":1,)"
      R"("aum_mi":1,"aum_mi_dollar":1,"aum_unit":1,"sharpe_1y":1.0}])";
  // mf_age is optional in the product lists but required for a switch target, so the records
  // cannot share one set of rules.
  std::string no_age = target;
  no_age.erase(no_age.find(R"("mf_age":"1",)"), 13);
  const Reply targets[] = {{"[" + target + "]", target_page}, {"[" + no_age + "]"}};
  // The arguments are just miId and id; the closing 0 of the path is supplied by the command.
  expect_pages("get_list_switch_by_mi", R"({"miId":"MI","id":"X"})", "/kp-aperd/v2/Product/ListSwitchByMi/MI/X/0",
               targets);
}

// Declared members are checked for their type, while the elements of the composition lists are
// passed on unchecked.
TEST_F(Answers, CompositionAndGraphsKeepTheirSeries) {
  // product_info takes an object, an array and a null side by side. Its object comes in with y
  // first and leaves with name first, because keys of passed-on objects are sorted. The nav is a
  // text in this reply, so the second row fails on the number 1000.
  const Reply composition[] = {
      {R"([{"product_porto":[{"type":"Bond","name":"FR0087"}],"_from_cache":false,"prd_code":"MF01","prd_name":"N",)"
       R"("nav":"1000","nav_date":"251201","product_info":[{"y":60,"name":"Bonds"},["x",1.50],null]}])",
       R"([{"_from_cache":false,"prd_code":"MF01","prd_name":"N","nav":"1000","nav_date":"251201",)"
       R"("product_info":[{"name":"Bonds","y":60},["x",1.5],null],"product_porto":[{"name":"FR0087","type":"Bond"}]}])"},
      {R"([{"_from_cache":false,"prd_code":"MF01","prd_name":"N","nav":1000,"nav_date":"d","product_info":[],)"
       R"("product_porto":[]}])"},
  };
  expect_pages("get_asmg_product_composition", R"({"productId":"MF01"})", "/kp-aperd/v2/Product/Composition/MF01",
               composition);

  // Left without its closing brace so that the rows can add a nav_info member or close it as it
  // is.
  const std::string graph = R"({"_from_cache":false,"alpha_ratio":1,"beta_ratio":0.5,"change_nav":-2,"curr_nav":998,)"
                            R"("growth_5y":10,"interval":"daily","jansen_alpha":0,"percent_nav":-0.2,"prev_nav":1000,)"
                            R"("product_id":"MF01","risk_adjusted_return":3,"sharpe_ratio":1.25,"yoy_growth":4)";
  // The page text is cut in two around nav_info, which stands between jansen_alpha and percent_nav
  // in the record, wherever the body puts it.
  const char* graph_head = R"({"_from_cache":false,"alpha_ratio":1.0,"beta_ratio":0.5,"change_nav":-2.0,)"
                           R"("curr_nav":998.0,"growth_5y":10.0,"interval":"daily","jansen_alpha":0.0,)";
  // risk_adjusted_return stays 3 between real numbers such as 1000.0 and 4.0: it is the integer of
  // this record.
  const char* graph_tail = R"("percent_nav":-0.2,"prev_nav":1000.0,"product_id":"MF01","risk_adjusted_return":3,)"
                           R"("sharpe_ratio":1.25,"yoy_growth":4.0})";
  // Expected when the list is present. A point sent as an object and one sent as an array are both
  // written as objects, with nav as a real number.
  const std::string with_series = std::string(graph_head) +
                                  R"("nav_info":[{"nav":1000.0,"nav_date":"2025-12-01"},{"nav":998.0,"nav_date":"d"}],)" +
                                  graph_tail;
  // Serves two rows, since a null list and a missing list are the same to the page.
  const std::string without = std::string(graph_head) + R"("nav_info":null,)" + graph_tail;
  // Closed here because this row does not go on to add a series. Its missing nav_info is allowed,
  // so the fraction alone is what fails it.
  std::string fractional_return = graph + "}";
  // 24 is the length of the searched member; 3.5 does not fit an integer and is neither rounded
  // nor cut.
  fractional_return.replace(fractional_return.find(R"("risk_adjusted_return":3)"), 24, R"("risk_adjusted_return":3.5)");
  // Points in array form are read by position, nav before date: [998,"d"] works, and ["d",998]
  // fails the whole reply.
  const Reply graphs[] = {
      {graph + R"(,"nav_info":[{"nav":1000,"nav_date":"2025-12-01"},["d",998]]})"},  // array form in the wrong order
      {graph + R"(,"nav_info":[{"nav":1000,"nav_date":"2025-12-01"},[998,"d"]]})", with_series.c_str()},
      {graph + R"(,"nav_info":null})", without.c_str()},
      {graph + "}", without.c_str()},
      {fractional_return},
  };
  // The path order is filter, product, cache flag, which is also the order of the arguments.
  expect_pages("get_portfolio_product_graph", R"({"filter":"1m","productId":"MF01","clearCache":0})",
               "/kp-aperd/v2/Product/Graph/1m/MF01/0", graphs);

  // The points of this graph hold aum and aum_date, although the list is called nav_info as in the
  // other graph. Whole numbers are written as reals, 25 as 25.0. The refused row has neither
  // percent_aum nor nav_info.
  const Reply aum[] = {
      {R"({"interval":"daily","nav_info":[{"aum_date":"d","aum":5}],"_from_cache":true,"product_id":"MF01",)"
       R"("last_aum":5,"first_aum":4,"change_aum":1,"percent_aum":25})",
       R"({"_from_cache":true,"product_id":"MF01","last_aum":5.0,"first_aum":4.0,"change_aum":1.0,)"
       R"("percent_aum":25.0,"interval":"daily","nav_info":[{"aum":5.0,"aum_date":"d"}]})"},
      {R"({"_from_cache":true,"product_id":"MF01","last_aum":5,"first_aum":4,"change_aum":1,"interval":"daily"})"},
  };
  expect_pages("get_portfolio_product_aum_graph", R"({"filter":"1y","productId":"MF01","clearCache":0})",
               "/kp-aperd/v2/Product/AumGraph/1y/MF01/0", aum);
}

// The two replies share their outer members but differ on data: optional for recommendations,
// required for ideas.
TEST_F(Answers, RecommendationsMayLackTheirListWhereIdeasMayNot) {
  // The status in the body is plain data: 500 reaches the page as a success, because the HTTP
  // status was 200. Nor is length compared with the list, as 9 goes with one element. It must be
  // written as an integer, though, so 1.0 is refused.
  const Reply recommendations[] = {
      {R"({"status":500,"message":"m","length":9,"data":[{"description":"d","productId":"MF01","displayName":"N",)"
       R"("productCategory":"Equity","descriptionHeading":"h","x":1}]})",
       R"({"status":500,"message":"m","length":9,"data":[{"productId":"MF01","displayName":"N",)"
       R"("productCategory":"Equity","descriptionHeading":"h","description":"d"}]})"},
      {R"({"status":200,"message":"m","length":0})", R"({"status":200,"message":"m","length":0,"data":null})"},
      {R"({"status":200,"message":"m","length":0,"data":null})", R"({"status":200,"message":"m","length":0,"data":null})"},
      {R"({"status":200,"message":"m","length":1.0,"data":null})"},
  };
  expect_pages("get_mutual_recommendation", "{}", "/kp-reksadana-mobile/v1/pilihan/list", recommendations);

  // The first reply uses arrays at all levels: the outer four members, then the idea with id 7 and
  // its five members by position. An empty list is fine, but a missing or null one is not, and
  // product ids must be texts.
  const Reply ideas[] = {
      {R"([200,"m",1,[[7,"t.png","Title","Text",["MF01","MF02"]]]])",
       R"({"status":200,"message":"m","length":1,"data":[{"id":7,"thumbnail":"t.png","title":"Title",)"
       R"("description":"Text","products":["MF01","MF02"]}]})"},
      {R"({"status":200,"message":"m","length":0,"data":[]})", R"({"status":200,"message":"m","length":0,"data":[]})"},
      {R"({"status":200,"message":"m","length":0})"},
      {R"({"status":200,"message":"m","length":0,"data":null})"},
      {R"({"status":200,"message":"m","length":1,"data":[{"id":1,"thumbnail":"t","title":"T","description":"D",)"
       R"("products":[1]}]})"},
  };
  expect_pages("get_investment_ideas", "{}", "/kp-reksadana-mobile/v1/idea/list", ideas);
}

// Two replies of different shape: the profile with its nested composition, and the short
// acknowledgement of an update.
TEST_F(Answers, TheRiskProfileAndItsUpdate) {
  // The undeclared status is dropped and the keys are put in record order. The shares are integers
  // with no range check, so -5 passes and 40.0 does not. A null cache flag, a null composition and
  // a numeric risk_profile_type are each refused.
  const Reply profile[] = {
      {R"({"last_update":"2025-12-01","status":1,"risk_profile_type":"2","risk_profile_type_desc":"Moderate",)"
       R"("_from_cache":false,"risk_profile_composition":{"pendapatan_tetap":30,"pasar_uang":-5}})",
       R"({"_from_cache":false,"risk_profile_composition":{"pasar_uang":-5,"pendapatan_tetap":30},)"
       R"("risk_profile_type":"2","risk_profile_type_desc":"Moderate","last_update":"2025-12-01"})"},
      {R"({"_from_cache":null,"risk_profile_composition":{"pasar_uang":1,"pendapatan_tetap":1},)"
       R"("risk_profile_type":"2","risk_profile_type_desc":"","last_update":""})"},
      {R"({"_from_cache":false,"risk_profile_composition":null,"risk_profile_type":"2",)"
       R"("risk_profile_type_desc":"","last_update":""})"},
      {R"({"_from_cache":false,"risk_profile_composition":{"pasar_uang":40.0,"pendapatan_tetap":1},)"
       R"("risk_profile_type":"2","risk_profile_type_desc":"","last_update":""})"},
      {R"({"_from_cache":false,"risk_profile_composition":{"pasar_uang":1,"pendapatan_tetap":1},)"
       R"("risk_profile_type":2,"risk_profile_type_desc":"","last_update":""})"},
  };
  // The path has invNo before cif, the reverse of the order in the arguments. Swapping them would
  // ask for another account.
  expect_pages("get_risk_profile", R"({"cif":"C01","invNo":"7001F"})", "/kp-aperd/v3/Account/GetRiskProfile/7001F/C01",
               profile);

  // The status is a text such as "00"; the number 0 is refused, not converted.
  const Reply update[] = {
      {R"({"msg":"ok","status":"00","extra":1})", R"({"status":"00","msg":"ok"})"},
      {R"({"msg":"ok","status":0})"},
  };
  // Sent with PUT, and none of the three arguments appears in the path.
  expect_pages("update_risk_profile", R"({"riskProfileType":"9","cif":"C01","invNo":"7001F"})",
               "/kp-aperd/v3/Account/UpdateRiskProfile", update, "PUT");
}

// Adding and deleting have the same reply format, so one table serves both.
TEST_F(Answers, FavouritesAnswerTheirMessageAndStatus) {
  // The page gets msg before status, the reverse of the risk profile update, so the two
  // acknowledgements are not interchangeable as text. Both members are required and both are
  // texts; the data list is dropped.
  const Reply replies[] = {
      {R"({"status":"00","msg":"success","data":[1]})", R"({"msg":"success","status":"00"})"},
      {R"({"status":0,"msg":"success"})"},
      {R"({"status":"00"})"},
  };
  const char* args = R"({"productCode":"MF01","cif":"C01","invNo":"7001F"})";
  // Adding and deleting differ in method as well as in the last path segment, so both have to be
  // given.
  expect_pages("add_favorite_mutual_fund", args, "/kp-aperd/v3/Account/AddPortfolioWatchList", replies, "POST");
  expect_pages("delete_favorite_mutual_fund", args, "/kp-aperd/v3/Account/DeletePortfolioWatchList", replies, "DELETE");
}

// Reading, adding and deleting answer with the same record, which holds the whole list of names.
TEST_F(Answers, TheFundWatchlistIsWrittenAsTheWatchlistsAre) {
  // A missing list comes back as null and an empty one as [], so the page can tell them apart. One
  // number among the names fails the reply, and so does a status of 1.0.
  const Reply replies[] = {
      {R"({"data":["MF.A","MF.B"],"length":2,"message":"success","status":200,"x":null})",
       R"({"status":200,"message":"success","length":2,"data":["MF.A","MF.B"]})"},
      {R"({"status":200,"message":"success","length":0})", R"({"status":200,"message":"success","length":0,"data":null})"},
      {R"({"status":200,"message":"success","length":0,"data":[]})",
       R"({"status":200,"message":"success","length":0,"data":[]})"},
      {R"({"status":1.0,"message":"success","length":0,"data":[]})"},
      {R"({"status":200,"message":"success","length":0,"data":[1]})"},
  };
  // The full table runs for reading; the two changing commands below repeat just its first two
  // rows, one with names and one without a list.
  expect_pages("get_watchlist_mf", "{}", "/kp-account-detail/v1/oltuserprofile/watchlist", replies);
  expect_pages("add_watchlist_mf", R"({"productName":"MF.A"})", "/kp-account-detail/v1/oltuserprofile/watchlist/add",
               std::span(replies, 2), "PUT");
  // Takes the same argument as adding, but uses DELETE and a path of its own.
  expect_pages("delete_watchlist_mf", R"({"productName":"MF.A"})",
               "/kp-account-detail/v1/oltuserprofile/watchlist/delete", std::span(replies, 2), "DELETE");
}

// Amounts must arrive as integers and leave unchanged, the sign included.
TEST_F(Answers, TheSimulationKeepsItsIntegers) {
  // A loss of -250 is a valid result. Half a unit in totalInvestasi is refused, not rounded. The
  // inner record has no defaults, so an empty object and a null both fail, while undeclared
  // members at either level are skipped.
  const Reply replies[] = {
      {R"({"data":{"untungRugi":-250,"totalInvestasi":1500000,"x":1},"message":"ok","length":1,"status":200,"y":2})",
       R"({"status":200,"message":"ok","length":1,"data":{"totalInvestasi":1500000,"untungRugi":-250}})"},
      {R"({"status":200,"message":"ok","length":1,"data":{"totalInvestasi":1500000.5,"untungRugi":0}})"},
      {R"({"status":200,"message":"ok","length":1,"data":{}})"},
      {R"({"status":200,"message":"ok","length":1,"data":null})"},
  };
  // The amounts in the arguments need not agree with those in the reply; the answer is taken from
  // the server and not computed here.
  expect_pages("post_calc_simulation", R"({"productId":"MF01","nilaiInvestasi":1,"polaInvestasi":"S","mulaiInvestasi":1})",
               "/kp-reksadana-mobile/v1/calc/simulation", replies, "POST");
}

// Uses the cases directly, because the table helper above can produce nothing but status 200.
TEST_F(FundsTest, AFailedCallCarriesTheStatusAndTheServersText) {
  // The status is given to the page as a text, "404" and not 404, with the server's text under
  // body. A 204 also counts as a failure although it is in the success range: these commands need
  // a body, so it gets the general message and an empty text.
  const AnswerCase cases[] = {
      {"get_asmg_product_detail", R"({"productId":"MF01","clearCache":0})", "/kp-aperd/v2/Product/Detail/MF01/0",
       FakeResponse::text(404, "no such fund"), false,
       R"({"body":"no such fund","message":"Not found","status":"404"})"},
      {"get_asmg_product_list_new", R"({"clearCache":"0"})", "/kp-aperd/v2/Product/List/new/0",
       FakeResponse::text(204, ""), false,
       R"({"body":"","message":"Something went wrong handling this request","status":"204"})"},
  };
  expect_answers(cases);
}

}  // namespace
}  // namespace kovraplus::funds::testing
