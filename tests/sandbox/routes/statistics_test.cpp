// The key statistics, statistics table, seasonality and profile, read with the client's own
// records: their figures agree with the company's statements, the price-tied ones follow the
// running market, and what the sandbox cannot answer it refuses.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "features/financials/records.h"
#include "features/statistics/records.h"
#include "market/session_clock.h"
#include "market/snapshot.h"
#include "routes/fixture.h"

namespace {

using namespace kovraplus::sandbox::route_tests;
namespace fin = kovraplus::financials;
namespace st = kovraplus::statistics;
namespace market = kovraplus::sandbox::market;

// "1,234,567" as 1234567.
std::int64_t amount_of(std::string text) {
  // Works on its own copy of the text. Without leading digits stoll throws, which gtest reports as
  // a failure of the running test.
  std::erase(text, ',');
  return std::stoll(text);
}

// A gateway of its own, so that its market can run without moving the other routes' prices.
class StatisticsRoutes : public ::testing::Test {
 protected:
  // One gateway serves the whole suite through a plain pointer that the teardown deletes. Its
  // market is shared too: once a test has moved it, the tests that run later see the moved prices.
  static void SetUpTestSuite() { gateway_ = start_broker().release(); }
  static void TearDownTestSuite() { delete gateway_; }

  static HttpsReply get(const std::string& target) {
    const UserCalls user(*gateway_, "demo");
    return user.raw("GET", target);
  }
  static HttpsReply post(const std::string& target, const std::string& body) {
    const UserCalls user(*gateway_, "demo");
    return user.raw("POST", target, body);
  }
  static st::KeyStatisticsResponse key_statistics(const std::string& stock) {
    return read_as<st::KeyStatisticsResponse>(get("/kp-sectors/v1/key-stats?stock=" + stock));
  }
  static st::StockAllStatistic table(const std::string& stock, const std::string& ops) {
    // Stock and ops are pasted into the JSON unescaped, so they must not contain quotes or
    // backslashes.
    return read_as<st::StockAllStatistic>(post("/kp-stock-financial/v1/stockstatistic?x=x",
                                               R"({"userId":"demo","stock":")" + stock + R"(","ops":")" + ops + R"("})"));
  }
  // Looks the stock up in a market built once and never stepped, so its prices stay at their
  // opening values even after the gateway's market has moved. The reference stays valid because
  // that market is static. An unlisted code throws.
  static const market::Stock& opening(const std::string& code) {
    static const market::Market listed(market::built_in_listings());
    for (const market::Stock& s : listed.stocks()) {
      if (s.listing.code == code) return s;
    }
    throw std::runtime_error("no stock " + code);
  }

  static inline Gateway* gateway_ = nullptr;
};

// Fetches the annual statements first and holds the other two routes' figures against them, so no
// amount is written into the test.
TEST_F(StatisticsRoutes, KeyStatisticsAndTheTableAgreeWithTheStatements) {
  const auto years = read_as<fin::FinancialIncomeResponse>(get("/kp-sectors/v1/financials/income-statement?stockCode=TLKM&period=annual"));
  const auto sheets = read_as<fin::FinancialBalanceResponse>(get("/kp-sectors/v1/financials/balance-sheet?stockCode=TLKM&period=annual"));
  ASSERT_EQ(years.data.size(), 5u);
  // Statements come newest first, so the front is the latest year. The quarterly tables below run
  // the other way and have it at the back.
  const fin::FinancialIncomeData& latest = years.data.front();
  const auto k = key_statistics("TLKM");
  EXPECT_EQ(k.stock, "TLKM");
  // The key statistics group their digits with commas and the statements do not, so only one side
  // goes through amount_of. The twelve-month figure must equal the latest full year.
  EXPECT_EQ(amount_of(k.incomeStatement.revenueTtm), std::stoll(latest.revenue));
  EXPECT_EQ(amount_of(k.incomeStatement.netIncomeTtm), std::stoll(latest.net.netIncomeAttributableTo));
  EXPECT_EQ(amount_of(k.balanceSheet.totalAssetsQuarter), std::stoll(sheets.data.front().assets.totalAssets));
  EXPECT_EQ(amount_of(k.shareOutstanding), opening("TLKM").shares);
  // The quarterly tables head the latest four years; their cells add up to the year.
  ASSERT_EQ(k.revenue.keystatistic.size(), 4u);
  EXPECT_EQ(k.revenue.keystatistic.back(), latest.period);
  std::int64_t quarters = 0;
  // Takes the latest year's cell from each of the four quarter rows. The sum must match the year
  // exactly, so any rounding in the split has to be made up within the quarters.
  for (const auto* row : {&k.revenue.q1, &k.revenue.q2, &k.revenue.q3, &k.revenue.q4}) {
    ASSERT_EQ(row->size(), 4u);
    EXPECT_EQ(row->back().year, latest.period);
    quarters += amount_of(row->back().value);
  }
  EXPECT_EQ(quarters, std::stoll(latest.revenue));
  EXPECT_EQ(k.dividendHistory.size(), 5u);
  EXPECT_EQ(k.dividendHistory.front().period, latest.period);

  // The financial-ratio widget's two calls, and the comparison's "all", each row the same figures.
  const auto valuation = table("tlkm", "valuation");
  // The lower-case code is accepted here. One subject gives one row, while all gives a row for
  // each subject.
  ASSERT_EQ(valuation.data.size(), 1u);
  EXPECT_EQ(valuation.data[0].subject, "valuation");
  EXPECT_EQ(valuation.lastupdate.substr(0, 4), latest.period);
  EXPECT_EQ(valuation.data[0].totalasset, std::stoll(sheets.data.front().assets.totalAssets));
  EXPECT_EQ(valuation.data[0].netincome_ytd, static_cast<double>(std::stoll(latest.net.netIncomeAttributableTo)));
  const auto all = table("tlkm", "all");
  ASSERT_GE(all.data.size(), 3u);
  for (const char* subject : {"valuation", "incomestatement", "balancesheet"}) {
    EXPECT_TRUE(std::ranges::any_of(all.data, [&](const st::AllStatisticData& r) { return r.subject == subject; }))
        << subject;
  }
  // A row carries the same figures whatever its subject, so the margin from the profitability call
  // can be compared with the first row of all, whichever subject that row has.
  EXPECT_EQ(table("tlkm", "profitability").data.at(0).grossprofitmargin, all.data.at(0).grossprofitmargin);
}

TEST_F(StatisticsRoutes, PriceFiguresFollowTheRunningMarket) {
  const market::Stock& bbca = opening("BBCA");
  const double shares = static_cast<double>(bbca.shares);
  // The market value must be the share count times prev, which holds only while the gateway's
  // market has not been moved. This therefore has to come before the update below.
  EXPECT_EQ(amount_of(key_statistics("BBCA").marketCap), static_cast<std::int64_t>(shares * static_cast<double>(bbca.prev)));
  const double pe_before = *table("bbca", "valuation").data.at(0).peratio_ttm;

  market::Market running(market::built_in_listings());
  market::Rng rng(5);
  market::Tick tick;
  std::int64_t last = bbca.prev;
  // Steps a separate market until the stock's price leaves prev, at most 2000 times. The loop ends
  // on the very step that moved it, so the market and the tick published afterwards belong
  // together.
  for (int i = 0; i < 2000 && last == bbca.prev; ++i) {
    tick = running.step({0, market::OPEN_PIN + i}, rng);
    for (const market::Stock& s : running.stocks()) {
      if (s.listing.code == "BBCA") last = s.last;
    }
  }
  ASSERT_NE(last, bbca.prev) << "the seeded market should move BBCA within its bound";
  gateway_->state().market().update(running, tick);
  EXPECT_EQ(amount_of(key_statistics("bbca").marketCap), static_cast<std::int64_t>(shares * static_cast<double>(last)));
  const double pe_after = *table("bbca", "valuation").data.at(0).peratio_ttm;
  // The earnings do not change, so the ratio must move in step with the price: from 10,000 to
  // 10,500 both quotients would be 1.05. The tolerance leaves room for rounding.
  EXPECT_NEAR(pe_after / pe_before, static_cast<double>(last) / static_cast<double>(bbca.prev), 0.01);
}

TEST_F(StatisticsRoutes, SeasonalityHoldsTheYearsAskedAndTheirSummary) {
  // Asks for far more years than exist, and the answer must hold just the ones there are. The
  // stock comes back spelled as it was asked.
  const auto answer = read_as<st::SeasonalityResponse>(post(
      "/kp-personal-data/v1/seasonality",
      R"({"userid":"demo","stock":"bbri","startyear":"2000","endyear":"2100","requestid":"1","ops":"1"})"));
  EXPECT_EQ(answer.stock, "bbri");
  std::vector<std::string> labels;
  for (const st::SeasonalityDataItem& row : answer.data) labels.push_back(row.col);
  // Rows 0 to 9 are the years and rows 10 to 14 the summary: avg, up, down, total, percent. The
  // fixed indices below rely on this order, so the check is fatal.
  ASSERT_EQ(labels.size(), 15u) << "ten years and five summary rows";
  EXPECT_EQ(std::vector<std::string>(labels.end() - 5, labels.end()),
            (std::vector<std::string>{"avg", "up", "down", "total", "percent"}));
  // Stops before row 9, the last of the years, which is not held to twelve months.
  for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(answer.data[i].datarate.size(), 12u) << labels[i];
  for (std::size_t m = 0; m < 12; ++m) {
    // For each month, the years that rose (row 11) and the years that fell (row 12) must add up to
    // the years counted (row 13).
    EXPECT_EQ(answer.data[11].datarate[m] + answer.data[12].datarate[m], answer.data[13].datarate[m]);
  }
  // A narrower range keeps only its years, the same figures.
  const auto two = read_as<st::SeasonalityResponse>(
      post("/kp-personal-data/v1/seasonality", R"({"userid":"demo","stock":"BBRI","startyear":")" + labels[1] +
                                                   R"(","endyear":")" + labels[2] + R"(","requestid":"2","ops":"1"})"));
  // Two years and the five summary rows.
  ASSERT_EQ(two.data.size(), 7u);
  EXPECT_EQ(two.data[0].col, labels[1]);
  // The second year of the wide answer is the first of the narrow one and must have the same
  // rates, so narrowing the range only leaves rows out.
  EXPECT_EQ(two.data[0].datarate, answer.data[1].datarate);
}

TEST_F(StatisticsRoutes, ProfileNamesTheListedCompanyAndItsHolders) {
  const auto profile = read_as<st::CompanyDetailResponse>(get("/kp-stock-info/v2/stock-company-profile?code=ASII"));
  // The outcome is in the record's own status, 0 for a company that was found; an unknown code
  // below still gives a readable record.
  EXPECT_EQ(profile.status, 0);
  EXPECT_EQ(profile.data.code, "ASII");
  EXPECT_EQ(profile.data.name, opening("ASII").listing.name);
  EXPECT_NE(profile.data.description.find(opening("ASII").listing.name), std::string::npos);
  ASSERT_FALSE(profile.data.directors.empty());
  EXPECT_EQ(profile.data.directors.front().key, "President Director");
  double held = 0;
  for (const st::EmployeeDetail& h : profile.data.shareHolders) {
    std::string value = h.value;
    // The percentages have a decimal comma, and stod expects a point in the default locale: "12,5"
    // becomes "12.5".
    std::ranges::replace(value, ',', '.');
    held += std::stod(value);
  }
  // The holders together own the whole company; the margin covers the rounding of the single
  // shares.
  EXPECT_NEAR(held, 100, 0.02);
  // The same company in a second call.
  EXPECT_EQ(read_as<st::CompanyDetailResponse>(get("/kp-stock-info/v2/stock-company-profile?code=ASII")).data.directors.front().value,
            profile.data.directors.front().value);
  const auto none = read_as<st::CompanyDetailResponse>(get("/kp-stock-info/v2/stock-company-profile?code=NOPE"));
  EXPECT_NE(none.status, 0);
  EXPECT_TRUE(none.data.code.empty());
}

TEST_F(StatisticsRoutes, WhatTheSandboxCannotAnswerItRefuses) {
  // The route and the stock are valid and only the ops value is unsupported. That gives 501, with
  // the value named in the body, and not an empty table.
  const HttpsReply ops = post("/kp-stock-financial/v1/stockstatistic?x=x", R"({"userId":"demo","stock":"bbca","ops":"dividend"})");
  EXPECT_EQ(ops.status, 501);
  EXPECT_NE(ops.body.find("stockstatistic ops dividend"), std::string::npos) << ops.body;
  // Sends the request without any headers, and so without a token, to show that each of these
  // routes asks for one.
  const auto https = [](const char* method, const std::string& target, const std::string& body = {}) {
    return kovraplus::test::https_fetch(HttpsRequest{.method = method,
                                                     .url = gateway_->base() + target,
                                                     .roots_pem = test_chain().bundle_pem(),
                                                     .body = body});
  };
  EXPECT_EQ(https("GET", "/kp-sectors/v1/key-stats?stock=BBCA").status, 401);
  EXPECT_EQ(https("GET", "/kp-stock-info/v2/stock-company-profile?code=BBCA").status, 401);
  // The empty object lacks every field the route reads, yet the answer is 401 and not 400: the
  // sign-in is judged before the body.
  EXPECT_EQ(https("POST", "/kp-personal-data/v1/seasonality", "{}").status, 401);
}

}  // namespace
