// The answer records of the key statistics, the statistics table, the seasonality and the company
// profile.
//
// The key statistics and the profile keep every figure as the server's text: a missing or null
// member is its empty value, and every member is written back. The statistics table and the
// seasonality carry numbers, and their members are required (the seasonality reading null as
// empty).
#pragma once

#include <boost/describe/class.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/attributes.h"

namespace kovraplus::statistics {

using std::optional;
using std::string;
using std::vector;

// ---- the key statistics ----

struct Valuation {
  // Holds the statistics and company answers as plain structs, each described to Boost.Describe so
  // that the JSON mapping can reach its members by name. Small section and row structs come first
  // and are combined into one response struct per kind of answer, since a nested type must be
  // complete before it is used. A new member needs two edits, the struct and its description; left
  // out of the description, it still compiles but is not mapped.
  string peRatioAnnualised, peRatioTtm, peRatio, priceToSalesTtm, priceToBook, priceToCashFlowTtm,
      priceToFreeCashFlow, evToEbitdaTtm;
};
// The empty parentheses say that the struct has no base. The listed names also serve as the JSON
// keys, so renaming a member changes the key unless a rename is declared for it.
BOOST_DESCRIBE_STRUCT(Valuation, (),
                      (peRatioAnnualised, peRatioTtm, peRatio, priceToSalesTtm, priceToBook, priceToCashFlowTtm,
                       priceToFreeCashFlow, evToEbitdaTtm))
KOVRAPLUS_JSON_NULL_DEFAULTS(Valuation)

struct PerShare {
  // A figure the server leaves out reads as "", which stays distinct from a reported "0". Code
  // that turns these into numbers has to handle the empty text first.
  string epsTtm, epsAnnualised, revenuePerShare, cashPerShare, bookValuePerShare, freeCashFlowPerShare;
};
BOOST_DESCRIBE_STRUCT(PerShare, (),
                      (epsTtm, epsAnnualised, revenuePerShare, cashPerShare, bookValuePerShare, freeCashFlowPerShare))
KOVRAPLUS_JSON_NULL_DEFAULTS(PerShare)

struct Solvency {
  string currentRatioQuarter, quickRatioQuarter, debtToEquityRatioQuarter;
};
BOOST_DESCRIBE_STRUCT(Solvency, (), (currentRatioQuarter, quickRatioQuarter, debtToEquityRatioQuarter))
KOVRAPLUS_JSON_NULL_DEFAULTS(Solvency)

struct Profitability {
  string returnAssets, returnEquity, grossProfitMargin, operatingProfitMargin, netProfitMargin;
};
BOOST_DESCRIBE_STRUCT(Profitability, (),
                      (returnAssets, returnEquity, grossProfitMargin, operatingProfitMargin, netProfitMargin))
KOVRAPLUS_JSON_NULL_DEFAULTS(Profitability)

struct Growth {
  // Three measures (revenue, net income, EPS) by three periods (quarter, year to date, annual),
  // nine figures in all.
  string revenueQuarterYoy, revenueYtdYoy, revenueAnnualYoy, netIncomeQuarterYoy, netIncomeYtdYoy,
      netIncomeAnnualYoy, epsQuarterYoy, epsYtdYoy, epsAnnualYoy;
};
BOOST_DESCRIBE_STRUCT(Growth, (),
                      (revenueQuarterYoy, revenueYtdYoy, revenueAnnualYoy, netIncomeQuarterYoy, netIncomeYtdYoy,
                       netIncomeAnnualYoy, epsQuarterYoy, epsYtdYoy, epsAnnualYoy))
KOVRAPLUS_JSON_NULL_DEFAULTS(Growth)

// Its first member shares the section's key; the two are unrelated.
struct Dividend {
  // In the full answer this first member sits at dividend.dividend: text inside an object of the
  // same name.
  string dividend, payoutRatio, dividendYield, latestDividend;
};
BOOST_DESCRIBE_STRUCT(Dividend, (), (dividend, payoutRatio, dividendYield, latestDividend))
KOVRAPLUS_JSON_NULL_DEFAULTS(Dividend)

struct QuarterlyValue {
  // The year is text like the value, so a row without one is still read, with year "".
  string year, value;
};
BOOST_DESCRIBE_STRUCT(QuarterlyValue, (), (year, value))
KOVRAPLUS_JSON_NULL_DEFAULTS(QuarterlyValue)

struct QuarterlyData {
  vector<string> keystatistic;
  // The lists are independent and nothing here keeps their lengths equal. To set q1 against q2,
  // match the rows by year and not by position: if q1 starts at 2022 and q2 at 2021, index 0 means
  // different years.
  vector<QuarterlyValue> q1, q2, q3, q4, annualized, ttm;
};
BOOST_DESCRIBE_STRUCT(QuarterlyData, (), (keystatistic, q1, q2, q3, q4, annualized, ttm))
KOVRAPLUS_JSON_NULL_DEFAULTS(QuarterlyData)

struct DividendYear {
  vector<string> keystatistic;
  // The key is payOutRatio here but payoutRatio in Dividend. They are separate names that differ
  // in case, so neither spelling can be copied to the other struct.
  vector<QuarterlyValue> dividendTtm, payOutRatio, dividendYield;
};
BOOST_DESCRIBE_STRUCT(DividendYear, (), (keystatistic, dividendTtm, payOutRatio, dividendYield))
KOVRAPLUS_JSON_NULL_DEFAULTS(DividendYear)

struct DividendHistoryItem {
  // Dates stay as the server's text and are not parsed here, so comparing two of them as strings
  // gives date order only if their format allows it.
  string period, dividend, yield, exDate, payDate;
};
BOOST_DESCRIBE_STRUCT(DividendHistoryItem, (), (period, dividend, yield, exDate, payDate))
KOVRAPLUS_JSON_NULL_DEFAULTS(DividendHistoryItem)

struct IncomeStatement {
  string revenueTtm, grossProfitTtm, ebitdaTtm, netIncomeTtm;
};
BOOST_DESCRIBE_STRUCT(IncomeStatement, (), (revenueTtm, grossProfitTtm, ebitdaTtm, netIncomeTtm))
KOVRAPLUS_JSON_NULL_DEFAULTS(IncomeStatement)

struct BalanceSheet {
  // Totals and net debt are taken from the answer and not computed from the other members, so they
  // need not add up exactly.
  string cashQuarter, totalAssetsQuarter, totalLiabilitiesQuarter, shortTermDebtQuarter, longTermDebtQuarter,
      totalDebtQuarter, totalEquity, netDebtQuarter;
};
BOOST_DESCRIBE_STRUCT(BalanceSheet, (),
                      (cashQuarter, totalAssetsQuarter, totalLiabilitiesQuarter, shortTermDebtQuarter,
                       longTermDebtQuarter, totalDebtQuarter, totalEquity, netDebtQuarter))
KOVRAPLUS_JSON_NULL_DEFAULTS(BalanceSheet)

struct CashFlowStmt {
  string cashFromOpsTtm, cashFromInvTtm, cashFromFinTtm, capexTtm, freeCashFlowTtm;
};
BOOST_DESCRIBE_STRUCT(CashFlowStmt, (), (cashFromOpsTtm, cashFromInvTtm, cashFromFinTtm, capexTtm, freeCashFlowTtm))
KOVRAPLUS_JSON_NULL_DEFAULTS(CashFlowStmt)

struct KeyStatisticsResponse {
  string stock;
  // One layout serves all three measures, so a change to QuarterlyData reaches each of them.
  QuarterlyData netIncome, eps, revenue;
  DividendYear dividendYear;
  string marketCap, shareOutstanding, freeFloat;
  Valuation valuation;
  PerShare perShare;
  Solvency solvency;
  Profitability profitability;
  Dividend dividend;
  // A missing key, a null and an empty list all end as an empty vector; a reader can't tell them
  // apart.
  vector<DividendHistoryItem> dividendHistory;
  IncomeStatement incomeStatement;
  BalanceSheet balanceSheet;
  CashFlowStmt cashFlowStmt;
  Growth growth;
};
// Each nested struct named here has its own description and null handling above; a new section
// needs both before it is listed.
BOOST_DESCRIBE_STRUCT(KeyStatisticsResponse, (),
                      (stock, netIncome, eps, revenue, dividendYear, marketCap, shareOutstanding, freeFloat, valuation,
                       perShare, solvency, profitability, dividend, dividendHistory, incomeStatement, balanceSheet,
                       cashFlowStmt, growth))
KOVRAPLUS_JSON_NULL_DEFAULTS(KeyStatisticsResponse)
KOVRAPLUS_JSON_DECLARED_REPEATS(KeyStatisticsResponse)

// ---- the statistics table: a figure without a value is null; integers and doubles as the service
// types them ----

struct AllStatisticData {
  string subject;
  // Integer here while peratio_ttm is a double: the neighbouring member's type is no guide. Test
  // for a value before reading, since a null figure is not zero.
  optional<std::int64_t> peratio_annualised;
  optional<double> peratio_ttm, pricetosales, pricetobookvalue;
  optional<std::int64_t> pricetocashflow, pricetofreecashflow;
  optional<double> returnonasset, returnonequity, grossprofitmargin, operatingprofitmargin, netprofit, revenue_ytd;
  // An integer between two doubles, revenue_ytd and netincome_ytd; arithmetic across the three
  // mixes types and needs a deliberate conversion.
  optional<std::int64_t> grossprofit_ytd;
  optional<double> netincome_ytd;
  optional<std::int64_t> cash, totalasset, totalliabilities, totaldebt, totalequity, cashfromoperations,
      cashfrominvesting, cashfromfinancing, capitalexpenditure, freecashflow;
  // The spelling "treemonth" is the wire key, as it has no entry in the rename list below.
  // Correcting the member's name would need such an entry to keep the key.
  optional<double> revenue_yoy, netincome_yoy, eps_ytd, eps_yoy, oneweek, onemonth, treemonth, sixmonth, oneyear;
};
// The description uses the C++ names; the rename that follows gives nine of them their wire keys,
// because parentheses can't stand in an identifier. For example, eps_ytd is read from "eps(ytd)",
// while eps_yoy is read from "eps(yoy)".
BOOST_DESCRIBE_STRUCT(AllStatisticData, (),
                      (subject, peratio_annualised, peratio_ttm, pricetosales, pricetobookvalue, pricetocashflow,
                       pricetofreecashflow, returnonasset, returnonequity, grossprofitmargin, operatingprofitmargin,
                       netprofit, revenue_ytd, grossprofit_ytd, netincome_ytd, cash, totalasset, totalliabilities,
                       totaldebt, totalequity, cashfromoperations, cashfrominvesting, cashfromfinancing,
                       capitalexpenditure, freecashflow, revenue_yoy, netincome_yoy, eps_ytd, eps_yoy, oneweek,
                       onemonth, treemonth, sixmonth, oneyear))
KOVRAPLUS_JSON_RENAME(AllStatisticData, (peratio_annualised, "peratio(annualised)"), (peratio_ttm, "peratio(ttm)"),
                      (revenue_ytd, "revenue(ytd)"), (grossprofit_ytd, "grossprofit(ytd)"),
                      (netincome_ytd, "netincome(ytd)"), (revenue_yoy, "revenue(yoy)"),
                      (netincome_yoy, "netincome(yoy)"), (eps_ytd, "eps(ytd)"), (eps_yoy, "eps(yoy)"))

struct StockAllStatistic {
  string ops, lastupdate, stock;
  // Both statistics table calls fill this list, so its length depends on the operation code asked
  // for.
  vector<AllStatisticData> data;
};
BOOST_DESCRIBE_STRUCT(StockAllStatistic, (), (ops, lastupdate, stock, data))
KOVRAPLUS_JSON_DECLARED_REPEATS(StockAllStatistic)

// ---- the seasonality: one row per year or summary label, one rate per month ----

struct SeasonalityDataItem {
  string col;
  // The month is given by position alone, so index 0 is the first rate sent. A null list reads as
  // empty; check the size before indexing.
  vector<double> datarate;
};
// The nullable list repeats the member names as strings, so a renamed member has to be changed
// there too.
BOOST_DESCRIBE_STRUCT(SeasonalityDataItem, (), (col, datarate))
KOVRAPLUS_JSON_NULLABLE(SeasonalityDataItem, "col", "datarate")

struct SeasonalityResponse {
  string userid, stock, lastupdate;
  // Null gives no rows, whereas a missing "data" is an error, as the member is required.
  vector<SeasonalityDataItem> data;
};
BOOST_DESCRIBE_STRUCT(SeasonalityResponse, (), (userid, stock, lastupdate, data))
KOVRAPLUS_JSON_NULLABLE(SeasonalityResponse, "userid", "stock", "lastupdate", "data")
KOVRAPLUS_JSON_DECLARED_REPEATS(SeasonalityResponse)

// ---- the company profile ----

struct EmployeeDetail {
  string key, value;
};
BOOST_DESCRIBE_STRUCT(EmployeeDetail, (), (key, value))
KOVRAPLUS_JSON_NULL_DEFAULTS(EmployeeDetail)

struct CompanyDetailData {
  string code, name, description;
  // The three groups share one key and value pair type; only the list an entry stands in tells a
  // director from a shareholder.
  vector<EmployeeDetail> directors, commissioners, shareHolders;
  string revisedDate;
};
BOOST_DESCRIBE_STRUCT(CompanyDetailData, (), (code, name, description, directors, commissioners, shareHolders, revisedDate))
KOVRAPLUS_JSON_NULL_DEFAULTS(CompanyDetailData)

struct CompanyDetailResponse {
  // A missing or null status also reads as 0, so 0 alone doesn't prove that the server sent it.
  std::int64_t status = 0;
  string message;
  // Kept as received and not compared with the data; don't use it as a size for the lists.
  std::int64_t length = 0;
  // Held by value, so it exists even when the answer has no data; its texts and lists are then
  // empty.
  CompanyDetailData data;
};
BOOST_DESCRIBE_STRUCT(CompanyDetailResponse, (), (status, message, length, data))
KOVRAPLUS_JSON_NULL_DEFAULTS(CompanyDetailResponse)
KOVRAPLUS_JSON_DECLARED_REPEATS(CompanyDetailResponse)

}  // namespace kovraplus::statistics
