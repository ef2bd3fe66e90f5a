// The key statistics, statistics table, seasonality and profile of the sandbox's listed companies
// (market/companies.h). Every figure tied to the price (market capitalisation, valuation, dividend
// yield) is worked out from the market's last price, so it follows the market; the rest agrees
// with the statements of routes/financials.cpp. The key statistics' texts are formatted as the
// broker formats them: amounts with thousands separators, ratios with two decimals, percentages
// with a "%".
#include <boost/describe/class.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "brokerage/desk.h"
#include "features/statistics/records.h"
#include "json/json.h"
#include "market/companies.h"
#include "routes/helpers.h"
#include "routes/registry.h"

namespace kovraplus::sandbox {
namespace {

namespace st = kovraplus::statistics;
using market::Line;
using market::Statement;

// The bodies the core builds from the commands' arguments.
struct StatisticRequest {
  // `ops` names one subject of the statistics table, or "all" for the whole table.
  std::string userId, stock, ops;
};
BOOST_DESCRIBE_STRUCT(StatisticRequest, (), (userId, stock, ops))

struct SeasonalityRequest {
  // The years arrive as text; seasonality parses them and refuses the request if either does not
  // start with a number.
  std::string userid, stock, startyear, endyear, requestid, ops;
};
BOOST_DESCRIBE_STRUCT(SeasonalityRequest, (), (userid, stock, startyear, endyear, requestid, ops))

std::string amount(std::int64_t value) {
  // The sign is taken off first so that it is not counted as a digit when the groups are formed.
  std::string digits = std::to_string(value < 0 ? -value : value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three. For 1234567 that is
    // before the second digit (6 left) and the fifth (3 left), giving "1,234,567". The test for i
    // > 0 keeps 123456 from starting with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return value < 0 ? "-" + out : out;
}

// Always two decimals, so 3 becomes "3.00".
std::string decimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// A zero divisor gives 0, so a company without revenue or debt-free figures shows "0.00" and not
// "inf" or "nan", and the integer conversions below get a finite number.
double quotient(double part, double whole) {
  return whole == 0 ? 0 : part / whole;
}

// Takes the two amounts, not a ratio: 30 of 120 gives "25.00%".
std::string percent(double part, double whole) {
  return decimal(quotient(part, whole) * 100) + "%";
}

// The figures of the latest year at the market's price.
struct Valued {
  // The company and the statements are held by reference, so a Valued must not outlive the company
  // it was made from. Both key_statistics and statistic_row use it locally, which keeps the two
  // answers on the same formulas.
  const market::Company& c;
  const Statement& year;
  const Statement& before;
  double price;
  // Worked out as a double, since price times shares can be very large.
  double cap() const { return price * static_cast<double>(c.shares); }
  double eps() const { return static_cast<double>(c.eps(year)); }
  double book() const { return static_cast<double>(c.book_value_per_share()); }
  double debt() const {
    // Counts the borrowings alone: short-term bank loans, the part of long-term debt due now, and
    // the long-term debt itself. Other liabilities are left out.
    return static_cast<double>(year[Line::ShortTermBankLoans] + year[Line::CurrentLongTermDebt] + year[Line::LongTermDebt]);
  }
  double free_cash() const {
    // Capital expenditure is added, not subtracted: the formula relies on the statements carrying
    // it as a negative cash flow. With 500 from operations and -200 spent, 300 is left.
    return static_cast<double>(year[Line::CashFromOperations] + year[Line::CapitalExpenditure]);
  }
  // An estimate: income from operations raised by 15 percent, so 100 gives 115.
  double ebitda() const { return static_cast<double>(year[Line::IncomeFromOperations]) * 1.15; }
};

// Divides by the size of the earlier figure without its sign, so an improvement stays positive
// even after a loss: from -100 to -50 is 50 / 100 = 0.5. An earlier figure of 0 gives 0.
double growth(const Statement& now, const Statement& before, Line line) {
  return quotient(static_cast<double>(now[line] - before[line]), std::abs(static_cast<double>(before[line])));
}

// The quarterly table of one line over the latest four years.
st::QuarterlyData quarterly(const market::Company& c, auto value) {
  st::QuarterlyData t;
  // The company must have at least four years, or this unsigned subtraction wraps round.
  const std::size_t first = c.years.size() - 4;
  for (std::size_t i = first; i < c.years.size(); ++i) {
    const std::string year = std::to_string(c.years[i].year);
    t.keystatistic.push_back(year);
    std::vector<st::QuarterlyValue>* rows[] = {&t.q1, &t.q2, &t.q3, &t.q4};
    // The quarters lie in one flat list, four to a year and in step with `years`. The third
    // quarter of the year at index 2 is at 2 * 4 + 2 = 10.
    for (int q = 0; q < 4; ++q) rows[q]->push_back({year, value(c.quarters[i * 4 + static_cast<std::size_t>(q)])});
    // Each year is complete, so the annualized and the trailing twelve-month figure are both the
    // year's own.
    t.annualized.push_back({year, value(c.years[i])});
    t.ttm.push_back({year, value(c.years[i])});
  }
  return t;
}

// Turns the statements and one price into display texts. It expects at least four years with four
// quarters each, and a dividend entry for each year in the same order. The groups filled from
// braces go by position, so their order must match the fields of the records.
st::KeyStatisticsResponse key_statistics(const market::Company& c, double price) {
  const Statement& y = c.years.back();
  const Statement& b = c.years[c.years.size() - 2];
  const Valued v{c, y, b, price};
  st::KeyStatisticsResponse k;
  k.stock = c.code;
  // Makes a formatter for one statement line. The line is captured by value, so the returned
  // function does not depend on this call.
  const auto line = [](Line l) { return [l](const Statement& s) { return amount(s[l]); }; };
  k.netIncome = quarterly(c, line(Line::NetIncome));
  k.eps = quarterly(c, [&c](const Statement& s) { return amount(c.eps(s)); });
  k.revenue = quarterly(c, line(Line::Revenue));
  // The dividend at index i belongs to the year at index i. The payout ratio uses that year's
  // earnings, while the yield sets each year's dividend against the present price.
  for (std::size_t i = c.years.size() - 4; i < c.years.size(); ++i) {
    const std::string year = std::to_string(c.years[i].year);
    const double dps = static_cast<double>(c.dividends[i].per_share);
    k.dividendYear.keystatistic.push_back(year);
    k.dividendYear.dividendTtm.push_back({year, amount(c.dividends[i].per_share)});
    k.dividendYear.payOutRatio.push_back({year, percent(dps, static_cast<double>(c.eps(c.years[i])))});
    k.dividendYear.dividendYield.push_back({year, percent(dps, price)});
  }
  k.marketCap = amount(static_cast<std::int64_t>(std::llround(v.cap())));
  k.shareOutstanding = amount(c.shares);
  // The last shareholder entry is taken as the free float, so the order of that list matters. Its
  // value carries no "%" of its own.
  k.freeFloat = c.shareholders.empty() ? "" : c.shareholders.back().value + "%";
  // The price to earnings ratio fills the first three places, as there is one full-year figure for
  // them. The last is enterprise value to EBITDA: a capitalisation of 1000 with debt 300, cash 100
  // and EBITDA 200 gives 1200 / 200 = "6.00".
  k.valuation = {decimal(quotient(price, v.eps())),
                 decimal(quotient(price, v.eps())),
                 decimal(quotient(price, v.eps())),
                 decimal(quotient(v.cap(), static_cast<double>(y[Line::Revenue]))),
                 decimal(quotient(price, v.book())),
                 decimal(quotient(v.cap(), static_cast<double>(y[Line::CashFromOperations]))),
                 decimal(quotient(v.cap(), v.free_cash())),
                 decimal(quotient(v.cap() + v.debt() - static_cast<double>(y[Line::Cash]), v.ebitda()))};
  const double shares = static_cast<double>(c.shares);
  // The casts drop the fraction: revenue of 1000 over 300 shares shows as "3".
  k.perShare = {amount(c.eps(y)),
                amount(c.eps(y)),
                amount(static_cast<std::int64_t>(quotient(static_cast<double>(y[Line::Revenue]), shares))),
                amount(static_cast<std::int64_t>(quotient(static_cast<double>(y[Line::Cash]), shares))),
                amount(c.book_value_per_share()),
                amount(static_cast<std::int64_t>(quotient(v.free_cash(), shares)))};
  // Current ratio, quick ratio and debt to equity. Current assets of 300 with inventories of 100
  // against current liabilities of 200 give "1.50" and "1.00".
  k.solvency = {decimal(quotient(static_cast<double>(y[Line::TotalCurrentAssets]),
                                 static_cast<double>(y[Line::TotalCurrentLiabilities]))),
                decimal(quotient(static_cast<double>(y[Line::TotalCurrentAssets] - y[Line::Inventories]),
                                 static_cast<double>(y[Line::TotalCurrentLiabilities]))),
                decimal(quotient(v.debt(), static_cast<double>(y[Line::TotalEquity])))};
  const double revenue = static_cast<double>(y[Line::Revenue]);
  // Net income against assets and then equity, followed by the gross, operating and net margins on
  // revenue.
  k.profitability = {percent(static_cast<double>(y[Line::NetIncome]), static_cast<double>(y[Line::TotalAssets])),
                     percent(static_cast<double>(y[Line::NetIncome]), static_cast<double>(y[Line::TotalEquity])),
                     percent(static_cast<double>(y[Line::GrossProfit]), revenue),
                     percent(static_cast<double>(y[Line::IncomeFromOperations]), revenue),
                     percent(static_cast<double>(y[Line::NetIncome]), revenue)};
  const market::Dividend& latest = c.dividends.back();
  k.dividend = {amount(latest.per_share), percent(static_cast<double>(latest.per_share), v.eps()),
                percent(static_cast<double>(latest.per_share), price), latest.ex_date};
  // Dividends are kept oldest first; walking backwards puts the newest at the top of the history.
  // The yields again use the present price.
  for (auto it = c.dividends.rbegin(); it != c.dividends.rend(); ++it) {
    k.dividendHistory.push_back({std::to_string(it->year), amount(it->per_share),
                                 percent(static_cast<double>(it->per_share), price), it->ex_date, it->pay_date});
  }
  k.incomeStatement = {amount(y[Line::Revenue]), amount(y[Line::GrossProfit]),
                       amount(static_cast<std::int64_t>(v.ebitda())), amount(y[Line::NetIncome])};
  // The last figure is net debt, the borrowings less cash, and is negative when the company holds
  // more cash than it owes.
  k.balanceSheet = {amount(y[Line::Cash]),
                    amount(y[Line::TotalAssets]),
                    amount(y[Line::TotalLiabilities]),
                    amount(y[Line::ShortTermBankLoans] + y[Line::CurrentLongTermDebt]),
                    amount(y[Line::LongTermDebt]),
                    amount(static_cast<std::int64_t>(v.debt())),
                    amount(y[Line::TotalEquity]),
                    amount(static_cast<std::int64_t>(v.debt()) - y[Line::Cash])};
  k.cashFlowStmt = {amount(y[Line::CashFromOperations]), amount(y[Line::CashFromInvesting]),
                    amount(y[Line::CashFromFinancing]), amount(y[Line::CapitalExpenditure]),
                    amount(static_cast<std::int64_t>(v.free_cash()))};
  // The quarter against the same quarter of the year before: the fourth quarters.
  const Statement& q = c.quarters.back();
  // Four quarters before the last one: with 16 quarters the last is at index 15 and this one at
  // 11. At least five quarters are needed.
  const Statement& q_before = c.quarters[c.quarters.size() - 5];
  const auto grown = [](double g) { return decimal(g * 100) + "%"; };
  // In groups of three: the quarter's growth, then the full year's twice. Revenue comes first,
  // then net income, whose figures also fill the last group.
  k.growth = {grown(growth(q, q_before, Line::Revenue)),      grown(growth(y, b, Line::Revenue)),
              grown(growth(y, b, Line::Revenue)),             grown(growth(q, q_before, Line::NetIncome)),
              grown(growth(y, b, Line::NetIncome)),           grown(growth(y, b, Line::NetIncome)),
              grown(growth(q, q_before, Line::NetIncome)),    grown(growth(y, b, Line::NetIncome)),
              grown(growth(y, b, Line::NetIncome))};
  return k;
}

double rounded(double value) {
  return std::round(value * 100) / 100;
}

// One row of the statistics table: every subject carries the same figures of the latest year.
st::AllStatisticData statistic_row(const market::Company& c, double price, std::string subject) {
  const Statement& y = c.years.back();
  const Statement& b = c.years[c.years.size() - 2];
  const Valued v{c, y, b, price};
  const double revenue = static_cast<double>(y[Line::Revenue]);
  const double net = static_cast<double>(y[Line::NetIncome]);
  st::AllStatisticData r;
  r.subject = std::move(subject);
  // This field holds a whole number, so a ratio of 12.6 is given as 13, while the trailing one
  // below keeps 12.6.
  r.peratio_annualised = static_cast<std::int64_t>(std::llround(quotient(price, v.eps())));
  r.peratio_ttm = rounded(quotient(price, v.eps()));
  r.pricetosales = rounded(quotient(v.cap(), revenue));
  r.pricetobookvalue = rounded(quotient(price, v.book()));
  r.pricetocashflow = static_cast<std::int64_t>(std::llround(quotient(v.cap(), static_cast<double>(y[Line::CashFromOperations]))));
  r.pricetofreecashflow = static_cast<std::int64_t>(std::llround(quotient(v.cap(), v.free_cash())));
  r.returnonasset = rounded(quotient(net, static_cast<double>(y[Line::TotalAssets])) * 100);
  r.returnonequity = rounded(quotient(net, static_cast<double>(y[Line::TotalEquity])) * 100);
  r.grossprofitmargin = rounded(quotient(static_cast<double>(y[Line::GrossProfit]), revenue) * 100);
  r.operatingprofitmargin = rounded(quotient(static_cast<double>(y[Line::IncomeFromOperations]), revenue) * 100);
  r.netprofit = rounded(quotient(net, revenue) * 100);
  r.revenue_ytd = revenue;
  r.grossprofit_ytd = y[Line::GrossProfit];
  r.netincome_ytd = net;
  r.cash = y[Line::Cash];
  r.totalasset = y[Line::TotalAssets];
  r.totalliabilities = y[Line::TotalLiabilities];
  r.totaldebt = static_cast<std::int64_t>(v.debt());
  r.totalequity = y[Line::TotalEquity];
  r.cashfromoperations = y[Line::CashFromOperations];
  r.cashfrominvesting = y[Line::CashFromInvesting];
  r.cashfromfinancing = y[Line::CashFromFinancing];
  r.capitalexpenditure = y[Line::CapitalExpenditure];
  r.freecashflow = static_cast<std::int64_t>(v.free_cash());
  r.revenue_yoy = rounded(growth(y, b, Line::Revenue) * 100);
  r.netincome_yoy = rounded(growth(y, b, Line::NetIncome) * 100);
  r.eps_ytd = static_cast<double>(c.eps(y));
  // Against the size of the earlier earnings, as in growth(): from -20 to 10 is 30 / 20, or 150
  // percent.
  r.eps_yoy = rounded(quotient(static_cast<double>(c.eps(y) - c.eps(b)), std::abs(static_cast<double>(c.eps(b)))) * 100);
  // The price's own returns need a price history the market does not keep: no value.
  return r;
}

// These names are both the accepted values of `ops` and the subjects of the rows, in the order an
// "all" request gets them.
constexpr const char* SUBJECTS[] = {"valuation", "profitability", "incomestatement", "balancesheet", "cashflow",
                                    "growth"};

// Checks sign-in, body and stock in that order, and reads the market price once, so the rows of
// one answer agree with each other.
https::Response stock_statistic(const SandboxState& state, const https::Request& request) {
  if (!signed_in_user(state, request)) return unauthorized();
  auto asked = json::decode<StatisticRequest>(request.body);
  if (!asked) return refused(400, "Bad Request");
  const auto company = listed_company(asked->stock);
  if (!company) return refused(404, "Stock not found");
  const double price = static_cast<double>(market_price(state, asked->stock));
  st::StockAllStatistic answer{.ops = asked->ops,
                               .lastupdate = std::to_string(company->years.back().year) + "-12-31",
                               .stock = asked->stock};
  for (const char* subject : SUBJECTS) {
    // "all" gives six rows and a known subject gives one. An unknown subject leaves the list
    // empty, which is answered below as not served.
    if (asked->ops == "all" || asked->ops == subject) answer.data.push_back(statistic_row(*company, price, subject));
  }
  if (answer.data.empty()) return not_served("POST /kp-stock-financial/v1/stockstatistic ops " + asked->ops);
  return json_answer(200, json::encode(answer));
}

// The date of the trading clock, not of UTC, zero-padded as in "2025-03-07".
std::string today_text() {
  const std::chrono::year_month_day d{brokerage::trading_time(Clock::now()).date};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return text;
}

// The years asked for, then the months' average, the years up and down, the years counted and the
// share of years up.
https::Response seasonality(const SandboxState& state, const https::Request& request) {
  if (!signed_in_user(state, request)) return unauthorized();
  auto asked = json::decode<SeasonalityRequest>(request.body);
  if (!asked) return refused(400, "Bad Request");
  const auto company = listed_company(asked->stock);
  if (!company) return refused(404, "Stock not found");
  int start = 0;
  int end = 0;
  // sscanf reads a leading number and ignores what follows it; an empty or non-numeric text
  // matches nothing and is refused.
  if (std::sscanf(asked->startyear.c_str(), "%d", &start) != 1 || std::sscanf(asked->endyear.c_str(), "%d", &end) != 1) {
    return refused(400, "Bad Request");
  }
  st::SeasonalityResponse answer{.userid = asked->userid, .stock = asked->stock, .lastupdate = today_text()};
  // One place for each calendar month. The counts are doubles too, because they are sent as rows
  // of the same kind as the returns.
  std::vector<double> sum(12), up(12), down(12), counted(12);
  // The entry at index i is the year `first_season_year` + i: with 2015 as the first, index 3 is
  // 2018. Both ends of the range are included. A start after the end selects no year, and the
  // summary rows are then all zero.
  for (std::size_t i = 0; i < company->seasons.size(); ++i) {
    const int year = company->first_season_year + static_cast<int>(i);
    if (year < start || year > end) continue;
    const std::vector<double>& months = company->seasons[i];
    answer.data.push_back({std::to_string(year), months});
    // Goes by the months the year really has, so a year with fewer than twelve adds to those
    // months' counts alone. More than twelve would run past the sums.
    for (std::size_t m = 0; m < months.size(); ++m) {
      sum[m] += months[m];
      counted[m] += 1;
      (months[m] >= 0 ? up : down)[m] += 1;
    }
  }
  std::vector<double> average(12), share(12);
  for (std::size_t m = 0; m < 12; ++m) {
    // Months of 2, -1 and 3 average 4 / 3 = 1.33, and two of three up is 66.67 percent. A month of
    // exactly 0 was counted as up. A month without any year gives 0 and avoids a division by zero.
    average[m] = counted[m] > 0 ? rounded(sum[m] / counted[m]) : 0;
    share[m] = counted[m] > 0 ? rounded(up[m] / counted[m] * 100) : 0;
  }
  // The summary rows follow the years in the same list and are told apart by their label alone, so
  // labels and order are part of the answer's form.
  answer.data.push_back({"avg", average});
  answer.data.push_back({"up", up});
  answer.data.push_back({"down", down});
  answer.data.push_back({"total", counted});
  answer.data.push_back({"percent", share});
  return json_answer(200, json::encode(answer));
}

https::Response profile(const https::Request& request) {
  const std::string code = decoded_form_value(query_of(request), "code").value_or("");
  const auto company = listed_company(code);
  // An unknown code is no HTTP error: the answer is a 200 whose own status is 1, where a found
  // company has 0.
  if (!company) return json_answer(200, json::encode(st::CompanyDetailResponse{.status = 1, .message = "Data not found"}));
  st::CompanyDetailData d{.code = company->code, .name = company->name, .description = company->description};
  // The two texts of a person change meaning with the list: for shareholders the value is the
  // share held, which key_statistics also reads for the free float.
  for (const market::Person& p : company->directors) d.directors.push_back({p.role_or_name, p.value});
  for (const market::Person& p : company->commissioners) d.commissioners.push_back({p.role_or_name, p.value});
  for (const market::Person& p : company->shareholders) d.shareHolders.push_back({p.role_or_name, p.value});
  d.revisedDate = company->shareholders_date;
  return json_answer(200, json::encode(st::CompanyDetailResponse{.status = 0, .message = "success", .length = 1, .data = d}));
}

}  // namespace

void install_statistics_routes(const RouteSetup& setup) {
  const SandboxState& state = setup.state;
  https::Server& s = setup.server;
  // Key statistics and the company profile ask for the app's bearer alone, while the statistics
  // table and seasonality check for a signed-in user within their handlers.
  add_route(s, "GET", "/kp-sectors/v1/key-stats", [&state](const https::Request& request) {
    if (!has_app_bearer(state, request)) return unauthorized();
    const std::string stock = decoded_form_value(query_of(request), "stock").value_or("");
    const auto company = listed_company(stock);
    // An unknown stock gets a 200 with a record that has just its code filled in, unlike the 404
    // of the statistics table.
    if (!company) return json_answer(200, json::encode(st::KeyStatisticsResponse{.stock = stock}));
    // The price is read on each request, which is what makes the figures follow the market.
    return json_answer(200, json::encode(key_statistics(*company, static_cast<double>(market_price(state, stock)))));
  });
  add_route(s, "POST", "/kp-stock-financial/v1/stockstatistic",
            [&state](const https::Request& request) { return stock_statistic(state, request); });
  add_route(s, "POST", "/kp-personal-data/v1/seasonality",
            [&state](const https::Request& request) { return seasonality(state, request); });
  add_route(s, "GET", "/kp-stock-info/v2/stock-company-profile", [&state](const https::Request& request) {
    // The check sits here because profile() does not see the state and makes no check of its own.
    if (!has_app_bearer(state, request)) return unauthorized();
    return profile(request);
  });
}

}  // namespace kovraplus::sandbox
