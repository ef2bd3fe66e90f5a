// The sandbox's mutual funds, read with the client's own records: one catalogue that the old and
// new lists, the chosen few, the detail, the composition, the graphs and the switch targets all
// agree on; a risk profile per user that the recommendations follow; favourites and the fund
// watchlist kept per user and across a restart; a simulation that the served NAV history bears
// out; fund orders on the fund calendar, with their units in the holdings and their cash in the
// brokerage's ledger; and refusals where a broker refuses.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "brokerage/desk.h"
#include "features/account/records.h"
#include "features/funds/records.h"
#include "routes/fixture.h"
#include "routes/settings.h"
#include "support/temp_dir.h"

namespace {

using namespace kovraplus::sandbox::route_tests;
namespace funds = kovraplus::funds;
namespace brokerage = kovraplus::sandbox::brokerage;

// Calls append the rest of the route straight onto this prefix, so its trailing slash is needed:
// "List/0" makes /kp-aperd/v2/Product/List/0. ACCOUNT_ROUTES works the same way.
constexpr const char* PRODUCT = "/kp-aperd/v2/Product/";
constexpr const char* ACCOUNT_ROUTES = "/kp-aperd/v3/Account/";
// No trailing slash here: the bare path is the one read with GET, and changes append
// "/add?itemCode=" or "/delete?itemCode=" to it.
constexpr const char* WATCHLIST = "/kp-account-detail/v1/oltuserprofile/watchlist";
constexpr const char* SIMULATION = "/kp-reksadana-mobile/v1/calc/simulation";

// Gives the tests, and FundOrders below, one way to read the catalogue and to pick a fund from it
// by type, so that they name no fund codes of their own.
class FundRoutes : public SandboxRoutes {
 protected:
  // Sends a new request on each call with the application's token and no user session, so
  // comparing two results compares two served answers. It reads the fixture's gateway, not one
  // that a test has started for itself.
  static std::vector<funds::ASMGProductData> catalogue() {
    return read_as<std::vector<funds::ASMGProductData>>(send("GET", std::string(PRODUCT) + "List/0", {bearer(app_token())}));
  }
  // The result refers into the list passed in, so the caller keeps that list in a variable for as
  // long as it uses the fund.
  static const funds::ASMGProductData& of_type(const std::vector<funds::ASMGProductData>& all, const char* type) {
    auto it = std::ranges::find_if(all, [&](const auto& p) { return p.type == type; });
    EXPECT_NE(it, all.end()) << type;
    return *it;
  }
};

// A longer catalogue (`--funds N`) keeps the 30 funds first as they are and adds funds of every
// manager and type in turn, each with its own code.
TEST_F(FundRoutes, ALongerCatalogueKeepsItsOwnFundsFirstAndAddsDistinctOnes) {
  // Everything but the catalogue size is the built-in configuration, so any difference from the
  // fixture's catalogue comes from the size alone.
  GatewaySettings settings;
  settings.certificate_chain_pem = test_chain().server_chain_pem();
  settings.private_key_pem = test_chain().leaf_key_pem;
  settings.config = built_in_config(kovraplus::context::built_in_deployment());
  settings.config.fund_catalogue_size = 120;
  auto longer = Gateway::start(std::move(settings));
  ASSERT_TRUE(longer) << longer.error().message;
  // The first star takes the gateway out of the start result, the second follows the pointer to
  // it; the assertion above has to stop the test first if the start failed.
  const HttpsReply reply = UserCalls(**longer, "demo").raw("GET", std::string(PRODUCT) + "List/0");
  ASSERT_EQ(reply.status, 200) << reply.body;
  const auto all = read_as<std::vector<funds::ASMGProductData>>(reply);
  const auto own = catalogue();
  // Fatal, because the loop below indexes this list by positions taken from the shorter one.
  ASSERT_EQ(all.size(), 120u);
  for (std::size_t i = 0; i < own.size(); ++i) EXPECT_EQ(all[i].id, own[i].id) << i;
  std::set<std::string> ids;
  // A pair gets an entry when its first fund is seen, so the floor of 4 below applies to the pairs
  // that occur. With 120 funds that floor leaves room for at most 30 different pairs, as 30 times
  // 4 is 120.
  std::map<std::pair<std::string, std::string>, int> per_manager_and_type;
  for (const auto& p : all) {
    ids.insert(p.id);
    ++per_manager_and_type[{p.mi_id, p.type}];
  }
  // The set drops repeats, so equal sizes mean that no code occurs twice among the 120.
  EXPECT_EQ(ids.size(), all.size());
  for (const auto& [key, count] : per_manager_and_type) EXPECT_GE(count, 4) << key.first << " " << key.second;
}

// Takes the plain list as the reference and holds the other lists against it, field by field or
// code by code.
TEST_F(FundRoutes, TheCatalogueIsOneAndTheSameInEveryList) {
  const auto all = catalogue();
  ASSERT_GE(all.size(), 24u);
  std::set<std::string> managers, types, ids;
  for (const auto& p : all) {
    managers.insert(p.mi_id);
    types.insert(p.type);
    ids.insert(p.id);
    // Fatal, since the optional fields are dereferenced in the lines that follow.
    ASSERT_TRUE(p.nav && p.nav_date && p.aum && p.mf_launch_date);
    // Six characters: the year comes without its century. The fund clock test puts "20" in front
    // to compare this field with an eight-digit date.
    EXPECT_EQ(p.nav_date->size(), 6u);
    EXPECT_GT(std::stod(*p.nav), 0);
  }
  EXPECT_EQ(ids.size(), all.size());
  EXPECT_GE(managers.size(), 4u);
  // The exact set of type codes, so a new type or a lost one fails here. The tests below pick
  // funds by "1", "3" and "5" and rely on those being served.
  EXPECT_EQ(types, (std::set<std::string>{"1", "2", "3", "5"}));
  // The same again: the catalogue does not change between two calls of one day.
  EXPECT_EQ(json::encode(catalogue()), json::encode(all));

  const std::string token = bearer(app_token());
  const auto fresh = read_as<std::vector<funds::ASMGProductDataNew>>(send("GET", std::string(PRODUCT) + "List/new/1", {token}));
  // The two lists are compared position by position from here on, so they must agree in order as
  // well as in content, and the sizes must match before indexing.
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
  // %2C is an encoded comma, so the three codes travel as one path segment. Fund 3 is asked for
  // before fund 1, the reverse of catalogue order, which is what lets the next checks tell the
  // asked order from the catalogue's.
  const auto some = read_as<std::vector<funds::ASMGProductData>>(send("GET", std::string(PRODUCT) + "SomeList/" + two + "/0", {token}));
  ASSERT_EQ(some.size(), 2u);
  EXPECT_EQ(some[0].id, all[3].id);
  EXPECT_EQ(some[1].id, all[1].id);

  // Switch targets: the same manager's other funds.
  const auto targets = read_as<funds::MutualFundSwitchList>(
      send("GET", std::string(PRODUCT) + "ListSwitchByMi/" + all[0].mi_id + "/" + all[0].id + "/0", {token}));
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(targets.empty());
  for (const auto& t : targets) {
    // These fields are held as raw JSON values, so the expected text is wrapped as one too: a code
    // served as a number would not compare equal.
    EXPECT_EQ(t.mi_id, boost::json::value(all[0].mi_id));
    EXPECT_NE(t.id, boost::json::value(all[0].id));
  }

  // Even the public-looking list needs the application's token; with no bearer header it is
  // refused.
  EXPECT_EQ(send("GET", std::string(PRODUCT) + "List/0").status, 401u);
}

TEST_F(FundRoutes, DetailCompositionAndGraphsDescribeTheListedFund) {
  const auto all = catalogue();
  // Refers into the list above, which therefore stays in scope for the whole test.
  const auto& equity = of_type(all, "5");
  const std::string token = bearer(app_token());
  const auto details =
      read_as<funds::ASMGProductDetailList>(send("GET", std::string(PRODUCT) + "Detail/" + equity.id + "/0", {token}));
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(details[0].id, boost::json::value(equity.id));
  EXPECT_EQ(details[0].name, boost::json::value(equity.name));
  // The list serves the NAV as text and the detail as a JSON number. as_double throws unless the
  // value was parsed as a floating-point number, so a NAV sent as text fails here as well.
  EXPECT_DOUBLE_EQ(details[0].nav.as_double(), std::stod(*equity.nav));
  // Its documents are served.
  const std::string prospectus(details[0].prospectus_link.as_string());
  // Keeps only the part of the link from "/sandbox/" on, so that the document is fetched from the
  // gateway under test whatever host the link names. Without that part in the link, substr throws
  // and the test fails.
  const auto path = prospectus.substr(prospectus.find("/sandbox/"));
  // Sent without a token: the document opens as a plain link would.
  const HttpsReply document = send("GET", path);
  EXPECT_EQ(document.status, 200u);
  EXPECT_NE(document.body.find(equity.name), std::string::npos);
  // An unknown code gives an empty list here with a readable answer, while the graph route further
  // down answers 404 for the same code.
  EXPECT_EQ(read_as<funds::ASMGProductDetailList>(send("GET", std::string(PRODUCT) + "Detail/NOPE/0", {token})).size(), 0u);

  const auto composition =
      read_as<funds::ProductCompositionList>(send("GET", std::string(PRODUCT) + "Composition/" + equity.id, {token}));
  ASSERT_EQ(composition.size(), 1u);
  EXPECT_EQ(composition[0].prd_code, equity.id);
  EXPECT_EQ(composition[0].nav, *equity.nav);
  EXPECT_FALSE(composition[0].product_porto.empty());
  std::int64_t percent = 0;
  // as_int64 throws on a fraction, so each slice has to be a whole percentage; 33.3 would fail
  // here before the sum is looked at.
  for (const auto& slice : composition[0].product_info) percent += slice.at("y").as_int64();
  EXPECT_EQ(percent, 100);

  // One NAV a fund day, oldest first; the last is the listed NAV, and the year's return the listed one.
  const auto graph = read_as<funds::PortfolioProductGraph>(
      send("GET", std::string(PRODUCT) + "Graph/1y/" + equity.id + "/0", {token}));
  ASSERT_TRUE(graph.nav_info);
  // A year has about 261 weekdays (365 times 5/7), so one point a fund day falls between these
  // bounds. A point for every calendar day would give about 365, one a week about 52.
  ASSERT_GT(graph.nav_info->size(), 240u);
  ASSERT_LT(graph.nav_info->size(), 270u);
  // Sorted by date alone; equal neighbours would also pass, so this checks the order and not that
  // each date is unique.
  EXPECT_TRUE(std::ranges::is_sorted(*graph.nav_info, {}, &funds::NavInfo::nav_date));
  EXPECT_DOUBLE_EQ(graph.nav_info->back().nav, std::stod(*equity.nav));
  EXPECT_DOUBLE_EQ(graph.curr_nav, std::stod(*equity.nav));
  // The growth is compared within 0.01, more loosely than the NAVs above, which must match as
  // doubles.
  EXPECT_NEAR(graph.yoy_growth, equity.perf_1y, 0.01);
  const auto all_time = read_as<funds::PortfolioProductGraph>(
      send("GET", std::string(PRODUCT) + "Graph/All/" + equity.id + "/0", {token}));
  // At about 261 fund days a year, more than 1500 points means a history of over five and a half
  // years, so "All" cannot be one of the shorter ranges under another name.
  EXPECT_GT(all_time.nav_info->size(), 1500u);
  // The full history begins at a NAV of 1000, so a later NAV reads directly as growth since the
  // start: 1250 is a gain of 25 percent.
  EXPECT_DOUBLE_EQ(all_time.nav_info->front().nav, 1000);

  const auto aum = read_as<funds::AumProductGraph>(
      send("GET", std::string(PRODUCT) + "AumGraph/3m/" + equity.id + "/0", {token}));
  ASSERT_TRUE(aum.nav_info);
  // The last figure must be the listed one, and the first must be the first point of the range
  // asked for, not of the fund's whole history.
  EXPECT_DOUBLE_EQ(aum.last_aum, std::stod(*equity.aum));
  EXPECT_DOUBLE_EQ(aum.first_aum, aum.nav_info->front().aum);

  // Three refusals kept apart: a range the route does not know is a bad request, a fund it does
  // not know is not found, and the price route answers that it is not implemented.
  EXPECT_EQ(send("GET", std::string(PRODUCT) + "Graph/2w/" + equity.id + "/0", {token}).status, 400u);
  EXPECT_EQ(send("GET", std::string(PRODUCT) + "Graph/1m/NOPE/0", {token}).status, 404u);
  EXPECT_EQ(send("GET", std::string(PRODUCT) + "Prices/" + equity.id, {token}).status, 501u);
}

TEST_F(FundRoutes, RecommendationsFollowTheRiskProfile) {
  const UserCalls demo(*broker_, "demo");
  // The two path segments are demo's fund account and customer code, the same pair that the update
  // body carries as inv_no and cif.
  const std::string path = std::string(ACCOUNT_ROUTES) + "GetRiskProfile/0010001F/C00010001";
  const auto before = read_as<funds::GetRiskProfileResponse>(demo.raw("GET", path));
  EXPECT_FALSE(before.risk_profile_type.empty());

  // Asks again on each call and reduces the answer to its set of categories, so neither the order
  // nor the number of recommended funds matters. An answer without data counts as no
  // recommendation, which then fails against the expected set.
  const auto types_recommended = [&] {
    const auto answer = read_as<funds::MutualResponse>(demo.raw("GET", "/kp-reksadana-mobile/v1/pilihan/list"));
    std::set<std::string> out;
    for (const auto& r : answer.data.value_or(std::vector<funds::MutualResponseData>{})) out.insert(r.productCategory);
    return out;
  };
  // The order matters: the checks after the loop expect the description and composition of the
  // last grade applied, so "2" has to stay at the end. Grades "1" and "4" share no category, so a
  // recommendation list left over from the grade before would show.
  const std::pair<const char*, std::set<std::string>> grades[] = {
      {"1", {"Money Market", "Fixed Income"}},
      {"4", {"Equity"}},
      {"2", {"Fixed Income", "Balanced"}},
  };
  for (const auto& [grade, recommended] : grades) {
    const std::string body = std::string(R"({"risk_profile_type":")") + grade + R"(","cif":"C00010001","inv_no":"0010001F"})";
    const auto updated = read_as<funds::UpdateRiskProfileResponse>(demo.raw("PUT", std::string(ACCOUNT_ROUTES) + "UpdateRiskProfile", body));
    EXPECT_EQ(updated.status, "00");
    // Read back through the GET route, so the grade must have been stored and not merely echoed by
    // the update.
    const auto profile = read_as<funds::GetRiskProfileResponse>(demo.raw("GET", path));
    EXPECT_EQ(profile.risk_profile_type, grade);
    EXPECT_EQ(types_recommended(), recommended) << grade;
  }
  // The profile as the loop's last pass left it, with grade "2".
  const auto profile = read_as<funds::GetRiskProfileResponse>(demo.raw("GET", path));
  EXPECT_EQ(profile.risk_profile_type_desc, "Moderate Conservative");
  EXPECT_EQ(profile.risk_profile_composition.pasar_uang, 50);

  // Another user's account, a grade outside the four, no fund account, no session.
  EXPECT_EQ(demo.raw("GET", std::string(ACCOUNT_ROUTES) + "GetRiskProfile/0010002F/C00010002").status, 400u);
  EXPECT_EQ(demo.raw("PUT", std::string(ACCOUNT_ROUTES) + "UpdateRiskProfile",
                     R"({"risk_profile_type":"9","cif":"C00010001","inv_no":"0010001F"})")
                .status,
            400u);
  // The same customer, but with the stock account's number, which ends in T, in place of the fund
  // account's.
  EXPECT_EQ(demo.raw("GET", std::string(ACCOUNT_ROUTES) + "GetRiskProfile/0010001T/C00010001").status, 400u);
  // The application's token alone is not a user session, so a route that serves personal data
  // refuses it with 401.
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
  // Declared before the gateways so that it is destroyed after them: the directory with the state
  // file outlives each gateway that uses it.
  kovraplus::test::TempDir dir;
  const auto file = dir.path() / "state.db";
  const auto all = catalogue();
  // A watchlist item is the fund's code behind "MF."; the bare code of a real fund is refused
  // further down.
  const std::string a = "MF." + all[0].id, b = "MF." + all[5].id;
  {
    // The block ends the first gateway before a second one opens the same state file, so what is
    // read later must have come from the file.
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
    // A well-formed item for a fund that does not exist, then a fund that does exist but without
    // its "MF." prefix. Both are refused, so the list holds only known funds in one spelling.
    EXPECT_EQ(demo.raw("PUT", std::string(WATCHLIST) + "/add?itemCode=MF.NOPE").status, 400u);
    EXPECT_EQ(demo.raw("PUT", std::string(WATCHLIST) + "/add?itemCode=" + all[0].id).status, 400u);
    // Read after the other user's two additions, so an empty answer shows that the lists are kept
    // apart.
    EXPECT_EQ(read_as<kovraplus::api::WatchlistNamesResponse>(other.raw("GET", WATCHLIST)).data,
              std::vector<std::string>{});

    // The account here is newpin's own. The same text is sent again by another user, who must be
    // refused, and later as the body of the DELETE.
    const std::string favorite = R"({"cif":"C00010002","inv_no":"0010002F","product_code":")" + all[2].id + R"("})";
    EXPECT_EQ(read_as<funds::AddFavoriteMutualFundResponse>(demo.raw("POST", std::string(ACCOUNT_ROUTES) + "AddPortfolioWatchList", favorite)).status,
              "00");
    EXPECT_EQ(other.raw("POST", std::string(ACCOUNT_ROUTES) + "AddPortfolioWatchList", favorite).status, 400u);
    const std::string unknown = R"({"cif":"C00010002","inv_no":"0010002F","product_code":"NOPE"})";
    // The account is valid and the product is not: 404, where the watchlist route answers 400 for
    // an unknown fund.
    EXPECT_EQ(demo.raw("POST", std::string(ACCOUNT_ROUTES) + "AddPortfolioWatchList", unknown).status, 404u);
    EXPECT_EQ(read_as<funds::DeleteFavoriteMutualFundResponse>(
                  demo.raw("DELETE", std::string(ACCOUNT_ROUTES) + "DeletePortfolioWatchList", favorite))
                  .status,
              "00");
  }
  auto gateway = start_broker(file);
  const UserCalls demo(*gateway, "newpin");
  // Both items, in the order they were added. The favourite was deleted before the restart, so
  // only the watchlist is left to compare.
  EXPECT_EQ(read_as<kovraplus::api::WatchlistNamesResponse>(demo.raw("GET", WATCHLIST)).data,
            (std::vector<std::string>{a, b}));
  EXPECT_EQ(read_as<kovraplus::api::WatchlistNamesResponse>(demo.raw("DELETE", std::string(WATCHLIST) + "/delete?itemCode=" + a)).data,
            std::vector<std::string>{b});
  // Adding twice is accepted as once, but deleting an item that is no longer listed is a 404.
  EXPECT_EQ(demo.raw("DELETE", std::string(WATCHLIST) + "/delete?itemCode=" + a).status, 404u);
  EXPECT_EQ(send("GET", WATCHLIST, {bearer(app_token())}).status, 401u);
}

TEST_F(FundRoutes, TheSimulationIsBorneOutByTheServedNavHistory) {
  const auto all = catalogue();
  const auto& balanced = of_type(all, "1");
  const std::string token = bearer(app_token());
  // The three-year range matches the three years simulated below; the expected gain is worked out
  // from this graph's first and last NAV.
  const auto graph = read_as<funds::PortfolioProductGraph>(
      send("GET", std::string(PRODUCT) + "Graph/3y/" + balanced.id + "/0", {token}));
  ASSERT_TRUE(graph.nav_info && !graph.nav_info->empty());
  // Each payment is 1,000,000. The pattern is "S" for a single payment and "B" for one every
  // month, and the last member is how many years ago the investing began.
  const auto simulate = [&](const char* pattern, int years) {
    const std::string body = R"({"productId":")" + balanced.id + R"(","nilaiInvestasi":1000000,"polaInvestasi":")" +
                             pattern + R"(","mulaiInvestasi":)" + std::to_string(years) + "}";
    return read_as<funds::CalcSimulationResponse>(send("POST", SIMULATION, {token, "content-type: application/json"}, body));
  };
  // Once, three years ago: the units bought at the range's first NAV, worth the last NAV now.
  const auto once = simulate("S", 3);
  EXPECT_EQ(once.data.totalInvestasi, 1'000'000);
  // Units are not cut to four decimals here, unlike those of a real order. With a first NAV of
  // 1000 and a last of 1250.4, 1,000,000 buys 1000 units worth 1,250,400, a gain of 250,400. Only
  // the final gain is rounded to a whole number.
  const double units = 1'000'000 / graph.nav_info->front().nav;
  EXPECT_EQ(once.data.untungRugi, std::llround(units * graph.nav_info->back().nav - 1'000'000));
  // Every month for a year: twelve payments.
  const auto monthly = simulate("B", 1);
  EXPECT_EQ(monthly.data.totalInvestasi, 12'000'000);

  // Returns the status alone, since a refusal need not have the shape that simulate reads.
  const auto refused_with = [&](const std::string& body) {
    return send("POST", SIMULATION, {token, "content-type: application/json"}, body).status;
  };
  EXPECT_EQ(refused_with(R"({"productId":"NOPE","nilaiInvestasi":1,"polaInvestasi":"S","mulaiInvestasi":1})"), 404u);
  // From here each body names a real fund and spoils one member: an amount of zero, an unknown
  // pattern, then too many years.
  EXPECT_EQ(refused_with(R"({"productId":")" + balanced.id + R"(","nilaiInvestasi":0,"polaInvestasi":"S","mulaiInvestasi":1})"),
            400u);
  EXPECT_EQ(refused_with(R"({"productId":")" + balanced.id + R"(","nilaiInvestasi":5,"polaInvestasi":"X","mulaiInvestasi":1})"),
            400u);
  EXPECT_EQ(refused_with(R"({"productId":")" + balanced.id + R"(","nilaiInvestasi":5,"polaInvestasi":"S","mulaiInvestasi":9})"),
            400u);
}

}  // namespace

namespace {

constexpr const char* TRANSACTIONS = "/kp-aperd/v3/Transaction/";

// The demo user's fund orders and holdings on a gateway of its own, with the calendar set.
class FundOrders : public FundRoutes {
 protected:
  // Every order placed on a fund day takes that day's NAV, fixed at once, and pays out at once.
  static constexpr const char* AT_ONCE = R"({"cutOff":86400,"navFixed":0,"settlementDays":0})";
  // Every order waits for the next fund day.
  static constexpr const char* NEXT_DAY = R"({"cutOff":0,"navFixed":86399})";

  // A fund order's cash is the stock account's, the one the page shows and checks.
  static std::int64_t cash(const kovraplus::sandbox::Gateway& gateway, const char* account = "0010001T") {
    // Reads the ledger directly instead of asking a route, so the cash checks do not depend on the
    // answers they are meant to confirm. The balance is copied out inside the read; the account
    // must exist, as the pointer is followed unchecked.
    return gateway.state().desk().read([&](const brokerage::Ledger& l) { return l.account(account)->cash; });
  }
  // An order body of the demo user's fund account.
  static std::string order(const std::string& fields) {
    // The caller passes only the further members, without braces or a leading comma, because the
    // account members and the comma come first here.
    return std::string(R"({"cif":"C00010001","inv_no":"0010001F",)") + fields + "}";
  }
  static std::vector<funds::MutualFundPortfolio> holdings(const UserCalls& user) {
    return read_as<std::vector<funds::MutualFundPortfolio>>(
        user.raw("GET", std::string(ACCOUNT_ROUTES) + "Portfolio/0010001F/C00010001/0"));
  }
  // The exchange's date, not the machine's local one, as eight digits. Zero padding keeps the
  // width fixed, which the routes' date ranges use and which lets two such dates be compared as
  // text.
  static std::string today() {
    const auto date = brokerage::trading_time(Clock::now()).date;
    const std::chrono::year_month_day ymd{date};
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return text;
  }
  // Weekends are the only days left out, counted on the exchange's date.
  static bool fund_day_today() {
    const std::chrono::weekday day{brokerage::trading_time(Clock::now()).date};
    return day != std::chrono::Saturday && day != std::chrono::Sunday;
  }
};

TEST_F(FundOrders, ASubscriptionIsAllottedRedeemedAndSwitchedWithTheCashInTheLedger) {
  // On a weekend the order would wait for the next fund day, and the holdings checked right after
  // the purchase would still be empty.
  if (!fund_day_today()) GTEST_SKIP() << "no NAV is fixed on a day without one";
  kovraplus::test::TempDir dir;
  const auto file = dir.path() / "state.db";
  const auto all = catalogue();
  const auto& money = of_type(all, "3");
  // Another fund of the same manager, to switch into.
  auto other = std::ranges::find_if(all, [&](const auto& p) { return p.mi_id == money.mi_id && p.id != money.id; });
  // Fatal, since the iterator is dereferenced for the redemption of a fund not held and for the
  // switch.
  ASSERT_NE(other, all.end());
  const double nav = std::stod(*money.nav);
  std::string held_units;
  {
    auto gateway = start_broker(file);
    // Set before the first order: the checks below expect allotment and payment without any
    // waiting.
    ASSERT_TRUE(kovraplus::sandbox::set_feature_config(gateway->state(), "sandboxFundCalendar", AT_ONCE));
    const UserCalls demo(*gateway, "demo");
    const std::int64_t before = cash(*gateway);
    const std::string buy = order(R"("product_code":")" + money.id +
                                           R"(","inv_amount":"1000000","reff_no":"REF-1")");
    const auto placed = read_as<funds::BuyMutualFundResponse>(demo.raw("POST", std::string(TRANSACTIONS) + "Subscribe", buy));
    EXPECT_EQ(placed.status, "00");
    EXPECT_FALSE(placed.msg.docno.empty());
    // The cash leaves the stock account, while the fund account's own balance stays at its opening
    // amount.
    EXPECT_EQ(cash(*gateway), before - 1'000'000);
    EXPECT_EQ(cash(*gateway, "0010001F"), brokerage::FUND_OPENING_CASH);
    // The same reference again is the same order: one order, paid once.
    const auto again = read_as<funds::BuyMutualFundResponse>(demo.raw("POST", std::string(TRANSACTIONS) + "Subscribe", buy));
    EXPECT_EQ(again.msg.docno, placed.msg.docno);
    EXPECT_EQ(cash(*gateway), before - 1'000'000);

    // Allotted at the day's NAV: the units, the amount paid, the gain at the last NAV.
    auto held = holdings(demo);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].prd_code, money.id);
    // Units are cut down, not rounded, to four decimals, so a customer never gets more than was
    // paid for. At a NAV of 1523.45, 1,000,000 buys 656.40487 units, which is allotted as
    // 656.4048.
    const auto units = std::floor(1'000'000 / nav * 10'000) / 10'000;
    EXPECT_NEAR(std::stod(held[0].unit_val), units, 1e-9);
    EXPECT_EQ(held[0].amt_val, "1000000");
    EXPECT_EQ(held[0].last_nav, *money.nav);

    // Shared by the plain order list and the switch list: first and last day, customer, fund
    // account, and a final segment that selects the status. "A" returns orders of whatever status,
    // and "N" in the next test only those in process.
    const std::string range = today() + "/" + today() + "/C00010001/0010001F/20/1/A";
    auto rows = read_as<std::vector<funds::OrderListMutualFundResponse>>(
        demo.raw("GET", std::string(TRANSACTIONS) + "Orderlist/" + range));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].docno, placed.msg.docno);
    EXPECT_EQ(rows[0].trx_code, "S");
    // "Y" marks an allotted order; a waiting one shows "N" and a cancelled one "C" in the test
    // after next.
    EXPECT_EQ(rows[0].status, "Y");
    EXPECT_EQ(rows[0].unit_val, held[0].unit_val);

    // A redemption of a tenth, paid into the stock account's cash (no settlement days here).
    const std::int64_t tenth_units = static_cast<std::int64_t>(units * 10'000) / 10;
    char tenth[32];
    std::snprintf(tenth, sizeof tenth, "%lld.%04lld", static_cast<long long>(tenth_units / 10'000),
                  static_cast<long long>(tenth_units % 10'000));
    const std::string redeem = order(R"("product_code":")" + money.id + R"(","unit":")" + tenth +
                                              R"(","is_full":"false","reff_no":"REF-2")");
    EXPECT_EQ(read_as<funds::RedeemtionResponse>(demo.raw("POST", std::string(TRANSACTIONS) + "Redemption", redeem)).status,
              "00");
    held = holdings(demo);
    ASSERT_EQ(held.size(), 1u);
    // The payout is the redeemed units at the NAV, rounded to a whole rupiah: 65.6404 units at
    // 1523.45 come to 99,999.87, paid as 100,000.
    const auto paid = static_cast<std::int64_t>(std::llround(static_cast<double>(tenth_units) / 10'000 * nav));
    EXPECT_EQ(cash(*gateway), before - 1'000'000 + paid);
    // The holding also reports what has been sold from it, which after one redemption equals that
    // single payout.
    EXPECT_EQ(held[0].sell_value, std::to_string(paid));
    // More units than are left are refused, and so is a redemption of a fund not held.
    const std::string too_many = order(R"("product_code":")" + money.id +
                                                R"(","unit":"99999999","is_full":"false","reff_no":"REF-3")");
    EXPECT_EQ(demo.raw("POST", std::string(TRANSACTIONS) + "Redemption", too_many).status, 400u);
    const std::string not_held = order(R"("product_code":")" + other->id +
                                                R"(","unit":"1","is_full":"false","reff_no":"REF-4")");
    EXPECT_EQ(demo.raw("POST", std::string(TRANSACTIONS) + "Redemption", not_held).status, 400u);

    // A switch of every unit left into the other fund: out of one, into the other, no cash moved.
    held_units = held[0].unit_val;
    // Sends the served unit text back unchanged, so the switch covers the holding to the last
    // decimal and leaves nothing of the first fund behind.
    const std::string into = order(R"("product_code_in":")" + other->id + R"(","product_code_out":")" + money.id +
                                            R"(","reff_no":"REF-5","unit":")" + held_units + R"(")");
    EXPECT_EQ(read_as<funds::SwitchingMutualFundResponse>(demo.raw("POST", std::string(TRANSACTIONS) + "Switching", into)).status,
              "00");
    EXPECT_EQ(cash(*gateway), before - 1'000'000 + paid);
    held = holdings(demo);
    // One holding, not two: a fund switched out completely disappears from the list.
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].prd_code, other->id);
    const auto groups = read_as<std::vector<std::vector<funds::OrderListSwitchingMutualFund>>>(
        demo.raw("GET", std::string(TRANSACTIONS) + "OrderlistSwitching/" + range));
    ASSERT_EQ(groups.size(), 1u);
    // One switch is a group of two rows, with the leg out of the old fund first and the leg into
    // the new one second. Their units differ because each fund has its own NAV.
    ASSERT_EQ(groups[0].size(), 2u);
    EXPECT_EQ(groups[0][0].trx_type, "R2");
    EXPECT_EQ(groups[0][0].unit_val, held_units);
    EXPECT_EQ(groups[0][1].trx_type, "S2");
    EXPECT_EQ(groups[0][1].unit_val, held[0].unit_val);
    // The switch is not in the plain list; the product's own list has its buy, its sale and its switch.
    EXPECT_EQ(read_as<std::vector<funds::OrderListMutualFundResponse>>(
                  demo.raw("GET", std::string(TRANSACTIONS) + "Orderlist/" + range))
                  .size(),
              2u);
    const auto product_rows = read_as<std::vector<funds::TransactionOrderItem>>(demo.raw(
        "GET", std::string(TRANSACTIONS) + "OrderlistByProduct/" + today() + "/" + today() +
                   "/C00010001/0010001F/20/1/A/" + money.id));
    EXPECT_EQ(product_rows.size(), 3u);
    // From here the variable holds the units of the fund switched into, which the check after the
    // restart compares.
    held_units = held[0].unit_val;

    // Another customer's account, a fund outside the manager, below the minimum, more than the cash.
    EXPECT_EQ(demo.raw("POST", std::string(TRANSACTIONS) + "Subscribe",
                       R"({"cif":"C00010002","inv_no":"0010002F","product_code":")" + money.id +
                           R"(","inv_amount":"1000000","reff_no":"REF-6"})")
                  .status,
              400u);
    // An amount under the minimum, then one far above the cash on hand; each has a fresh
    // reference, so neither can be answered as a repeat of an earlier order.
    EXPECT_EQ(demo.raw("POST", std::string(TRANSACTIONS) + "Subscribe",
                       order(R"("product_code":")" + money.id + R"(","inv_amount":"9999","reff_no":"REF-7")"))
                  .status,
              400u);
    EXPECT_EQ(demo.raw("POST", std::string(TRANSACTIONS) + "Subscribe",
                       order(R"("product_code":")" + money.id + R"(","inv_amount":"999999999999","reff_no":"REF-8")"))
                  .status,
              400u);
    // None of the three refused orders may have taken cash.
    EXPECT_EQ(cash(*gateway), before - 1'000'000 + paid);
  }
  // The holdings are the state file's.
  auto gateway = start_broker(file);
  const UserCalls demo(*gateway, "demo");
  const auto held = holdings(demo);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].unit_val, held_units);
}

// The page reads the stock account's cash position for a fund order: what a subscription takes
// shows there, and one over it is refused, however much the fund account itself holds.
TEST_F(FundOrders, ASubscriptionTakesTheStockAccountsCashAndNoMoreThanItHolds) {
  kovraplus::test::TempDir dir;
  auto gateway = start_broker(dir.path() / "state.db");
  // Orders stay in process under this calendar, and the test looks only at the cash taken on
  // placement, so it needs no check for a weekday.
  ASSERT_TRUE(kovraplus::sandbox::set_feature_config(gateway->state(), "sandboxFundCalendar", NEXT_DAY));
  const UserCalls demo(*gateway, "demo");
  const auto all = catalogue();
  const auto& money = of_type(all, "3");
  // GoogleTest's fatal assertions need a function that returns void, so this lambda records a
  // failure and returns an empty record instead of dereferencing a missing one.
  const auto position = [&] {
    const auto answer = read_as<kovraplus::account::AccountCashResponse>(
        demo.raw("GET", "/kp-account-portfolio/v3/accCashPos/0010001T"));
    EXPECT_TRUE(answer.accCashPosInfo && answer.accCashPosInfo->size() == 1);
    return answer.accCashPosInfo && !answer.accCashPosInfo->empty() ? answer.accCashPosInfo->front()
                                                                    : kovraplus::account::AccCashPosInfo{};
  };
  // Returns the raw reply because the last case is a refusal. Each call needs its own reference,
  // as a repeated one would be answered with the earlier order and take no cash.
  const auto subscribe = [&](std::int64_t amount, const std::string& reference) {
    return demo.raw("POST", std::string(TRANSACTIONS) + "Subscribe",
                    order(R"("product_code":")" + money.id + R"(","inv_amount":")" + std::to_string(amount) +
                          R"(","reff_no":")" + reference + R"(")"));
  };
  const std::int64_t fund_cash = cash(*gateway, "0010001F");
  auto shown = position();
  // The figure the page shows must be the ledger's cash before any order; the later steps build on
  // it.
  ASSERT_EQ(shown.mfBuyingPower, static_cast<double>(cash(*gateway)));

  // One subscription in the sequence, with the outcome expected of it.
  struct Case {
    const char* what;
    std::int64_t amount;  // 0: one rupiah more than the stock account has left
    bool taken;
  };
  // The cases run in this order on one balance. The second asks for a million more than the fund
  // account holds and must still be taken, which shows that this account is not the one checked.
  // The third depends on what the first two have left.
  const Case cases[] = {
      {"a subscription", 1'000'000, true},
      {"more than the fund account holds", fund_cash + 1'000'000, true},
      {"more than the stock account has left", 0, false},
  };
  int reference = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // For the last case the amount comes from the position just shown: with 5,000,000 left it asks
    // for 5,000,001, the smallest amount that must be refused.
    const std::int64_t amount = c.amount > 0 ? c.amount : static_cast<std::int64_t>(shown.mfBuyingPower) + 1;
    const HttpsReply reply = subscribe(amount, "REF-P" + std::to_string(++reference));
    const auto after = position();
    if (c.taken) {
      EXPECT_EQ(reply.status, 200u) << reply.body;
      // Both figures fall by the full amount at once, although the order is still waiting for its
      // NAV.
      EXPECT_EQ(after.mfBuyingPower, shown.mfBuyingPower - static_cast<double>(amount));
      EXPECT_EQ(after.cashAvailForWithdraw, shown.cashAvailForWithdraw - static_cast<double>(amount));
    } else {
      EXPECT_EQ(reply.status, 400u) << reply.body;
      const auto body = json::parse(reply.body);
      ASSERT_TRUE(body && body->is_object()) << reply.body;
      // The wording is checked so that a refusal for another reason, such as a malformed order,
      // does not pass as this one.
      EXPECT_EQ(text_of(body->as_object().at("msg")), "Insufficient cash");
      EXPECT_EQ(after.mfBuyingPower, shown.mfBuyingPower);
    }
    EXPECT_EQ(cash(*gateway, "0010001F"), fund_cash);
    // Carried over so that the next case is measured from this balance and not from the opening
    // one.
    shown = after;
  }
}

TEST_F(FundOrders, AnOrderInProcessIsCancelledAndItsCashComesBack) {
  kovraplus::test::TempDir dir;
  auto gateway = start_broker(dir.path() / "state.db");
  // With orders waiting for the next fund day, this one is still in process when it is cancelled.
  ASSERT_TRUE(kovraplus::sandbox::set_feature_config(gateway->state(), "sandboxFundCalendar", NEXT_DAY));
  const UserCalls demo(*gateway, "demo"), other(*gateway, "newpin");
  const auto all = catalogue();
  const auto& money = of_type(all, "3");
  const std::int64_t before = cash(*gateway);
  const auto placed = read_as<funds::BuyMutualFundResponse>(demo.raw(
      "POST", std::string(TRANSACTIONS) + "Subscribe",
      order(R"("product_code":")" + money.id + R"(","inv_amount":"250000","reff_no":"REF-9")")));
  // The cash is taken when the order is placed, before any units exist, so a cancellation has
  // something to give back.
  EXPECT_EQ(cash(*gateway), before - 250'000);
  EXPECT_TRUE(holdings(demo).empty());
  const std::string range = today() + "/" + today() + "/C00010001/0010001F/20/1/A";
  auto rows = read_as<std::vector<funds::OrderListMutualFundResponse>>(
      demo.raw("GET", std::string(TRANSACTIONS) + "Orderlist/" + range));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].status, "N");

  const std::string cancel = R"({"doc_no":")" + placed.msg.docno + R"(","cif":"C00010001","inv_no":"0010001F"})";
  // Not the other customer's to cancel.
  EXPECT_EQ(other.raw("POST", std::string(TRANSACTIONS) + "CancelOrder", cancel).status, 400u);
  EXPECT_EQ(read_as<funds::CancelOrderSuccess>(demo.raw("POST", std::string(TRANSACTIONS) + "CancelOrder", cancel)).status,
            "00");
  EXPECT_EQ(cash(*gateway), before);
  // Once cancelled it stays cancelled, and its cash comes back once.
  EXPECT_EQ(demo.raw("POST", std::string(TRANSACTIONS) + "CancelOrder", cancel).status, 400u);
  EXPECT_EQ(cash(*gateway), before);
  // A cancelled order stays in the list with a new status; it is not removed.
  rows = read_as<std::vector<funds::OrderListMutualFundResponse>>(
      demo.raw("GET", std::string(TRANSACTIONS) + "Orderlist/" + range));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].status, "C");
  // Only the status asked for, and nothing outside the range.
  EXPECT_TRUE(read_as<std::vector<funds::OrderListMutualFundResponse>>(
                  demo.raw("GET", std::string(TRANSACTIONS) + "Orderlist/" + today() + "/" + today() +
                                      "/C00010001/0010001F/20/1/N"))
                  .empty());
  EXPECT_TRUE(read_as<std::vector<funds::OrderListMutualFundResponse>>(
                  demo.raw("GET", std::string(TRANSACTIONS) + "Orderlist/20000101/20000102/C00010001/0010001F/20/1/A"))
                  .empty());
  // Text that is no date is refused, whereas a valid range without orders gives an empty list.
  EXPECT_EQ(demo.raw("GET", std::string(TRANSACTIONS) + "Orderlist/x/y/C00010001/0010001F/20/1/A").status, 400u);
  EXPECT_EQ(send("GET", std::string(TRANSACTIONS) + "Orderlist/" + range, {bearer(app_token())}).status, 401u);
}

}  // namespace

namespace {

// The fund clock moved on brings the next NAV on whatever day this runs: the order that waited for
// it is allotted at that day's NAV as the catalogue then serves it, and keeps the exchange's date as
// its stamp, which the page's ranges are made of. The clock goes only forward, and only for the
// application.
TEST_F(FundOrders, TheFundClockMovedOnBringsTheNextNav) {
  kovraplus::test::TempDir dir;
  auto gateway = start_broker(dir.path() / "state.db");
  // A cut-off of zero makes the order wait, as in NEXT_DAY, while a zero navFixed, as in AT_ONCE,
  // has the NAV ready as soon as the clock reaches that day.
  ASSERT_TRUE(kovraplus::sandbox::set_feature_config(gateway->state(), "sandboxFundCalendar",
                                                     R"({"cutOff":0,"navFixed":0,"settlementDays":0})"));
  const UserCalls demo(*gateway, "demo");
  // Reads this test's own gateway. The fixture's catalogue() asks another one, whose fund clock
  // does not move with this one.
  const auto served = [&] {
    return read_as<std::vector<funds::ASMGProductData>>(demo.raw("GET", std::string(PRODUCT) + "List/0"));
  };
  // Copies the code out, as the list is a temporary that is gone at the end of this statement.
  const std::string money = of_type(served(), "3").id;
  const auto placed = read_as<funds::BuyMutualFundResponse>(demo.raw(
      "POST", std::string(TRANSACTIONS) + "Subscribe",
      order(R"("product_code":")" + money + R"(","inv_amount":"1000000","reff_no":"REF-C1")")));
  // Nothing is held before the clock moves, so the holding found afterwards must come from the
  // move.
  EXPECT_TRUE(holdings(demo).empty());

  const auto moved = demo.raw("POST", "/sandbox/fund-clock", R"({"fundDays":1})");
  ASSERT_EQ(moved.status, 200u) << moved.body;
  const auto answer = json::parse(moved.body);
  ASSERT_TRUE(answer && answer->is_object()) << moved.body;
  const std::string date = text_of(answer->as_object().at("date"));
  // Both are eight-digit dates, so comparing them as text orders them by day. today() still gives
  // the exchange's date, which the fund clock does not change.
  EXPECT_GT(date, today());
  const auto after = served();
  const auto fund = std::ranges::find_if(after, [&](const auto& p) { return p.id == money; });
  ASSERT_NE(fund, after.end());
  EXPECT_EQ("20" + *fund->nav_date, date);
  const auto held = holdings(demo);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].last_nav, *fund->nav);
  // The units follow from the NAV served after the move, not from the one in the list when the
  // order was placed, and are cut to four decimals as before.
  EXPECT_NEAR(std::stod(held[0].unit_val), std::floor(1'000'000 / std::stod(*fund->nav) * 10'000) / 10'000, 1e-9);
  // The range covers only today, although the NAV belongs to a later day: the row is found because
  // the order keeps the date it was placed on.
  const auto rows = read_as<std::vector<funds::OrderListMutualFundResponse>>(demo.raw(
      "GET", std::string(TRANSACTIONS) + "Orderlist/" + today() + "/" + today() + "/C00010001/0010001F/20/1/A"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].docno, placed.msg.docno);
  EXPECT_EQ(rows[0].status, "Y");

  // In turn: no move, a move backwards, a number of days over the limit, a body that is not JSON,
  // and a number sent as text.
  for (const char* body : {R"({"fundDays":0})", R"({"fundDays":-1})", R"({"fundDays":32})", "{", R"({"fundDays":"1"})"}) {
    EXPECT_EQ(demo.raw("POST", "/sandbox/fund-clock", body).status, 400u) << body;
  }
  // Built by hand because the request must carry no authorization header. Its body is the one
  // accepted above, so the 401 can only be about the missing token.
  const auto unsigned_in = kovraplus::test::https_fetch(HttpsRequest{.method = "POST",
                                                                     .url = gateway->base() + "/sandbox/fund-clock",
                                                                     .roots_pem = test_chain().bundle_pem(),
                                                                     .headers = {"content-type: application/json"},
                                                                     .body = R"({"fundDays":1})"});
  EXPECT_EQ(unsigned_in.status, 401u);
  // Refused moves leave the calendar where it stood.
  const auto unmoved = served();
  // Had any of the refused requests moved the clock, the served NAV date would now differ from the
  // date of the one accepted move.
  EXPECT_EQ("20" + *std::ranges::find_if(unmoved, [&](const auto& p) { return p.id == money; })->nav_date, date);
}

}  // namespace
