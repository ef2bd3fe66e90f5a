// The answer and request records of the fund catalogue, the risk profile, the favourites, the fund
// watchlist and the simulation. Every record is read strictly: exact keys, unknown keys skipped, a
// declared key given twice or a required one missing fails the answer, and each record may also
// come as the array of its values in declaration order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>
#include <boost/json/value.hpp>

#include "api/envelope.h"
#include "api/watchlist_names.h"
#include "command/answer.h"

namespace kovraplus::funds {

using std::int64_t;
using std::optional;
using std::string;
using std::vector;
using Json = boost::json::value;

// ---- the catalogue ----

// One product of the old list: texts, optional texts, and figures whose integer and real classes
// the service keeps apart (a rank of 2.0 fails, a performance of 2 reads as 2.0).
struct ASMGProductData {
  bool _from_cache = false;
  string id, shortname, name, mi_id, mi_name, mi_logo;
  optional<string> mf_age, mf_launch_date, category;
  string type, type_desc;
  Json subcr_fee;
  double subcr_min_val = 0;
  int64_t topup_min_val = 0;
  optional<string> nav, nav_date, aum, r_fee_before, r_fee_after;
  double perf_1d = 0, perf_1w = 0, perf_1m = 0, perf_3m = 0, perf_6m = 0, perf_mtd = 0, perf_ytd = 0, perf_1y = 0,
         perf_3y = 0, perf_5y = 0;
  Json rank_3m;
  int64_t rank_6m = 0, rank_1y = 0, rank_3y = 0, rank_5y = 0;
  int64_t aum_mi = 0, aum_mi_dollar = 0;
  double aum_unit = 0, sharpe_1y = 0;
};
BOOST_DESCRIBE_STRUCT(ASMGProductData, (),
                      (_from_cache, id, shortname, name, mi_id, mi_name, mi_logo, mf_age, mf_launch_date, category,
                       type, type_desc, subcr_fee, subcr_min_val, topup_min_val, nav, nav_date, aum, r_fee_before,
                       r_fee_after, perf_1d, perf_1w, perf_1m, perf_3m, perf_6m, perf_mtd, perf_ytd, perf_1y, perf_3y,
                       perf_5y, rank_3m, rank_6m, rank_1y, rank_3y, rank_5y, aum_mi, aum_mi_dollar, aum_unit,
                       sharpe_1y))
using ASMGProductList = vector<ASMGProductData>;

// One product of the new list: the manager's code besides, and the ranks and the manager's AUM
// optional.
struct ASMGProductDataNew {
  bool _from_cache = false;
  string id, shortname, name, mi_id, mi_name, mi_shortname, mi_logo;
  optional<string> mf_age, mf_launch_date, category;
  string type, type_desc;
  Json subcr_fee;
  double subcr_min_val = 0;
  int64_t topup_min_val = 0;
  optional<string> nav, nav_date, aum, r_fee_before, r_fee_after;
  double perf_1d = 0, perf_1w = 0, perf_1m = 0, perf_3m = 0, perf_6m = 0, perf_mtd = 0, perf_ytd = 0, perf_1y = 0,
         perf_3y = 0, perf_5y = 0;
  optional<Json> rank_3m;
  optional<int64_t> rank_6m, rank_1y, rank_3y, rank_5y;
  optional<int64_t> aum_mi;
  int64_t aum_mi_dollar = 0;
  double aum_unit = 0, sharpe_1y = 0;
};
BOOST_DESCRIBE_STRUCT(ASMGProductDataNew, (),
                      (_from_cache, id, shortname, name, mi_id, mi_name, mi_shortname, mi_logo, mf_age, mf_launch_date,
                       category, type, type_desc, subcr_fee, subcr_min_val, topup_min_val, nav, nav_date, aum,
                       r_fee_before, r_fee_after, perf_1d, perf_1w, perf_1m, perf_3m, perf_6m, perf_mtd, perf_ytd,
                       perf_1y, perf_3y, perf_5y, rank_3m, rank_6m, rank_1y, rank_3y, rank_5y, aum_mi, aum_mi_dollar,
                       aum_unit, sharpe_1y))
using ASMGProductListNew = vector<ASMGProductDataNew>;

// One product's detail: every member required and passed on as the JSON it came as, null included.
struct ASMGProductDetailData {
  Json _from_cache, id, name, invest_objective, type_desc, launch_date, mi, mi_desc, custodian, custodian_desc, nav,
      nav_dt, subcr_fee, subcr_min_val, red_min_val, min_balance_val, topup_min_val, redempt_fee, redempt_days, aum,
      prospectus_link, fundfact_link, product_bank, product_bank_acc, product_bank_name, tnc_subs, tnc_red,
      mf_rating, mf_switchingin_fee_perc, mf_switchingout_fee_perc, subs_bank_logo;
};
BOOST_DESCRIBE_STRUCT(ASMGProductDetailData, (),
                      (_from_cache, id, name, invest_objective, type_desc, launch_date, mi, mi_desc, custodian,
                       custodian_desc, nav, nav_dt, subcr_fee, subcr_min_val, red_min_val, min_balance_val,
                       topup_min_val, redempt_fee, redempt_days, aum, prospectus_link, fundfact_link, product_bank,
                       product_bank_acc, product_bank_name, tnc_subs, tnc_red, mf_rating, mf_switchingin_fee_perc,
                       mf_switchingout_fee_perc, subs_bank_logo))
using ASMGProductDetailList = vector<ASMGProductDetailData>;

struct ProductPorto {
  string name, type;
};
BOOST_DESCRIBE_STRUCT(ProductPorto, (), (name, type))

// A product's allocation (the page's pie series, passed on as received) and its holdings.
struct ProductComposition {
  bool _from_cache = false;
  string prd_code, prd_name, nav, nav_date;
  vector<Json> product_info;
  vector<ProductPorto> product_porto;
};
BOOST_DESCRIBE_STRUCT(ProductComposition, (), (_from_cache, prd_code, prd_name, nav, nav_date, product_info, product_porto))
using ProductCompositionList = vector<ProductComposition>;

struct NavInfo {
  double nav = 0;
  string nav_date;
};
BOOST_DESCRIBE_STRUCT(NavInfo, (), (nav, nav_date))

// The NAV series of a range with the fund's figures; the risk-adjusted return is an integer, every
// other figure a real.
struct PortfolioProductGraph {
  bool _from_cache = false;
  double alpha_ratio = 0, beta_ratio = 0, change_nav = 0, curr_nav = 0, growth_5y = 0;
  string interval;
  double jansen_alpha = 0;
  optional<vector<NavInfo>> nav_info;
  double percent_nav = 0, prev_nav = 0;
  string product_id;
  int64_t risk_adjusted_return = 0;
  double sharpe_ratio = 0, yoy_growth = 0;
};
BOOST_DESCRIBE_STRUCT(PortfolioProductGraph, (),
                      (_from_cache, alpha_ratio, beta_ratio, change_nav, curr_nav, growth_5y, interval, jansen_alpha,
                       nav_info, percent_nav, prev_nav, product_id, risk_adjusted_return, sharpe_ratio, yoy_growth))

struct AumNavInfo {
  double aum = 0;
  string aum_date;
};
BOOST_DESCRIBE_STRUCT(AumNavInfo, (), (aum, aum_date))

struct AumProductGraph {
  bool _from_cache = false;
  string product_id;
  double last_aum = 0, first_aum = 0, change_aum = 0, percent_aum = 0;
  string interval;
  optional<vector<AumNavInfo>> nav_info;
};
BOOST_DESCRIBE_STRUCT(AumProductGraph, (),
                      (_from_cache, product_id, last_aum, first_aum, change_aum, percent_aum, interval, nav_info))

// A switch target: every member passed on as the JSON it came as; five of them may be left out.
struct MutualFundSwitchByMi {
  Json _from_cache, id, shortname, name, mi_id, mi_name, mi_logo, mf_age, mf_launch_date;
  optional<Json> category;
  Json type, type_desc;
  optional<Json> subcr_fee;
  Json subcr_min_val, topup_min_val, nav, nav_date, aum;
  optional<Json> r_fee_before, r_fee_after;
  Json perf_1d, perf_1w, perf_1m, perf_3m, perf_6m, perf_mtd, perf_ytd, perf_1y, perf_3y, perf_5y;
  optional<Json> rank_3m;
  Json rank_6m, rank_1y, rank_3y, rank_5y, aum_mi, aum_mi_dollar, aum_unit, sharpe_1y;
};
BOOST_DESCRIBE_STRUCT(MutualFundSwitchByMi, (),
                      (_from_cache, id, shortname, name, mi_id, mi_name, mi_logo, mf_age, mf_launch_date, category,
                       type, type_desc, subcr_fee, subcr_min_val, topup_min_val, nav, nav_date, aum, r_fee_before,
                       r_fee_after, perf_1d, perf_1w, perf_1m, perf_3m, perf_6m, perf_mtd, perf_ytd, perf_1y, perf_3y,
                       perf_5y, rank_3m, rank_6m, rank_1y, rank_3y, rank_5y, aum_mi, aum_mi_dollar, aum_unit,
                       sharpe_1y))
using MutualFundSwitchList = vector<MutualFundSwitchByMi>;

struct MutualResponseData {
  string productId, displayName, productCategory, descriptionHeading, description;
};
BOOST_DESCRIBE_STRUCT(MutualResponseData, (), (productId, displayName, productCategory, descriptionHeading, description))

// The recommended funds; "data" missing or null: no list.
struct MutualResponse : api::Envelope<optional<vector<MutualResponseData>>> {};
BOOST_DESCRIBE_STRUCT(MutualResponse, (api::Envelope<optional<vector<MutualResponseData>>>), ())

struct Ideas {
  int64_t id = 0;
  string thumbnail, title, description;
  vector<string> products;
};
BOOST_DESCRIBE_STRUCT(Ideas, (), (id, thumbnail, title, description, products))

// The ideas; unlike the recommendations, "data" is required.
struct InvestmentIdeas : api::Envelope<vector<Ideas>> {};
BOOST_DESCRIBE_STRUCT(InvestmentIdeas, (api::Envelope<vector<Ideas>>), ())

// ---- the fund list kept in the session table ----

// One fund of the stored list; its keys in byte order, as the stored store writes them.
struct ListMutualFund {
  optional<string> aum;
  int64_t aumMi = 0, aumMiDollar = 0, aumUnit = 0;
  string id;
  optional<string> mfAge, mfLaunchDate;
  string miId, miLogo, miName, name;
  optional<string> nav, navDate;
  double perf1d = 0, perf1m = 0, perf1w = 0, perf1y = 0, perf3m = 0, perf3y = 0, perf5y = 0, perf6m = 0,
         perfMtd = 0, perfYtd = 0;
  optional<string> rFeeAfter, rFeeBefore;
  int64_t rank1y = 0, rank3y = 0, rank5y = 0, rank6m = 0;
  double sharpe1y = 0;
  string shortname;
  int64_t subcrMinVal = 0, topupMinVal = 0;
  string type, typeDesc;
};
BOOST_DESCRIBE_STRUCT(ListMutualFund, (),
                      (aum, aumMi, aumMiDollar, aumUnit, id, mfAge, mfLaunchDate, miId, miLogo, miName, name, nav,
                       navDate, perf1d, perf1m, perf1w, perf1y, perf3m, perf3y, perf5y, perf6m, perfMtd, perfYtd,
                       rFeeAfter, rFeeBefore, rank1y, rank3y, rank5y, rank6m, sharpe1y, shortname, subcrMinVal,
                       topupMinVal, type, typeDesc))

struct MutualFundState {
  vector<ListMutualFund> listMutualFund;
};
BOOST_DESCRIBE_STRUCT(MutualFundState, (), (listMutualFund))

// The persisted store: its state and a version that is read and not used.
struct AllMutual {
  MutualFundState state;
  int64_t version = 0;
};
BOOST_DESCRIBE_STRUCT(AllMutual, (), (state, version))

// ---- the risk profile ----

struct RiskProfileComposition {
  int64_t pasar_uang = 0, pendapatan_tetap = 0;
};
BOOST_DESCRIBE_STRUCT(RiskProfileComposition, (), (pasar_uang, pendapatan_tetap))

struct GetRiskProfileResponse {
  bool _from_cache = false;
  RiskProfileComposition risk_profile_composition;
  string risk_profile_type, risk_profile_type_desc, last_update;
};
BOOST_DESCRIBE_STRUCT(GetRiskProfileResponse, (),
                      (_from_cache, risk_profile_composition, risk_profile_type, risk_profile_type_desc, last_update))

struct UpdateRiskProfileResponse {
  string status, msg;
};
BOOST_DESCRIBE_STRUCT(UpdateRiskProfileResponse, (), (status, msg))

// ---- the favourites: one answer shape, a type each so that the reader's texts name it ----

struct AddFavoriteMutualFundResponse {
  string msg, status;
};
BOOST_DESCRIBE_STRUCT(AddFavoriteMutualFundResponse, (), (msg, status))

struct DeleteFavoriteMutualFundResponse : AddFavoriteMutualFundResponse {};
BOOST_DESCRIBE_STRUCT(DeleteFavoriteMutualFundResponse, (AddFavoriteMutualFundResponse), ())

// ---- the simulation ----

struct CalcSimulationData {
  int64_t totalInvestasi = 0, untungRugi = 0;
};
BOOST_DESCRIBE_STRUCT(CalcSimulationData, (), (totalInvestasi, untungRugi))

struct CalcSimulationResponse : api::Envelope<CalcSimulationData> {};
BOOST_DESCRIBE_STRUCT(CalcSimulationResponse, (api::Envelope<CalcSimulationData>), ())

// The answer with the members of every object inside its passed-on JSON values in ascending order.
template <class R>
command::Answer with_sorted_members(R&& answer);

}  // namespace kovraplus::funds
