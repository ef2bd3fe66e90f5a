// The financial statements of the sandbox's listed companies (market/companies.h): by period from
// the sectors service, every figure the text of a whole number of rupiah, and as chart series from
// the stock-financial service. A period is "annual" (the five years, newest first), "quarter" (the
// eight latest quarters, newest first), a year ("2024") or a quarter ("2024-Q3"); any other period
// or operation code is not served.
#include <boost/describe/class.hpp>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "features/financials/records.h"
#include "json/json.h"
#include "market/companies.h"
#include "routes/helpers.h"
#include "routes/registry.h"

namespace kovraplus::sandbox {
namespace {

namespace fin = kovraplus::financials;
using market::Line;
using market::Statement;

// The body the core builds from the chart commands' arguments.
struct ChartRequest {
  // The handler takes the company from stock and the chart from ops, which is one of "ybalsheet",
  // "yincstmt" or "ycashflow". Any other operation code ends in a not-served answer.
  std::string userId, stock, ops;
};
// The description is what lets generic code walk the members of the struct by name. A member added
// to the struct but left out of this list stays invisible to such code, so the two must change
// together.
BOOST_DESCRIBE_STRUCT(ChartRequest, (), (userId, stock, ops))

std::string text(const Statement& s, Line line) {
  // A negative figure keeps its minus sign, so a loss of 1500 becomes "-1500". No separators or
  // decimals are added.
  return std::to_string(s[line]);
}

// The statements a period asks for, or nothing for a period the sandbox does not know.
std::optional<std::vector<Statement>> statements_of(const market::Company& c, const std::string& period) {
  std::vector<Statement> out;
  if (period == "annual") {
    // The years are stored oldest first, so the reversed range gives the newest first.
    out.assign(c.years.rbegin(), c.years.rend());
    return out;
  }
  if (period == "quarter") {
    // Walking backwards from the end takes the newest quarters first and stops at eight. A company
    // with twelve quarters gives its last eight, and one with five gives all five.
    for (auto it = c.quarters.rbegin(); it != c.quarters.rend() && out.size() < 8; ++it) out.push_back(*it);
    return out;
  }
  // Years and quarters share one loop because both are matched by their own period text: "2024"
  // meets a year's statement and "2024-Q3" a quarter's. The first match ends the search.
  for (const auto* list : {&c.years, &c.quarters}) {
    for (const Statement& s : *list) {
      if (s.period() == period) return std::vector<Statement>{s};
    }
  }
  // Nothing is not the same as an empty list here: by_period turns nothing into a not-served
  // answer, while a list, even an empty one, is answered as a success.
  return std::nullopt;
}

// The outer fields are named, but the groups inside are filled by position, and each value is a
// text. Two swapped lines in a group would still compile and would show one figure under another's
// heading, so keep the order of the record's declaration.
fin::FinancialIncomeData income_of(const Statement& s) {
  return {.period = s.period(),
          .revenue = text(s, Line::Revenue),
          .costOfGoodsSold = text(s, Line::CostOfGoodsSold),
          .grossProfit = text(s, Line::GrossProfit),
          .operating = {text(s, Line::OperatingExpense), text(s, Line::GeneralAndAdministrative),
                        text(s, Line::OtherOperating), text(s, Line::TotalOperatingExpense),
                        text(s, Line::IncomeFromOperations)},
          .nonOperating = {text(s, Line::FinanceCost), text(s, Line::FinanceIncome), text(s, Line::NonOperating),
                           text(s, Line::IncomeBeforeTax)},
          .tax = {text(s, Line::CurrentTax), text(s, Line::DeferredTax), text(s, Line::FinalTax),
                  text(s, Line::TaxExpense)},
          .net = {text(s, Line::NetOwners), text(s, Line::NetOthers), text(s, Line::NetIncome)}};
}

fin::FinancialBalanceData balance_of(const Statement& s) {
  fin::FinancialBalanceData b;
  b.period = s.period();
  b.assets.totalAssets = text(s, Line::TotalAssets);
  // This group and the ones below are filled by position, in the order the record declares its
  // fields. Each "0" holds the place of a field the statement has no line for; dropping one would
  // shift the figures after it into the wrong fields.
  b.assets.currentAssets = {text(s, Line::Cash),        text(s, Line::TradeReceivables),
                            text(s, Line::OtherReceivables), text(s, Line::Inventories),
                            text(s, Line::OtherCurrentAssets), text(s, Line::TotalCurrentAssets)};
  // The sheet has no exploration or mining assets, and no other receivables beyond the year.
  b.assets.nonCurrentAssets = {"0",
                               "0",
                               text(s, Line::PropertyPlantAndEquipment),
                               "0",
                               text(s, Line::IntangibleAssets),
                               text(s, Line::Goodwill),
                               text(s, Line::InvestmentInAssociates),
                               text(s, Line::DeferredTaxAssets),
                               text(s, Line::OtherNonCurrentAssets),
                               text(s, Line::TotalNonCurrentAssets)};
  // This has to be a reference: with a copy, the totals and groups assigned below would never
  // reach b.
  auto& le = b.liabilitiesAndEquity;
  le.totalLiabilitiesAndEquity = text(s, Line::TotalLiabilitiesAndEquity);
  le.liabilities.totalLiabilities = text(s, Line::TotalLiabilities);
  le.liabilities.currentLiabilities = {text(s, Line::ShortTermBankLoans),
                                       text(s, Line::TradePayables),
                                       text(s, Line::OtherPayables),
                                       text(s, Line::AccruedExpenses),
                                       text(s, Line::TaxesPayable),
                                       text(s, Line::CurrentLongTermDebt),
                                       "0",
                                       "0",
                                       "0",
                                       text(s, Line::OtherCurrentLiabilities),
                                       text(s, Line::TotalCurrentLiabilities)};
  le.liabilities.nonCurrentLiabilities = {text(s, Line::DeferredTaxLiabilities),
                                          text(s, Line::LongTermDebt),
                                          "0",
                                          "0",
                                          text(s, Line::OtherNonCurrentLiabilities),
                                          text(s, Line::TotalNonCurrentLiabilities)};
  le.equity = {text(s, Line::CapitalStock),
               text(s, Line::AdditionalPaidUpCapital),
               text(s, Line::RetainedEarnings),
               text(s, Line::NonControllingInterests),
               text(s, Line::OtherEquity),
               text(s, Line::TotalEquity)};
  return b;
}

// Filled by position: the period first, then the operating, investing and financing flows, then
// the net change in cash.
fin::FinancialCashflowData cash_flow_of(const Statement& s) {
  return {s.period(), text(s, Line::CashFromOperations), text(s, Line::CashFromInvesting),
          text(s, Line::CashFromFinancing), text(s, Line::NetCashChange)};
}

enum class StatementKind { Income, Balance, CashFlow };

// The three statement routes share this handler, which differs between them only in the record
// built at the end. The route text is used just to name the request in the not-served answer.
https::Response by_period(const https::Request& request, StatementKind kind, const char* route) {
  const std::string query = query_of(request);
  // A missing parameter is read as empty text and takes the same path as one with an unknown
  // value, so there is no separate refusal for it.
  const std::string stock = decoded_form_value(query, "stockCode").value_or("");
  const std::string period = decoded_form_value(query, "period").value_or("");
  const auto company = listed_company(stock);
  if (!company) {
    // An unknown stock is answered with status 200 and the error flag set in the body, not with a
    // 404 as in financial_chart. The income record carries this message for all three kinds of
    // statement.
    return json_answer(200, json::encode(fin::FinancialIncomeResponse{.error = true, .message = "Stock not found"}));
  }
  const auto statements = statements_of(*company, period);
  if (!statements) return not_served(std::string("GET /kp-sectors/v1/financials/") + route + "?period=" + period);
  // The kinds have different record types, so each case declares its own answer and encodes it
  // there. A new kind needs a case here and an entry in the table of install_financials_routes.
  switch (kind) {
    case StatementKind::Income: {
      fin::FinancialIncomeResponse answer{.message = "success"};
      for (const Statement& s : *statements) answer.data.push_back(income_of(s));
      return json_answer(200, json::encode(answer));
    }
    case StatementKind::Balance: {
      fin::FinancialBalanceResponse answer{.message = "success"};
      for (const Statement& s : *statements) answer.data.push_back(balance_of(s));
      return json_answer(200, json::encode(answer));
    }
    case StatementKind::CashFlow: {
      fin::FinancialCashflowResponse answer{.message = "success"};
      for (const Statement& s : *statements) answer.data.push_back(cash_flow_of(s));
      return json_answer(200, json::encode(answer));
    }
  }
  // Each named kind returns inside the switch, so this is reached only by a value outside the
  // enumeration. It keeps every path returning a response.
  return not_served(route);
}

// Rounds to two decimals after scaling: 150 of 400 gives 0.38 at scale 1 and 37.5 at scale 100. A
// zero whole gives 0, as dividing by it would put an infinity or a NaN into the chart.
double ratio(std::int64_t part, std::int64_t whole, double scale = 1) {
  if (whole == 0) return 0;
  return std::round(static_cast<double>(part) / static_cast<double>(whole) * scale * 100) / 100;
}

// The yearly charts, oldest year first.
https::Response financial_chart(const SandboxState& state, const https::Request& request) {
  // The order of the checks decides the answer: no user gives unauthorized, an unreadable body 400
  // and an unknown stock 404. An unknown operation code is found out last.
  if (!signed_in_user(state, request)) return unauthorized();
  auto asked = json::decode<ChartRequest>(request.body);
  if (!asked) return refused(400, "Bad Request");
  const auto company = listed_company(asked->stock);
  if (!company) return refused(404, "Stock not found");
  std::vector<std::string> x;
  for (const Statement& y : company->years) x.push_back(std::to_string(y.year));
  // The newest year is the last one, and its closing day dates the whole chart. The call to back()
  // needs a company with at least one year.
  const std::string lastupdate = std::to_string(company->years.back().year) + "-12-31";
  // Applies a function to each year in the same order as x, so that point i of a series belongs to
  // year i of the axis. The axis and the series must keep walking the same list.
  const auto series = [&](auto value) {
    std::vector<double> out;
    for (const Statement& y : company->years) out.push_back(value(y));
    return out;
  };
  // A shorthand for a series that is one line of the statement unchanged. It copies the line into
  // the inner function and reads the years through series.
  const auto line = [&](Line l) { return series([l](const Statement& y) { return static_cast<double>(y[l]); }); };
  if (asked->ops == "ybalsheet") {
    return json_answer(200, json::encode(fin::BalanceSheetResponse{
                                .subject = "balancesheet",
                                .stock = asked->stock,
                                .lastupdate = lastupdate,
                                .x = x,
                                .label = {"Debt Equity Ratio", "Total Asset", "Total Liabilities"},
                                .y_type = {"ratio", "value", "value"},
                                .debtequityratio = series([](const Statement& y) {
                                  // Total liabilities over total equity as a plain ratio: 300
                                  // against 200 gives 1.5. A year with zero equity shows 0.
                                  return ratio(y[Line::TotalLiabilities], y[Line::TotalEquity]);
                                }),
                                .totalasset = line(Line::TotalAssets),
                                .totalliabilities = line(Line::TotalLiabilities)}));
  }
  if (asked->ops == "yincstmt") {
    return json_answer(200, json::encode(fin::IncomeStatementResponse{
                                .subject = "incomestatement",
                                .stock = asked->stock,
                                .lastupdate = lastupdate,
                                .x = x,
                                .label = {"Revenue", "Net Income", "Net Margin"},
                                .y_type = {"value", "value", "percent"},
                                .revenue = line(Line::Revenue),
                                .netincome = line(Line::NetIncome),
                                .netmargin = series([](const Statement& y) {
                                  // The scale of 100 makes this a percentage: a net income of 12
                                  // on a revenue of 80 gives 15. A year without revenue shows 0.
                                  return ratio(y[Line::NetIncome], y[Line::Revenue], 100);
                                })}));
  }
  // The first three series are flows of the year, while the cash reserve is the cash line of the
  // balance sheet. The labels, the types and the series keep the same order.
  if (asked->ops == "ycashflow") {
    return json_answer(200, json::encode(fin::CashFlowResponse{.subject = "cashflow",
                                                               .stock = asked->stock,
                                                               .lastupdate = lastupdate,
                                                               .x = x,
                                                               .label = {"Operation", "Investing", "Financing", "Cash Reserve"},
                                                               .y_type = {"value", "value", "value", "value"},
                                                               .operation = line(Line::CashFromOperations),
                                                               .investing = line(Line::CashFromInvesting),
                                                               .financing = line(Line::CashFromFinancing),
                                                               .cashreserve = line(Line::Cash)}));
  }
  return not_served("POST /kp-stock-financial/v1/stockfinancial ops " + asked->ops);
}

}  // namespace

void install_financials_routes(const RouteSetup& setup) {
  // The handlers below keep this reference, so the state has to outlive the server's routes.
  const SandboxState& state = setup.state;
  https::Server& s = setup.server;
  const std::pair<const char*, StatementKind> statements[] = {
      {"income-statement", StatementKind::Income}, {"balance-sheet", StatementKind::Balance}, {"cash-flow", StatementKind::CashFlow}};
  for (const auto& [route, kind] : statements) {
    // The route and the kind are captured by value because the loop's variables are gone by the
    // time a request comes in. The copied pointer stays valid, as it points to a string literal.
    add_route(s, "GET", std::string("/kp-sectors/v1/financials/") + route,
              [&state, route, kind](const https::Request& request) {
                // The statements ask only for the app's bearer, while the chart route below looks
                // for a signed-in user inside financial_chart.
                if (!has_app_bearer(state, request)) return unauthorized();
                return by_period(request, kind, route);
              });
  }
  add_route(s, "POST", "/kp-stock-financial/v1/stockfinancial",
            [&state](const https::Request& request) { return financial_chart(state, request); });
}

}  // namespace kovraplus::sandbox
