// The financial statements, read with the client's own records: every listed company has five
// years and their quarters that add up, the sheet balances, and the charts show the same figures as
// the statements by period; what the sandbox cannot answer it refuses.
#include <cstdint>
#include <string>
#include <vector>

#include "features/financials/records.h"
#include "market/simulator.h"
#include "routes/fixture.h"

namespace {

using namespace kovraplus::sandbox::route_tests;
namespace fin = kovraplus::financials;
namespace market = kovraplus::sandbox::market;

// The tests here check the bookkeeping identities of the sandbox's financial statements and
// compare them with the chart route. Statements carry their amounts as text, which this helper
// turns into 64-bit integers so that sums are compared exactly; std::stoll throws on text that
// does not start with a number, which fails the test. Statements are fetched with the application
// token alone, charts as a signed-in user. The two list years in opposite order, so the comparison
// reverses the index.
std::int64_t figure(const std::string& text) {
  return std::stoll(text);
}

class FinancialRoutes : public SandboxRoutes {
 protected:
  // The period is passed on as given. The tests use annual, quarter, a single year, and a year
  // with its quarter such as 2024-Q4.
  static HttpsReply statement(const char* kind, const std::string& stock, const std::string& period) {
    return send("GET", std::string("/kp-sectors/v1/financials/") + kind + "?stockCode=" + stock + "&period=" + period,
                {bearer(app_token())});
  }
  // Each call makes a new UserCalls and so new tokens. The stock and ops are pasted into the JSON
  // unescaped, so they must hold no quotes or backslashes.
  static HttpsReply chart(const std::string& stock, const char* ops) {
    const UserCalls user(*broker_, "demo");
    return user.raw("POST", "/kp-stock-financial/v1/stockfinancial?x=x",
                    R"({"userId":"demo","stock":")" + stock + R"(","ops":")" + ops + R"("})");
  }
};

TEST_F(FinancialRoutes, EveryCompanyHasStatementsThatAddUpAndAgreeWithItsCharts) {
  for (const market::Listing& listing : market::built_in_listings()) {
    // Adds the stock code to each failure message inside the loop, which would otherwise not say
    // which company failed.
    SCOPED_TRACE(listing.code);
    const auto income = read_as<fin::FinancialIncomeResponse>(statement("income-statement", listing.code, "annual"));
    const auto balance = read_as<fin::FinancialBalanceResponse>(statement("balance-sheet", listing.code, "annual"));
    const auto cash = read_as<fin::FinancialCashflowResponse>(statement("cash-flow", listing.code, "annual"));
    // These sizes are asserted, not just expected, because the code below indexes the five entries
    // directly.
    ASSERT_EQ(income.data.size(), 5u);
    ASSERT_EQ(balance.data.size(), 5u);
    ASSERT_EQ(cash.data.size(), 5u);
    EXPECT_FALSE(income.error);
    EXPECT_GT(std::stoi(income.data[0].period), std::stoi(income.data[4].period)) << "newest first";

    // The page asks in lower case; the charts list the years oldest first.
    std::string lower = listing.code;
    // std::tolower is undefined for negative values, which a plain char can hold, hence the cast
    // to unsigned char.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto sheet = read_as<fin::BalanceSheetResponse>(chart(lower, "ybalsheet"));
    const auto earnings = read_as<fin::IncomeStatementResponse>(chart(lower, "yincstmt"));
    const auto flows = read_as<fin::CashFlowResponse>(chart(lower, "ycashflow"));
    ASSERT_EQ(sheet.x.size(), 5u);
    // The chart echoes the code as it was sent, in lower case.
    EXPECT_EQ(sheet.stock, lower);
    EXPECT_EQ(sheet.label, (std::vector<std::string>{"Debt Equity Ratio", "Total Asset", "Total Liabilities"}));
    EXPECT_EQ(earnings.label, (std::vector<std::string>{"Revenue", "Net Income", "Net Margin"}));
    for (std::size_t i = 0; i < 5; ++i) {
      // Chart entry 0 is the oldest year and matches statement entry 4; chart entry 4 matches
      // statement entry 0.
      const std::size_t newest_first = 4 - i;
      const fin::FinancialBalanceData& b = balance.data[newest_first];
      const fin::FinancialIncomeData& p = income.data[newest_first];
      EXPECT_EQ(sheet.x[i], b.period);
      const auto& le = b.liabilitiesAndEquity;
      // Assets must equal the stated total of liabilities and equity, the sum of their current and
      // non-current parts, and the sum of the separate liabilities and equity totals.
      EXPECT_EQ(figure(b.assets.totalAssets), figure(le.totalLiabilitiesAndEquity));
      EXPECT_EQ(figure(b.assets.totalAssets),
                figure(b.assets.currentAssets.totalCurrentAssets) + figure(b.assets.nonCurrentAssets.totalNonCurrentAssets));
      EXPECT_EQ(figure(le.liabilities.totalLiabilities) + figure(le.equity.totalEquity), figure(b.assets.totalAssets));
      EXPECT_EQ(figure(p.revenue) - figure(p.costOfGoodsSold), figure(p.grossProfit));
      // Net income is what remains of the income before tax once the tax is taken off.
      EXPECT_EQ(figure(p.nonOperating.incomeBeforeTax) - figure(p.tax.taxExpense), figure(p.net.netIncomeAttributableTo));
      EXPECT_DOUBLE_EQ(sheet.totalasset[i], static_cast<double>(figure(b.assets.totalAssets)));
      EXPECT_DOUBLE_EQ(sheet.totalliabilities[i], static_cast<double>(figure(le.liabilities.totalLiabilities)));
      EXPECT_DOUBLE_EQ(earnings.revenue[i], static_cast<double>(figure(p.revenue)));
      EXPECT_DOUBLE_EQ(earnings.netincome[i], static_cast<double>(figure(p.net.netIncomeAttributableTo)));
      EXPECT_DOUBLE_EQ(flows.operation[i], static_cast<double>(figure(cash.data[newest_first].cashFlowOperation)));
      // The cash reserve in the cash-flow chart is compared with the balance sheet's cash, not
      // with a line of the cash-flow statement.
      EXPECT_DOUBLE_EQ(flows.cashreserve[i], static_cast<double>(figure(b.assets.currentAssets.cashAndCashEquivalents)));
    }
  }
}

TEST_F(FinancialRoutes, QuartersAddUpToTheirYearAndTheFourthEndsItsSheet) {
  // Entry 1 is the second newest year. The value is copied out, so it outlives the temporary
  // response it came from.
  const auto year = read_as<fin::FinancialIncomeResponse>(statement("income-statement", "BBCA", "annual")).data.at(1);
  std::int64_t revenue = 0;
  std::int64_t net = 0;
  for (int q = 1; q <= 4; ++q) {
    // For the year 2024 the loop asks for 2024-Q1 up to 2024-Q4.
    const std::string period = year.period + "-Q" + std::to_string(q);
    const auto quarter = read_as<fin::FinancialIncomeResponse>(statement("income-statement", "BBCA", period));
    ASSERT_EQ(quarter.data.size(), 1u) << period;
    EXPECT_EQ(quarter.data[0].period, period);
    revenue += figure(quarter.data[0].revenue);
    net += figure(quarter.data[0].net.netIncomeAttributableTo);
  }
  // The quarters must add up to the unit, so any rounding in splitting a year has to be absorbed
  // within its four quarters.
  EXPECT_EQ(revenue, figure(year.revenue));
  EXPECT_EQ(net, figure(year.net.netIncomeAttributableTo));
  const auto sheet = read_as<fin::FinancialBalanceResponse>(statement("balance-sheet", "BBCA", year.period));
  const auto q4 = read_as<fin::FinancialBalanceResponse>(statement("balance-sheet", "BBCA", year.period + "-Q4"));
  // A balance sheet states a position at a date, so the year's sheet equals that of its last
  // quarter and is not a sum of four. The two are compared as text.
  EXPECT_EQ(q4.data.at(0).assets.totalAssets, sheet.data.at(0).assets.totalAssets);
  const auto latest = read_as<fin::FinancialCashflowResponse>(statement("cash-flow", "BBCA", "quarter"));
  ASSERT_EQ(latest.data.size(), 8u);
  // Dropping the four digits of the year leaves the quarter, so the newest of the eight quarters
  // must be a fourth one.
  EXPECT_EQ(latest.data.front().period.substr(4), "-Q4");
}

TEST_F(FinancialRoutes, WhatTheSandboxCannotAnswerItRefuses) {
  const HttpsReply odd = statement("income-statement", "BBCA", "ttm");
  EXPECT_EQ(odd.status, 501);
  EXPECT_NE(odd.body.find("income-statement?period=ttm"), std::string::npos) << odd.body;
  const HttpsReply ops = chart("bbca", "qbalsheet");
  EXPECT_EQ(ops.status, 501);
  EXPECT_NE(ops.body.find("qbalsheet"), std::string::npos) << ops.body;
  // An unknown stock is no HTTP error: the answer is a 200 with the error flag set and no data.
  const auto unknown = read_as<fin::FinancialBalanceResponse>(statement("balance-sheet", "NOPE", "annual"));
  EXPECT_TRUE(unknown.error);
  EXPECT_TRUE(unknown.data.empty());
  EXPECT_EQ(send("GET", "/kp-sectors/v1/financials/cash-flow?stockCode=BBCA&period=annual").status, 401);
  // The application token is enough for the statements but not for the charts, which also need a
  // user's access token.
  EXPECT_EQ(send("POST", "/kp-stock-financial/v1/stockfinancial?x=x", {bearer(app_token())},
                 R"({"userId":"demo","stock":"bbca","ops":"ybalsheet"})")
                .status,
            401);
}

}  // namespace
