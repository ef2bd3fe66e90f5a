// The sandbox's listed companies beyond their listing: five years of statements, their quarters,
// the dividends, the board and the shareholders, and the monthly returns of ten years. Everything is
// made up from the stock's listing and listed shares alone, so each company is the same in every
// answer and every run; figures tied to the price (market capitalisation, valuation ratios) are
// worked out by the routes from the market's last price.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "market/simulator.h"

namespace kovraplus::sandbox::market {

// The statement lines, in rupiah. Income and cash-flow lines are flows over the period; balance-sheet
// lines stand at its end.
enum class Line : std::size_t {
  // income statement
  Revenue, CostOfGoodsSold, GrossProfit, OperatingExpense, GeneralAndAdministrative, OtherOperating,
  TotalOperatingExpense, IncomeFromOperations, FinanceCost, FinanceIncome, NonOperating, IncomeBeforeTax,
  CurrentTax, DeferredTax, FinalTax, TaxExpense, NetOwners, NetOthers, NetIncome,
  // cash flow
  CashFromOperations, CashFromInvesting, CashFromFinancing, NetCashChange, CapitalExpenditure,
  // balance sheet: assets
  Cash, TradeReceivables, OtherReceivables, Inventories, OtherCurrentAssets, TotalCurrentAssets,
  PropertyPlantAndEquipment, IntangibleAssets, Goodwill, InvestmentInAssociates, DeferredTaxAssets,
  OtherNonCurrentAssets, TotalNonCurrentAssets, TotalAssets,
  // liabilities and equity
  ShortTermBankLoans, TradePayables, OtherPayables, AccruedExpenses, TaxesPayable, CurrentLongTermDebt,
  OtherCurrentLiabilities, TotalCurrentLiabilities, DeferredTaxLiabilities, LongTermDebt,
  OtherNonCurrentLiabilities, TotalNonCurrentLiabilities, TotalLiabilities, CapitalStock, AdditionalPaidUpCapital,
  RetainedEarnings, NonControllingInterests, OtherEquity, TotalEquity, TotalLiabilitiesAndEquity,
  Count
};
inline constexpr std::size_t LINE_COUNT = static_cast<std::size_t>(Line::Count);
// Lines before this one are flows.
inline constexpr Line FIRST_BALANCE_LINE = Line::Cash;

struct Statement {
  int year = 0;
  int quarter = 0;  // 1 to 4; 0 for the whole year
  std::array<std::int64_t, LINE_COUNT> lines{};
  std::int64_t operator[](Line line) const { return lines[static_cast<std::size_t>(line)]; }
  std::int64_t& operator[](Line line) { return lines[static_cast<std::size_t>(line)]; }
  // "2024" or "2024-Q1"
  std::string period() const;
};

struct Dividend {
  int year = 0;                 // the financial year it is paid from
  std::int64_t per_share = 0;  // rupiah
  std::string ex_date, pay_date;
};

struct Person {
  std::string role_or_name;  // a position for the boards, the holder for the shareholders
  std::string value;         // the member's name, or the holding as "51,50"
};

struct Company {
  std::string code, name, sector;
  std::int64_t shares = 0;
  std::vector<Statement> years;     // the last five financial years, oldest first
  std::vector<Statement> quarters;  // their quarters, oldest first
  std::vector<Dividend> dividends;  // one per year, oldest first
  std::string description;          // the background, with simple HTML markup as the broker keeps it
  std::vector<Person> directors, commissioners, shareholders;
  std::string shareholders_date;
  // The month-on-month returns in percent of ten calendar years, January first, oldest year first;
  // the current year only up to the current month.
  int first_season_year = 0;
  std::vector<std::vector<double>> seasons;

  std::int64_t eps(const Statement& s) const { return shares > 0 ? s[Line::NetIncome] / shares : 0; }
  std::int64_t book_value_per_share() const { return shares > 0 ? years.back()[Line::TotalEquity] / shares : 0; }
};

// The company of a stock as the market opens it (its listing and listed shares); `this_year` is the
// exchange's current year: the financial years end the year before it.
Company company_of(const Stock& stock, int this_year, unsigned this_month);

}  // namespace kovraplus::sandbox::market
