// The answer records of the financial statements.
//
// The sectors service sends every figure as a JSON string, and the client keeps it as the text
// received: a missing or null figure is the empty text, a missing or null section its all-empty
// default, a figure sent as a number fails the answer. The keys are the service's, misspellings
// included (`otherRecievables` beside `otherReceivables`, `accuredExpenses`, `taxesPayables`,
// `currentPortionOfLongTermsDebt`, `derrivativesLiabilities`).
//
// The stock-financial service sends each statement as chart series: headings, labels and one
// series of numbers per line, every member required.
#pragma once

#include <boost/describe/class.hpp>

#include <string>
#include <vector>

#include "json/attributes.h"

namespace kovraplus::financials {

using std::string;
using std::vector;

// Every statement answer of the sectors service: "error" may be left out but not null; "message"
// and "data" may be either.
#define KOVRAPLUS_STATEMENT_ENVELOPE(Name, Record)                 \
  struct Name {                                                    \
    bool error = false;                                            \
    string message;                                                \
    vector<Record> data;                                           \
  };                                                               \
  BOOST_DESCRIBE_STRUCT(Name, (), (error, message, data))          \
  KOVRAPLUS_JSON_DEFAULTS(Name)                                    \
  KOVRAPLUS_JSON_NULLABLE(Name, "message", "data")                 \
  KOVRAPLUS_JSON_DECLARED_REPEATS(Name)

// ---- the income statement ----

struct OperatingSection {
  // Figures stay text, so a missing one (empty) can be told from a reported "0". Code that
  // calculates with them must deal with the empty text before converting.
  string operatingExpense, generalAndAdministrativeExpense, others, totalOperatingExpense, incomeFromOperations;
};
// The JSON mapping works from this list, not from the struct body. A member added to the struct
// but not listed here would stay empty whatever the service sends, so the two must change
// together; the same holds for the records below.
BOOST_DESCRIBE_STRUCT(OperatingSection, (),
                      (operatingExpense, generalAndAdministrativeExpense, others, totalOperatingExpense,
                       incomeFromOperations))
KOVRAPLUS_JSON_NULL_DEFAULTS(OperatingSection)

struct NonOperatingSection {
  // incomeBeforeTax is kept as sent. Nothing here recomputes it from the other figures, so a
  // reader must not assume that they add up to it.
  string financeCost, financeIncome, nonOperatingIncomeExpense, incomeBeforeTax;
};
BOOST_DESCRIBE_STRUCT(NonOperatingSection, (), (financeCost, financeIncome, nonOperatingIncomeExpense, incomeBeforeTax))
KOVRAPLUS_JSON_NULL_DEFAULTS(NonOperatingSection)

struct TaxSection {
  // The word final is special to C++ only in certain positions, so it is legal as a member name.
  // It has to stay, because the member's name is also the JSON key.
  string currentTax, deferredTax, final, taxExpense;
};
BOOST_DESCRIBE_STRUCT(TaxSection, (), (currentTax, deferredTax, final, taxExpense))
KOVRAPLUS_JSON_NULL_DEFAULTS(TaxSection)

struct NetSection {
  // The name others is used by OperatingSection too. The two do not collide, since each section is
  // its own JSON object: net.others and operating.others are separate figures.
  string owners, others, netIncomeAttributableTo;
};
BOOST_DESCRIBE_STRUCT(NetSection, (), (owners, others, netIncomeAttributableTo))
KOVRAPLUS_JSON_NULL_DEFAULTS(NetSection)

struct FinancialIncomeData {
  string period, revenue, costOfGoodsSold, grossProfit;
  // Sections are held by value, so they exist even when the service omits them: after
  // {"period":"2023","operating":null}, operating.others is simply the empty text and needs no
  // null check.
  OperatingSection operating;
  NonOperatingSection nonOperating;
  TaxSection tax;
  NetSection net;
};
BOOST_DESCRIBE_STRUCT(FinancialIncomeData, (),
                      (period, revenue, costOfGoodsSold, grossProfit, operating, nonOperating, tax, net))
KOVRAPLUS_JSON_NULL_DEFAULTS(FinancialIncomeData)

KOVRAPLUS_STATEMENT_ENVELOPE(FinancialIncomeResponse, FinancialIncomeData)

// ---- the balance sheet ----

struct CurrentAssetsSection {
  // Correcting the spelling of otherRecievables would raise no error: the service's key would no
  // longer match, the member would count as missing, and the figure would silently read as empty.
  string cashAndCashEquivalents, tradeReceivables, otherRecievables, inventories, others, totalCurrentAssets;
};
BOOST_DESCRIBE_STRUCT(CurrentAssetsSection, (),
                      (cashAndCashEquivalents, tradeReceivables, otherRecievables, inventories, others,
                       totalCurrentAssets))
KOVRAPLUS_JSON_NULL_DEFAULTS(CurrentAssetsSection)

struct NonCurrentAssetsSection {
  // otherRecievables and others repeat keys of the current assets. They are told apart only by the
  // enclosing object, so code that flattens the sheet must keep the section name with the key.
  string otherRecievables, explorationAndEvaluationAssets, propertyPlantAndEquipment, miningProperties,
      intangibleAssets, goodwill, investmentInAssociates, deferredTaxAssets, others, totalNonCurrentAssets;
};
BOOST_DESCRIBE_STRUCT(NonCurrentAssetsSection, (),
                      (otherRecievables, explorationAndEvaluationAssets, propertyPlantAndEquipment, miningProperties,
                       intangibleAssets, goodwill, investmentInAssociates, deferredTaxAssets, others,
                       totalNonCurrentAssets))
KOVRAPLUS_JSON_NULL_DEFAULTS(NonCurrentAssetsSection)

struct AssetsSection {
  // The overall total sits beside the two sections, while each section carries its own subtotal.
  // All three arrive independently, so one may be empty while the others are filled.
  string totalAssets;
  CurrentAssetsSection currentAssets;
  NonCurrentAssetsSection nonCurrentAssets;
};
BOOST_DESCRIBE_STRUCT(AssetsSection, (), (totalAssets, currentAssets, nonCurrentAssets))
KOVRAPLUS_JSON_NULL_DEFAULTS(AssetsSection)

struct CurrentLiabilitiesSection {
  // Here the key is otherReceivables, spelled correctly, unlike otherRecievables in both asset
  // sections. A rename across the whole file would therefore break one side or the other.
  string shortTermBankLoans, tradePayables, otherPayables, accuredExpenses, taxesPayables,
      currentPortionOfLongTermsDebt, tradeReceivables, otherReceivables, inventories, others,
      totalCurrentLiabilities;
};
BOOST_DESCRIBE_STRUCT(CurrentLiabilitiesSection, (),
                      (shortTermBankLoans, tradePayables, otherPayables, accuredExpenses, taxesPayables,
                       currentPortionOfLongTermsDebt, tradeReceivables, otherReceivables, inventories, others,
                       totalCurrentLiabilities))
KOVRAPLUS_JSON_NULL_DEFAULTS(CurrentLiabilitiesSection)

struct NonCurrentLiabilitiesSection {
  // otherPayables occurs among the current liabilities as well; this one is the non-current share,
  // read from its own object.
  string deferredTaxLiabilities, longTermDebtNetOfCurrentMaturities, derrivativesLiabilities, otherPayables,
      others, totalNonCurrentLiabilities;
};
BOOST_DESCRIBE_STRUCT(NonCurrentLiabilitiesSection, (),
                      (deferredTaxLiabilities, longTermDebtNetOfCurrentMaturities, derrivativesLiabilities,
                       otherPayables, others, totalNonCurrentLiabilities))
KOVRAPLUS_JSON_NULL_DEFAULTS(NonCurrentLiabilitiesSection)

struct LiabilitiesSection {
  // This mirrors AssetsSection: one total next to a current and a non-current part, each part
  // defaulting on its own when missing or null.
  string totalLiabilities;
  CurrentLiabilitiesSection currentLiabilities;
  NonCurrentLiabilitiesSection nonCurrentLiabilities;
};
BOOST_DESCRIBE_STRUCT(LiabilitiesSection, (), (totalLiabilities, currentLiabilities, nonCurrentLiabilities))
KOVRAPLUS_JSON_NULL_DEFAULTS(LiabilitiesSection)

struct EquitySection {
  string capitalStock, additionalPaidUpCapital, retainedEarnings, nonControllingInterests, others, totalEquity;
};
BOOST_DESCRIBE_STRUCT(EquitySection, (),
                      (capitalStock, additionalPaidUpCapital, retainedEarnings, nonControllingInterests, others,
                       totalEquity))
KOVRAPLUS_JSON_NULL_DEFAULTS(EquitySection)

struct LiabilitiesAndEquitySection {
  // The nesting is deeper on this side than for the assets. A trade payable of the first period is
  // data[0].liabilitiesAndEquity.liabilities.currentLiabilities.tradePayables, and data must be
  // checked for emptiness before that first index.
  string totalLiabilitiesAndEquity;
  LiabilitiesSection liabilities;
  EquitySection equity;
};
BOOST_DESCRIBE_STRUCT(LiabilitiesAndEquitySection, (), (totalLiabilitiesAndEquity, liabilities, equity))
KOVRAPLUS_JSON_NULL_DEFAULTS(LiabilitiesAndEquitySection)

struct FinancialBalanceData {
  // Null defaults apply at each level, so an entry holding only a period still reads: both sides
  // of the sheet then consist of empty texts.
  string period;
  AssetsSection assets;
  LiabilitiesAndEquitySection liabilitiesAndEquity;
};
BOOST_DESCRIBE_STRUCT(FinancialBalanceData, (), (period, assets, liabilitiesAndEquity))
KOVRAPLUS_JSON_NULL_DEFAULTS(FinancialBalanceData)

KOVRAPLUS_STATEMENT_ENVELOPE(FinancialBalanceResponse, FinancialBalanceData)

// ---- the cash flow ----

struct FinancialCashflowData {
  // Unlike the other two statements, this one has no sections; its figures lie directly beside the
  // period.
  string period, cashFlowOperation, cashFlowInvestment, cashFlowLoan, increaseDecreaseNetAndCashEquivalents;
};
BOOST_DESCRIBE_STRUCT(FinancialCashflowData, (),
                      (period, cashFlowOperation, cashFlowInvestment, cashFlowLoan,
                       increaseDecreaseNetAndCashEquivalents))
KOVRAPLUS_JSON_NULL_DEFAULTS(FinancialCashflowData)

KOVRAPLUS_STATEMENT_ENVELOPE(FinancialCashflowResponse, FinancialCashflowData)

#undef KOVRAPLUS_STATEMENT_ENVELOPE

// ---- the statement charts: every member required, "y.type" one key with a dot ----

struct BalanceSheetResponse {
  // The chart records carry no null-defaults macro, so a missing member fails the answer instead
  // of reading as empty.
  string subject, stock, lastupdate;
  // The key "y.type" cannot be a C++ name because of its dot, so the member is y_type and the
  // rename below maps it back.
  vector<string> x, label, y_type;
  // These series are real JSON numbers, not texts as in the statements above. Each vector has its
  // own length, so compare sizes before indexing them by a position in x.
  vector<double> debtequityratio, totalasset, totalliabilities;
};
BOOST_DESCRIBE_STRUCT(BalanceSheetResponse, (),
                      (subject, stock, lastupdate, x, label, y_type, debtequityratio, totalasset, totalliabilities))
KOVRAPLUS_JSON_RENAME(BalanceSheetResponse, (y_type, "y.type"))
KOVRAPLUS_JSON_DECLARED_REPEATS(BalanceSheetResponse)

struct IncomeStatementResponse {
  string subject, stock, lastupdate;
  vector<string> x, label, y_type;
  vector<double> revenue, netincome, netmargin;
};
// Only y_type needs a rename. The remaining names must match the service's all-lowercase keys
// exactly, netincome rather than netIncome.
BOOST_DESCRIBE_STRUCT(IncomeStatementResponse, (),
                      (subject, stock, lastupdate, x, label, y_type, revenue, netincome, netmargin))
KOVRAPLUS_JSON_RENAME(IncomeStatementResponse, (y_type, "y.type"))
KOVRAPLUS_JSON_DECLARED_REPEATS(IncomeStatementResponse)

struct CashFlowResponse {
  string subject, stock, lastupdate;
  vector<string> x, label, y_type;
  // This chart has four series where the other two have three, so code shared between the charts
  // cannot assume a fixed number of lines.
  vector<double> operation, investing, financing, cashreserve;
};
BOOST_DESCRIBE_STRUCT(CashFlowResponse, (),
                      (subject, stock, lastupdate, x, label, y_type, operation, investing, financing, cashreserve))
KOVRAPLUS_JSON_RENAME(CashFlowResponse, (y_type, "y.type"))
KOVRAPLUS_JSON_DECLARED_REPEATS(CashFlowResponse)

}  // namespace kovraplus::financials
