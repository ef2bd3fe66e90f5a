// The sandbox's mutual funds, read with the client's own records: one catalogue that the old and
// new lists, the chosen few, the detail, the composition, the graphs and the switch targets all
// agree on; a risk profile per user that the recommendations follow; favourites and the fund
// watchlist kept per user and across a restart; a simulation that the served NAV history bears
// out; and refusals where a broker refuses.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "features/funds/records.h"
#include "routes/fixture.h"
#include "support/temp_dir.h"

namespace {

using namespace kovraplus::sandbox::route_tests;
namespace funds = kovraplus::funds;

constexpr const char* PRODUCT = "/kp-aperd/v2/Product/";
constexpr const char* ACCOUNT_ROUTES = "/kp-aperd/v3/Account/";
constexpr const char* WATCHLIST = "/kp-account-detail/v1/oltuserprofile/watchlist";
constexpr const char* SIMULATION = "/kp-reksadana-mobile/v1/calc/simulation";

class FundRoutes : public SandboxRoutes {
 protected:
  static std::vector<funds::ASMGProductData> catalogue() {
    return read_as<std::vector<funds::ASMGProductData>>(send("GET", std::string(PRODUCT) + "List/0", {bearer(app_token())}));
  }
  static const funds::ASMGProductData& of_type(const std::vector<funds::ASMGProductData>& all, const char* type) {
    auto it = std::ranges::find_if(all, [&](const auto& p) { return p.type == type; });
    EXPECT_NE(it, all.end()) << type;
    return *it;
  }
};

TEST_F(FundRoutes, TheCatalogueIsOneAndTheSameInEveryList) {
  const auto all = catalogue();
  ASSERT_GE(all.size(), 24u);
  std::set<std::string> managers, types, ids;
  for (const auto& p : all) {
    managers.insert(p.mi_id);
    types.insert(p.type);
    ids.insert(p.id);
    ASSERT_TRUE(p.nav && p.nav_date && p.aum && p.mf_launch_date);
    EXPECT_EQ(p.nav_date->size(), 6u);
    EXPECT_GT(std::stod(*p.nav), 0);
  }
  EXPECT_EQ(ids.size(), all.size());
  EXPECT_GE(managers.size(), 4u);
  EXPECT_EQ(types, (std::set<std::string>{"1", "2", "3", "5"}));
  // The same again: the catalogue does not change between two calls of one day.
  EXPECT_EQ(json::encode(catalogue()), json::encode(all));

  const std::string token = bearer(app_token());
  const auto fresh = read_as<std::vector<funds::ASMGProductDataNew>>(send("GET", std::string(PRODUCT) + "List/new/1", {token}));
  ASSERT_EQ(fresh.size(), all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(fresh[i].id, all[i].id);
    EXPECT_EQ(fresh[i].nav, all[i].nav);
    EXPECT_EQ(fresh[i].rank_1y, all[i].rank_1y);
    EXPECT_FALSE(fresh[i]._from_cache);
    EXPECT_FALSE(fresh[i].mi_shortname.empty());
  }

  // The chosen few, in the order asked; a code the catalogue lacks is left out.
  const std::string two = all[3].id + "%2CNOPE%2C" + all[1].id;
  const auto some = read_as<std::vector<funds::ASMGProductData>>(send("GET", std::string(PRODUCT) + "SomeList/" + two + "/0", {token}));
  ASSERT_EQ(some.size(), 2u);
  EXPECT_EQ(some[0].id, all[3].id);
  EXPECT_EQ(some[1].id, all[1].id);

  // Switch targets: the same manager's other funds.
  const auto targets = read_as<funds::MutualFundSwitchList>(
      send("GET", std::string(PRODUCT) + "ListSwitchByMi/" + all[0].mi_id + "/" + all[0].id + "/0", {token}));
  ASSERT_FALSE(targets.empty());
  for (const auto& t : targets) {
    EXPECT_EQ(t.mi_id, boost::json::value(all[0].mi_id));
    EXPECT_NE(t.id, boost::json::value(all[0].id));
  }

  EXPECT_EQ(send("GET", std::string(PRODUCT) + "List/0").status, 401u);
}

TEST_F(FundRoutes, DetailCompositionAndGraphsDescribeTheListedFund) {
  const auto all = catalogue();
  const auto& equity = of_type(all, "5");
  const std::string token = bearer(app_token());
  const auto details =
      read_as<funds::ASMGProductDetailList>(send("GET", std::string(PRODUCT) + "Detail/" + equity.id + "/0", {token}));
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(details[0].id, boost::json::value(equity.id));
  EXPECT_EQ(details[0].name, boost::json::value(equity.name));
  EXPECT_DOUBLE_EQ(details[0].nav.as_double(), std::stod(*equity.nav));
  // Its documents are served.
  const std::string prospectus(details[0].prospectus_link.as_string());
  const auto path = prospectus.substr(prospectus.find("/sandbox/"));
  const HttpsReply document = send("GET", path);
  EXPECT_EQ(document.status, 200u);
  EXPECT_NE(document.body.find(equity.name), std::string::npos);
  EXPECT_EQ(read_as<funds::ASMGProductDetailList>(send("GET", std::string(PRODUCT) + "Detail/NOPE/0", {token})).size(), 0u);

  const auto composition =
      read_as<funds::ProductCompositionList>(send("GET", std::string(PRODUCT) + "Composition/" + equity.id, {token}));
  ASSERT_EQ(composition.size(), 1u);
  EXPECT_EQ(composition[0].prd_code, equity.id);
  EXPECT_EQ(composition[0].nav, *equity.nav);
  EXPECT_FALSE(composition[0].product_porto.empty());
  std::int64_t percent = 0;
  for (const auto& slice : composition[0].product_info) percent += slice.at("y").as_int64();
  EXPECT_EQ(percent, 100);

  // One NAV a fund day, oldest first; the last is the listed NAV, and the year's return the listed one.
  const auto graph = read_as<funds::PortfolioProductGraph>(
      send("GET", std::string(PRODUCT) + "Graph/1y/" + equity.id + "/0", {token}));
  ASSERT_TRUE(graph.nav_info);
  ASSERT_GT(graph.nav_info->size(), 240u);
  ASSERT_LT(graph.nav_info->size(), 270u);
  EXPECT_TRUE(std::ranges::is_sorted(*graph.nav_info, {}, &funds::NavInfo::nav_date));
  EXPECT_DOUBLE_EQ(graph.nav_info->back().nav, std::stod(*equity.nav));
  EXPECT_DOUBLE_EQ(graph.curr_nav, std::stod(*equity.nav));
  EXPECT_NEAR(graph.yoy_growth, equity.perf_1y, 0.01);
  const auto all_time = read_as<funds::PortfolioProductGraph>(
      send("GET", std::string(PRODUCT) + "Graph/All/" + equity.id + "/0", {token}));
  EXPECT_GT(all_time.nav_info->size(), 1500u);
  EXPECT_DOUBLE_EQ(all_time.nav_info->front().nav, 1000);

  const auto aum = read_as<funds::AumProductGraph>(
      send("GET", std::string(PRODUCT) + "AumGraph/3m/" + equity.id + "/0", {token}));
  ASSERT_TRUE(aum.nav_info);
  EXPECT_DOUBLE_EQ(aum.last_aum, std::stod(*equity.aum));
  EXPECT_DOUBLE_EQ(aum.first_aum, aum.nav_info->front().aum);

  EXPECT_EQ(send("GET", std::string(PRODUCT) + "Graph/2w/" + equity.id + "/0", {token}).status, 400u);
  EXPECT_EQ(send("GET", std::string(PRODUCT) + "Graph/1m/NOPE/0", {token}).status, 404u);
  EXPECT_EQ(send("GET", std::string(PRODUCT) + "Prices/" + equity.id, {token}).status, 501u);
}

TEST_F(FundRoutes, RecommendationsFollowTheRiskProfile) {
  const UserCalls demo(*broker_, "demo");
  const std::string path = std::string(ACCOUNT_ROUTES) + "GetRiskProfile/0010001F/C00010001";
  const auto before = read_as<funds::GetRiskProfileResponse>(demo.raw("GET", path));
  EXPECT_FALSE(before.risk_profile_type.empty());

  const auto types_recommended = [&] {
    const auto answer = read_as<funds::MutualResponse>(demo.raw("GET", "/kp-reksadana-mobile/v1/pilihan/list"));
    std::set<std::string> out;
    for (const auto& r : answer.data.value_or(std::vector<funds::MutualResponseData>{})) out.insert(r.productCategory);
    return out;
  };
  const std::pair<const char*, std::set<std::string>> grades[] = {
      {"1", {"Money Market", "Fixed Income"}},
      {"4", {"Equity"}},
      {"2", {"Fixed Income", "Balanced"}},
  };
  for (const auto& [grade, recommended] : grades) {
    const std::string body = std::string(R"({"risk_profile_type":")") + grade + R"(","cif":"C00010001","inv_no":"0010001F"})";
    const auto updated = read_as<funds::UpdateRiskProfileResponse>(demo.raw("PUT", std::string(ACCOUNT_ROUTES) + "UpdateRiskProfile", body));
    EXPECT_EQ(updated.status, "00");
    const auto profile = read_as<funds::GetRiskProfileResponse>(demo.raw("GET", path));
    EXPECT_EQ(profile.risk_profile_type, grade);
    EXPECT_EQ(types_recommended(), recommended) << grade;
  }
  const auto profile = read_as<funds::GetRiskProfileResponse>(demo.raw("GET", path));
  EXPECT_EQ(profile.risk_profile_type_desc, "Moderate Conservative");
  EXPECT_EQ(profile.risk_profile_composition.pasar_uang, 50);

  // Another user's account, a grade outside the four, no fund account, no session.
  EXPECT_EQ(demo.raw("GET", std::string(ACCOUNT_ROUTES) + "GetRiskProfile/0010002F/C00010002").status, 400u);
  EXPECT_EQ(demo.raw("PUT", std::string(ACCOUNT_ROUTES) + "UpdateRiskProfile",
                     R"({"risk_profile_type":"9","cif":"C00010001","inv_no":"0010001F"})")
                .status,
            400u);
  EXPECT_EQ(demo.raw("GET", std::string(ACCOUNT_ROUTES) + "GetRiskProfile/0010001T/C00010001").status, 400u);
  EXPECT_EQ(send("GET", path, {bearer(app_token())}).status, 401u);

  // Ideas group the catalogue's funds by theme.
  const auto ideas = read_as<funds::InvestmentIdeas>(send("GET", "/kp-reksadana-mobile/v1/idea/list", {bearer(app_token())}));
  ASSERT_EQ(ideas.data.size(), 4u);
  const auto all = catalogue();
  for (const auto& idea : ideas.data) {
    EXPECT_FALSE(idea.products.empty()) << idea.title;
    for (const auto& id : idea.products) {
      EXPECT_TRUE(std::ranges::any_of(all, [&](const auto& p) { return p.id == id; })) << id;
    }
  }
}

TEST_F(FundRoutes, TheFundWatchlistAndFavouritesAreEachUsersAndSurviveARestart) {
  kovraplus::test::TempDir dir;
  const auto file = dir.path() / "state.db";
  const auto all = catalogue();
  const std::string a = "MF." + all[0].id, b = "MF." + all[5].id;
  {
    auto gateway = start_broker(file);
    const UserCalls demo(*gateway, "newpin"), other(*gateway, "demo2");
    EXPECT_EQ(read_as<kovraplus::api::WatchlistNamesResponse>(demo.raw("GET", WATCHLIST)).data,
              std::vector<std::string>{});
    EXPECT_EQ(read_as<kovraplus::api::WatchlistNamesResponse>(demo.raw("PUT", std::string(WATCHLIST) + "/add?itemCode=" + a)).data,
              std::vector<std::string>{a});
    EXPECT_EQ(read_as<kovraplus::api::WatchlistNamesResponse>(demo.raw("PUT", std::string(WATCHLIST) + "/add?itemCode=" + b)).data,
              (std::vector<std::string>{a, b}));
    // Twice is once.
    EXPECT_EQ(read_as<kovraplus::api::WatchlistNamesResponse>(demo.raw("PUT", std::string(WATCHLIST) + "/add?itemCode=" + a)).length,
              2);
    EXPECT_EQ(demo.raw("PUT", std::string(WATCHLIST) + "/add?itemCode=MF.NOPE").status, 400u);
    EXPECT_EQ(demo.raw("PUT", std::string(WATCHLIST) + "/add?itemCode=" + all[0].id).status, 400u);
    EXPECT_EQ(read_as<kovraplus::api::WatchlistNamesResponse>(other.raw("GET", WATCHLIST)).data,
              std::vector<std::string>{});

    const std::string favorite = R"({"cif":"C00010002","inv_no":"0010002F","product_code":")" + all[2].id + R"("})";
    EXPECT_EQ(read_as<funds::AddFavoriteMutualFundResponse>(demo.raw("POST", std::string(ACCOUNT_ROUTES) + "AddPortfolioWatchList", favorite)).status,
              "00");
    EXPECT_EQ(other.raw("POST", std::string(ACCOUNT_ROUTES) + "AddPortfolioWatchList", favorite).status, 400u);
    const std::string unknown = R"({"cif":"C00010002","inv_no":"0010002F","product_code":"NOPE"})";
    EXPECT_EQ(demo.raw("POST", std::string(ACCOUNT_ROUTES) + "AddPortfolioWatchList", unknown).status, 404u);
    EXPECT_EQ(read_as<funds::DeleteFavoriteMutualFundResponse>(
                  demo.raw("DELETE", std::string(ACCOUNT_ROUTES) + "DeletePortfolioWatchList", favorite))
                  .status,
              "00");
  }
  auto gateway = start_broker(file);
  const UserCalls demo(*gateway, "newpin");
  EXPECT_EQ(read_as<kovraplus::api::WatchlistNamesResponse>(demo.raw("GET", WATCHLIST)).data,
            (std::vector<std::string>{a, b}));
  EXPECT_EQ(read_as<kovraplus::api::WatchlistNamesResponse>(demo.raw("DELETE", std::string(WATCHLIST) + "/delete?itemCode=" + a)).data,
            std::vector<std::string>{b});
  EXPECT_EQ(demo.raw("DELETE", std::string(WATCHLIST) + "/delete?itemCode=" + a).status, 404u);
  EXPECT_EQ(send("GET", WATCHLIST, {bearer(app_token())}).status, 401u);
}

TEST_F(FundRoutes, TheSimulationIsBorneOutByTheServedNavHistory) {
  const auto all = catalogue();
  const auto& balanced = of_type(all, "1");
  const std::string token = bearer(app_token());
  const auto graph = read_as<funds::PortfolioProductGraph>(
      send("GET", std::string(PRODUCT) + "Graph/3y/" + balanced.id + "/0", {token}));
  ASSERT_TRUE(graph.nav_info && !graph.nav_info->empty());
  const auto simulate = [&](const char* pattern, int years) {
    const std::string body = R"({"productId":")" + balanced.id + R"(","nilaiInvestasi":1000000,"polaInvestasi":")" +
                             pattern + R"(","mulaiInvestasi":)" + std::to_string(years) + "}";
    return read_as<funds::CalcSimulationResponse>(send("POST", SIMULATION, {token, "content-type: application/json"}, body));
  };
  // Once, three years ago: the units bought at the range's first NAV, worth the last NAV now.
  const auto once = simulate("S", 3);
  EXPECT_EQ(once.data.totalInvestasi, 1'000'000);
  const double units = 1'000'000 / graph.nav_info->front().nav;
  EXPECT_EQ(once.data.untungRugi, std::llround(units * graph.nav_info->back().nav - 1'000'000));
  // Every month for a year: twelve payments.
  const auto monthly = simulate("B", 1);
  EXPECT_EQ(monthly.data.totalInvestasi, 12'000'000);

  const auto refused_with = [&](const std::string& body) {
    return send("POST", SIMULATION, {token, "content-type: application/json"}, body).status;
  };
  EXPECT_EQ(refused_with(R"({"productId":"NOPE","nilaiInvestasi":1,"polaInvestasi":"S","mulaiInvestasi":1})"), 404u);
  EXPECT_EQ(refused_with(R"({"productId":")" + balanced.id + R"(","nilaiInvestasi":0,"polaInvestasi":"S","mulaiInvestasi":1})"),
            400u);
  EXPECT_EQ(refused_with(R"({"productId":")" + balanced.id + R"(","nilaiInvestasi":5,"polaInvestasi":"X","mulaiInvestasi":1})"),
            400u);
  EXPECT_EQ(refused_with(R"({"productId":")" + balanced.id + R"(","nilaiInvestasi":5,"polaInvestasi":"S","mulaiInvestasi":9})"),
            400u);
}

}  // namespace
