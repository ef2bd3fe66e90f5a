/*
 * Makes up a listed company's financial history, people, shareholders and monthly seasons from its
 * listing. company_of seeds one Draw from the stock code and passes it through every step: year_of
 * fills a year's lines, settle derives the totals, and add_quarters splits the year into four
 * settled quarters. The same listing, share count, year and month therefore give the same company
 * again. All draws come from one sequence, so adding, removing or reordering one changes whatever
 * is drawn after it.
 */
#include "market/companies.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kovraplus::sandbox::market {
namespace {

// The company's own random source: its code alone chooses every figure.
class Draw {
 public:
  // Folds the code into the starting state byte by byte, xor then multiply in the FNV-1a manner,
  // so the order of the letters counts too. The unsigned char keeps bytes above 127 from being
  // sign-extended.
  explicit Draw(std::string_view code) {
    state_ = 1469598103934665603ull;
    for (unsigned char c : code) {
      state_ ^= c;
      state_ *= 1099511628211ull;
    }
  }
  // A SplitMix64 step: the state advances by a fixed amount and a mixed copy of it becomes the
  // output. The top 53 bits, as many as a double holds exactly, give a fraction from 0 to just
  // under 1, which is scaled to the range: a fraction of 0.5 between 0.2 and 0.3 gives 0.25.
  double uniform(double low, double high) {
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return low + (high - low) * static_cast<double>(z >> 11) / static_cast<double>(1ull << 53);
  }
  // An index from 0 to n - 1; n must not be 0. With n = 4 a fraction of 0.6 gives 2.4, so 2. The
  // remainder catches a product that rounds up to n.
  std::size_t pick(std::size_t n) { return static_cast<std::size_t>(uniform(0, static_cast<double>(n))) % n; }

 private:
  std::uint64_t state_ = 0;
};

// Rounds to the nearest whole, halves away from zero: half of 5 is 3, half of -5 is -3. Parts
// rounded one by one may miss their whole by a little, so year_of takes the last line of a group
// as the remainder.
std::int64_t part(std::int64_t whole, double share) {
  return static_cast<std::int64_t>(std::llround(static_cast<double>(whole) * share));
}

// The totals as the sums of their lines, so that every statement adds up however it was made.
void settle(Statement& s) {
  using L = Line;
  // The order matters: later totals read earlier ones, such as gross profit before income from
  // operations and net income before NetOthers. The caller must have set NetOwners and the other
  // single lines already.
  s[L::GrossProfit] = s[L::Revenue] - s[L::CostOfGoodsSold];
  s[L::TotalOperatingExpense] = s[L::OperatingExpense] + s[L::GeneralAndAdministrative] + s[L::OtherOperating];
  s[L::IncomeFromOperations] = s[L::GrossProfit] - s[L::TotalOperatingExpense];
  s[L::IncomeBeforeTax] = s[L::IncomeFromOperations] - s[L::FinanceCost] + s[L::FinanceIncome] + s[L::NonOperating];
  s[L::TaxExpense] = s[L::CurrentTax] + s[L::DeferredTax] + s[L::FinalTax];
  s[L::NetIncome] = s[L::IncomeBeforeTax] - s[L::TaxExpense];
  s[L::NetOthers] = s[L::NetIncome] - s[L::NetOwners];
  s[L::NetCashChange] = s[L::CashFromOperations] + s[L::CashFromInvesting] + s[L::CashFromFinancing];
  s[L::TotalCurrentAssets] = s[L::Cash] + s[L::TradeReceivables] + s[L::OtherReceivables] + s[L::Inventories] +
                             s[L::OtherCurrentAssets];
  s[L::TotalNonCurrentAssets] = s[L::PropertyPlantAndEquipment] + s[L::IntangibleAssets] + s[L::Goodwill] +
                                s[L::InvestmentInAssociates] + s[L::DeferredTaxAssets] + s[L::OtherNonCurrentAssets];
  s[L::TotalAssets] = s[L::TotalCurrentAssets] + s[L::TotalNonCurrentAssets];
  s[L::TotalCurrentLiabilities] = s[L::ShortTermBankLoans] + s[L::TradePayables] + s[L::OtherPayables] +
                                  s[L::AccruedExpenses] + s[L::TaxesPayable] + s[L::CurrentLongTermDebt] +
                                  s[L::OtherCurrentLiabilities];
  s[L::TotalNonCurrentLiabilities] = s[L::DeferredTaxLiabilities] + s[L::LongTermDebt] + s[L::OtherNonCurrentLiabilities];
  s[L::TotalLiabilities] = s[L::TotalCurrentLiabilities] + s[L::TotalNonCurrentLiabilities];
  // Equity balances the sheet through its retained earnings.
  s[L::RetainedEarnings] = s[L::TotalAssets] - s[L::TotalLiabilities] - s[L::CapitalStock] -
                           s[L::AdditionalPaidUpCapital] - s[L::NonControllingInterests] - s[L::OtherEquity];
  // Total equity equals the sum of the equity lines because retained earnings took up the
  // difference. With assets 100, liabilities 60 and other equity lines of 18, retained earnings
  // are 22 and equity 40, so both sides come to 100.
  s[L::TotalEquity] = s[L::TotalAssets] - s[L::TotalLiabilities];
  s[L::TotalLiabilitiesAndEquity] = s[L::TotalLiabilities] + s[L::TotalEquity];
}

struct Shape {  // the company's proportions, drawn once
  // These are shares of revenue.
  double gross_margin, operating, general, other_operating, finance_cost, finance_income, non_operating;
  // The bases differ: asset_turn and capex multiply revenue, equity_share and current_assets
  // multiply total assets, current_liabilities multiplies total liabilities, and cash_conversion
  // and payout multiply net income. company_of also applies payout to the earnings per share.
  double asset_turn, equity_share, current_assets, current_liabilities, cash_conversion, capex, payout;
};

// Works from the top down: revenue gives the income lines and the assets, the assets give equity
// and liabilities, and these are split into their lines. Totals are left to settle at the end.
Statement year_of(const Shape& k, Draw& d, bool finance, int year, std::int64_t revenue, std::int64_t shares) {
  using L = Line;
  Statement s;
  s.year = year;
  s[L::Revenue] = revenue;
  // A gross margin of 0.40 and a draw of 0.01 make the cost 61% of revenue.
  s[L::CostOfGoodsSold] = part(revenue, 1 - k.gross_margin + d.uniform(-0.02, 0.02));
  s[L::OperatingExpense] = part(revenue, k.operating);
  s[L::GeneralAndAdministrative] = part(revenue, k.general);
  s[L::OtherOperating] = part(revenue, k.other_operating);
  s[L::FinanceCost] = part(revenue, k.finance_cost);
  s[L::FinanceIncome] = part(revenue, k.finance_income);
  s[L::NonOperating] = part(revenue, k.non_operating + d.uniform(-0.003, 0.003));
  // The same sum settle will reach for IncomeBeforeTax, needed here already because the taxes and
  // the owners' share are cut from it. A change to one formula has to be made in the other.
  const std::int64_t before_tax = revenue - s[L::CostOfGoodsSold] - s[L::OperatingExpense] -
                                  s[L::GeneralAndAdministrative] - s[L::OtherOperating] - s[L::FinanceCost] +
                                  s[L::FinanceIncome] + s[L::NonOperating];
  s[L::CurrentTax] = part(before_tax, 0.19);
  s[L::DeferredTax] = part(before_tax, 0.02);
  s[L::FinalTax] = part(before_tax, 0.01);
  // The three taxes take 22%, leaving 78%, of which the owners get 95%: of 1,000 before tax, 780
  // is net, 741 goes to the owners and settle leaves 39 to the others.
  s[L::NetOwners] = part(before_tax, 0.78 * 0.95);

  const std::int64_t assets = part(revenue, k.asset_turn);
  const std::int64_t equity = part(assets, k.equity_share);
  const std::int64_t current = part(assets, k.current_assets);
  s[L::Cash] = part(current, finance ? 0.55 : 0.35);
  s[L::TradeReceivables] = part(current, 0.3);
  s[L::OtherReceivables] = part(current, 0.05);
  s[L::Inventories] = finance ? 0 : part(current, 0.2);
  // The remainder, about 10% of current assets for either kind of company: a finance company's
  // larger cash share replaces its missing inventories.
  s[L::OtherCurrentAssets] = current - s[L::Cash] - s[L::TradeReceivables] - s[L::OtherReceivables] - s[L::Inventories];
  const std::int64_t non_current = assets - current;
  s[L::PropertyPlantAndEquipment] = part(non_current, 0.6);
  s[L::IntangibleAssets] = part(non_current, 0.08);
  s[L::Goodwill] = part(non_current, 0.04);
  s[L::InvestmentInAssociates] = part(non_current, 0.1);
  s[L::DeferredTaxAssets] = part(non_current, 0.03);
  s[L::OtherNonCurrentAssets] = non_current - s[L::PropertyPlantAndEquipment] - s[L::IntangibleAssets] -
                                s[L::Goodwill] - s[L::InvestmentInAssociates] - s[L::DeferredTaxAssets];
  const std::int64_t liabilities = assets - equity;
  const std::int64_t current_liabilities = part(liabilities, k.current_liabilities);
  s[L::ShortTermBankLoans] = part(current_liabilities, 0.25);
  s[L::TradePayables] = part(current_liabilities, 0.3);
  s[L::OtherPayables] = part(current_liabilities, 0.1);
  s[L::AccruedExpenses] = part(current_liabilities, 0.1);
  s[L::TaxesPayable] = part(current_liabilities, 0.05);
  s[L::CurrentLongTermDebt] = part(current_liabilities, 0.1);
  s[L::OtherCurrentLiabilities] = current_liabilities - s[L::ShortTermBankLoans] - s[L::TradePayables] -
                                  s[L::OtherPayables] - s[L::AccruedExpenses] - s[L::TaxesPayable] -
                                  s[L::CurrentLongTermDebt];
  const std::int64_t long_liabilities = liabilities - current_liabilities;
  s[L::DeferredTaxLiabilities] = part(long_liabilities, 0.05);
  s[L::LongTermDebt] = part(long_liabilities, 0.75);
  s[L::OtherNonCurrentLiabilities] = long_liabilities - s[L::DeferredTaxLiabilities] - s[L::LongTermDebt];
  // Comes from the share count, not from equity, so it may be out of proportion to the sheet;
  // settle lets retained earnings absorb that, below zero if need be.
  s[L::CapitalStock] = shares * 50;  // a nominal value of 50 rupiah a share
  s[L::AdditionalPaidUpCapital] = part(equity, 0.12);
  s[L::NonControllingInterests] = part(equity, 0.05);
  s[L::OtherEquity] = part(equity, 0.02);

  const std::int64_t net = before_tax - s[L::CurrentTax] - s[L::DeferredTax] - s[L::FinalTax];
  s[L::CashFromOperations] = part(net, k.cash_conversion + d.uniform(-0.1, 0.1));
  s[L::CapitalExpenditure] = -part(revenue, k.capex);
  // Outflows are negative. Capital expenditure is already inside this line, so settle does not add
  // it to the net cash change again.
  s[L::CashFromInvesting] = s[L::CapitalExpenditure] - part(revenue, d.uniform(0, 0.02));
  s[L::CashFromFinancing] = -part(net, k.payout) + part(revenue, d.uniform(-0.03, 0.03));
  settle(s);
  return s;
}

// The quarters of a year: flows split by season, balances moving in a straight line from the year
// before's end; the fourth quarter ends where the year ends.
void add_quarters(std::vector<Statement>& out, const Statement& before, const Statement& year, Draw& d) {
  std::array<double, 4> weights{};
  double sum = 0;
  // Each quarter weighs 0.2 to 0.3; dividing by the sum later makes the four shares add up to 1.
  for (double& w : weights) sum += (w = d.uniform(0.2, 0.3));
  std::array<std::int64_t, LINE_COUNT> flown{};
  for (int q = 1; q <= 4; ++q) {
    Statement s;
    s.year = year.year;
    s.quarter = q;
    for (std::size_t i = 0; i < LINE_COUNT; ++i) {
      // Lines before FIRST_BALANCE_LINE are flows over the period, the rest are balances at its
      // end. For flows the fourth quarter takes whatever the first three left, so rounding cannot
      // make the quarters miss the year.
      if (i < static_cast<std::size_t>(FIRST_BALANCE_LINE)) {
        s.lines[i] = q == 4 ? year.lines[i] - flown[i] : part(year.lines[i], weights[q - 1] / sum);
        flown[i] += s.lines[i];
      } else {
        // From 80 at the last year's end to 120 at this one's, the quarters end at 90, 100, 110
        // and 120.
        s.lines[i] = before.lines[i] + part(year.lines[i] - before.lines[i], q / 4.0);
      }
    }
    // The owners' share is taken afresh from the quarter's own figures, and before settle, which
    // derives NetOthers from it.
    s[Line::NetOwners] = part(s[Line::IncomeBeforeTax] - s[Line::CurrentTax] - s[Line::DeferredTax] - s[Line::FinalTax], 0.95);
    settle(s);
    out.push_back(s);
  }
}

std::string two_digits(unsigned n) {
  char text[4];
  // The remainder keeps the text to two digits, within the buffer: 7 gives "07".
  std::snprintf(text, sizeof text, "%02u", n % 100);
  return text;
}

constexpr const char* GIVEN[] = {"Budi", "Siti", "Agus", "Dewi", "Hendra", "Ratna", "Wahyu", "Lestari",
                                 "Andi", "Maya", "Rudi", "Indah", "Joko", "Sri", "Bambang", "Fitri"};
constexpr const char* FAMILY[] = {"Santoso", "Wijaya", "Hartono", "Gunawan", "Setiawan", "Susanto", "Halim",
                                  "Pratama", "Kusuma", "Tanoto", "Salim", "Nugroho"};
constexpr const char* HOLDERS[] = {"Investama", "Cipta Sarana", "Dwimuria", "Saratoga", "Nusantara Capital",
                                   "Sinar Abadi"};

std::string person(Draw& d) {
  return std::string(GIVEN[d.pick(std::size(GIVEN))]) + " " + FAMILY[d.pick(std::size(FAMILY))];
}

// Two decimals with a comma as the decimal mark: 45.5 becomes "45,50".
std::string percent_text(double value) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", value);
  std::string out = text;
  for (char& c : out) {
    if (c == '.') c = ',';
  }
  return out;
}

}  // namespace

std::string Statement::period() const {
  // Quarter 0 marks a whole year: "2020" against "2020-Q3".
  return quarter == 0 ? std::to_string(year) : std::to_string(year) + "-Q" + std::to_string(quarter);
}

Company company_of(const Stock& stock, int this_year, unsigned this_month) {
  const Listing& l = stock.listing;
  Draw d(l.code);
  Company c;
  c.code = l.code;
  c.name = l.name;
  c.sector = l.sector;
  c.shares = stock.shares;
  const bool finance = l.sector == "Finance";

  Shape k{};
  k.gross_margin = d.uniform(0.3, 0.6);
  // Operating and general costs are cut from the gross margin, at most half of it together. Even
  // with the least favourable draws, a margin of 0.30 less 0.02 in year_of, income before tax
  // stays near 8.5% of revenue, so these companies make no yearly loss.
  k.operating = k.gross_margin * d.uniform(0.2, 0.35);
  k.general = k.gross_margin * d.uniform(0.08, 0.15);
  k.other_operating = d.uniform(0, 0.01);
  k.finance_cost = d.uniform(0.005, 0.03);
  k.finance_income = d.uniform(0.002, 0.01);
  k.non_operating = d.uniform(-0.004, 0.006);
  // Finance companies get a heavier balance sheet, 4 to 8 times revenue, with a thinner equity
  // share of 12 to 20%.
  k.asset_turn = finance ? d.uniform(4, 8) : d.uniform(1.2, 2.5);
  k.equity_share = finance ? d.uniform(0.12, 0.2) : d.uniform(0.35, 0.65);
  k.current_assets = d.uniform(0.3, 0.5);
  k.current_liabilities = d.uniform(0.4, 0.6);
  k.cash_conversion = d.uniform(1.0, 1.3);
  k.capex = d.uniform(0.03, 0.09);
  k.payout = d.uniform(0.3, 0.6);

  // Revenue of the latest year a share of the company's value at its reference price.
  const double value = static_cast<double>(l.reference_price) * static_cast<double>(stock.shares);
  std::vector<double> growth(5);
  for (double& g : growth) g = d.uniform(-0.04, 0.18);
  double revenue = value * d.uniform(0.12, 0.45);
  // Walks back from the latest year to the oldest, so that the loop below, applying the same
  // growth forwards, arrives at the drawn revenue again. With 10% growth in the last year, 110
  // goes back to 100.
  for (int i = 4; i > 0; --i) revenue /= 1 + growth[static_cast<std::size_t>(i)];
  for (int i = 0; i < 5; ++i) {
    if (i > 0) revenue *= 1 + growth[static_cast<std::size_t>(i)];
    // Five full years, oldest first, ending with the year before this_year: for 2024 they are 2019
    // to 2023.
    c.years.push_back(year_of(k, d, finance, this_year - 5 + i, static_cast<std::int64_t>(std::llround(revenue)), c.shares));
  }
  for (std::size_t i = 0; i < c.years.size(); ++i) {
    Statement before = c.years[i];
    // The oldest year has no predecessor, so its opening balances are set at 94% of its closing
    // ones: 1,000 at the end means a start from 940. Only balances need this, as add_quarters
    // reads no flows from `before`.
    if (i == 0) {
      for (std::size_t j = static_cast<std::size_t>(FIRST_BALANCE_LINE); j < LINE_COUNT; ++j)
        before.lines[j] = part(before.lines[j], 0.94);
    } else {
      before = c.years[i - 1];
    }
    add_quarters(c.quarters, before, c.years[i], d);
  }
  for (const Statement& y : c.years) {
    // A share of the earnings per share, rounded to a whole number and never below zero.
    const std::int64_t per_share = std::max<std::int64_t>(0, part(c.eps(y), k.payout));
    const std::string next = std::to_string(y.year + 1);
    // Braces evaluate from left to right, so the May day (08 to 19) is drawn before the June day
    // (03 to 22), both in the year after the one the dividend is for.
    c.dividends.push_back(Dividend{y.year, per_share, next + "-05-" + two_digits(8 + d.pick(12)),
                                   next + "-06-" + two_digits(3 + d.pick(20))});
  }

  c.description = "<p><b>" + l.name + "</b> is a listed company of the " + l.sector +
                  " sector on the main board.</p><p>It reports in rupiah; its financial year ends on "
                  "31 December.</p>";
  c.directors.push_back({"President Director", person(d)});
  for (int i = 0; i < 3; ++i) c.directors.push_back({"Director", person(d)});
  c.commissioners.push_back({"President Commissioner", person(d)});
  c.commissioners.push_back({"Independent Commissioner", person(d)});
  c.commissioners.push_back({"Commissioner", person(d)});
  const double main = d.uniform(35, 60);
  const double second = d.uniform(3, 10);
  c.shareholders.push_back({std::string("PT ") + HOLDERS[d.pick(std::size(HOLDERS))], percent_text(main)});
  c.shareholders.push_back({std::string("PT ") + l.code + " Dana Pensiun", percent_text(second)});
  // What the two named holders leave, between 30 and 62 percent.
  c.shareholders.push_back({"Public", percent_text(100 - main - second)});
  c.shareholders_date = std::to_string(this_year - 1) + "-12-31";

  c.first_season_year = this_year - 9;
  for (int y = c.first_season_year; y <= this_year; ++y) {
    std::vector<double> months;
    // Ten years, the current one only up to this_month. How many draws this takes depends on the
    // month, so the seasons come last: a new month then adds a figure without shifting the others.
    const unsigned count = y == this_year ? this_month : 12;
    for (unsigned m = 0; m < count; ++m) months.push_back(std::round(d.uniform(-8, 9) * 100) / 100);
    c.seasons.push_back(std::move(months));
  }
  return c;
}

}  // namespace kovraplus::sandbox::market
