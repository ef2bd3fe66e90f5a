// Mutual funds of the sandbox: a catalogue of funds from five managers (money market, fixed income,
// balanced, equity), each with a NAV for every fund day from its launch up to the exchange's date
// and an AUM beside it, made up from the fund's code alone (the same every run), so that the lists,
// the detail, the graphs, the recommendations, the ideas and the simulation all agree. Each demo
// user's risk profile, favourites and fund watchlist are kept in the feature's rows of the state
// file.
#include <boost/describe.hpp>
#include <boost/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brokerage/desk.h"
#include "features/funds/records.h"
#include "json/json.h"
#include "market/simulator.h"
#include "routes/helpers.h"
#include "routes/registry.h"
#include "routes/settings.h"

namespace kovraplus::sandbox::fund_routes {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;
using std::int64_t;
using std::string;
using std::string_view;

constexpr string_view CATALOGUE = "/kp-aperd/v2/Product/";
constexpr string_view ACCOUNT = "/kp-aperd/v3/Account/";
constexpr string_view MOBILE = "/kp-reksadana-mobile/v1/";
constexpr string_view FUND_WATCHLIST = "/kp-account-detail/v1/oltuserprofile/watchlist";
constexpr string_view DOCUMENTS = "/sandbox/fund-documents/";
// A fixed rate, used to state a manager's assets in dollars: 16 billion rupiah are served as
// 1,000,000 dollars.
constexpr double RUPIAH_PER_DOLLAR = 16'000;
// It is subtracted from the one-year return in sharpe_1y and is the base of the expected return in
// nav_graph_of, so changing it moves both figures.
constexpr double RISK_FREE_RATE = 4.0;  // percent a year, the Sharpe ratio's reference

struct Manager {
  const char* id;
  const char* code;  // the manager's short code
  const char* name;
  const char* brand;  // the first word of its funds' names
};

// The code starts each fund's id, and the id seeds nearly everything drawn for the fund, so
// changing a code gives that manager's funds new histories. The position in the table also
// matters: make_catalogue uses it to decide whether a type gets one fund or two.
constexpr Manager MANAGERS[] = {
    {"MI001", "BMA", "PT Bahari Manajemen Aset", "Bahari"},
    {"MI002", "NSI", "PT Nusa Sejahtera Investasi", "Nusa"},
    {"MI003", "CKI", "PT Cakrawala Kapital Indonesia", "Cakrawala"},
    {"MI004", "LMI", "PT Lintas Mandiri Investama", "Lintas"},
    {"MI005", "SGA", "PT Samudra Gemilang Asset Management", "Samudra"},
};

// A fund type: its code and words as the catalogue names them, and how its NAV moves (percent a year).
struct FundType {
  // The code is what the rest of the file compares to tell the types apart, in the grades, the
  // themes, the objectives and the compositions. A changed code has to be changed in those places
  // too.
  const char* code;
  const char* desc;
  const char* tag;   // in the fund's code
  const char* word;  // in the fund's name
  double drift;
  double volatility;
  double beta;
  std::int64_t minimum;  // first purchase and top-up, rupiah
  double buy_fee;        // percent; 0 is served as "Free"
  int settlement_days;
};

// Equity must stay at index 3, where nav_graph_of reads its drift as the market's return. Funds
// keep pointers into this table and rank_by compares those pointers, so a copy of an entry would
// not count as the same type.
constexpr FundType TYPES[] = {
    {"3", "Money Market", "MM", "Kas", 4.6, 0.4, 0.02, 10'000, 0, 1},
    {"2", "Fixed Income", "FI", "Obligasi", 6.4, 3.5, 0.25, 100'000, 0.5, 3},
    {"1", "Balanced", "BL", "Berimbang", 8.0, 9.0, 0.6, 100'000, 1.0, 5},
    {"5", "Equity", "EQ", "Saham", 10.5, 17.0, 1.0, 100'000, 1.5, 7},
};

// The word is picked by a hash modulo the length of this list, so adding or removing one renames
// many funds. The custodians below are picked in the same way.
constexpr const char* EPITHETS[] = {"Prima", "Unggulan", "Optima", "Lestari", "Sentosa", "Dinamis"};
constexpr const char* CUSTODIANS[] = {"Bank Kustodian Nusantara", "Bank Sentral Kustodia", "Bank Arta Kustodian"};

// The risk profile grades and what each recommends.
struct Grade {
  const char* code;
  const char* desc;
  int64_t money_market;
  int64_t fixed_income;
  // A null second entry means the grade recommends a single type. The recommendations then take
  // four funds of that type instead of two of each.
  const char* types[2];  // the fund types it recommends, by code
};

// The two percentages need not add up to 100: the second grade's 50 and 30 leave 20 that the
// answer does not name. A grade's code is what a stored profile holds, so removing one makes the
// profiles that name it unreadable.
constexpr Grade GRADES[] = {
    {"1", "Conservative", 40, 60, {"3", "2"}},
    {"2", "Moderate Conservative", 50, 30, {"2", "1"}},
    {"3", "Moderate Aggressive", 30, 30, {"1", "5"}},
    {"4", "Aggressive", 20, 20, {"5", nullptr}},
};

// Names, launch dates, NAV steps, ratings and starting risk profiles all come from this hash. It
// must give the same number for the same text on every run, so changing a constant or a step here
// changes the whole catalogue.
std::uint64_t fund_hash(string_view text) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  // A final mix, so that codes that differ in their last letter differ in every bit.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}

// A number in [0, 1) from the text.
double unit_draw(string_view text) {
  // The shift leaves 53 bits, as many as a double holds exactly, and the divisor is 2 to the power
  // 53. The largest result is therefore just below 1 and never 1 itself.
  return static_cast<double>(fund_hash(text) >> 11) / 9007199254740992.0;
}

string two_digits(unsigned n) {
  char text[4];
  // The remainder keeps the text at two digits, which with the closing zero fits the four bytes. 7
  // becomes "07" and 2024 would become "24".
  std::snprintf(text, sizeof text, "%02u", n % 100);
  return text;
}

// "yyMMdd", as the catalogue writes its dates.
string short_date(sys_days date) {
  // The year is cut to its last two digits, so 15 March 2024 is written "240315".
  const year_month_day ymd{date};
  return two_digits(static_cast<unsigned>(static_cast<int>(ymd.year()) % 100)) +
         two_digits(static_cast<unsigned>(ymd.month())) + two_digits(static_cast<unsigned>(ymd.day()));
}

// "YYYY-MM-DD", as the graphs write their points.
string iso_date(sys_days date) {
  const year_month_day ymd{date};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return text;
}

// Only weekends are left out. Public holidays count as fund days, both in the NAV histories and in
// the order calendar.
bool fund_day(sys_days date) {
  const std::chrono::weekday day{date};
  return day != std::chrono::Saturday && day != std::chrono::Sunday;
}

// The same day `months` earlier, or the month's last day where it has no such day.
sys_days months_before(sys_days date, int months) {
  const year_month_day ymd{date};
  std::chrono::year_month ym{ymd.year(), ymd.month()};
  ym -= std::chrono::months{months};
  const std::chrono::year_month_day_last last{ym.year(), std::chrono::month_day_last{ym.month()}};
  // Taking the smaller of the two days keeps the date valid: one month before 31 March 2024 is 29
  // February 2024, not a day that does not exist.
  const auto day = std::min(ymd.day(), last.day());
  return sys_days{year_month_day{ym.year(), ym.month(), day}};
}

string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

double rounded(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  // Halves are rounded away from zero. With two decimals, 4.567 becomes 456.7, then 457, then
  // 4.57.
  return std::round(value * scale) / scale;
}

struct Point {
  sys_days date;
  double nav;
  double aum;
};

// A fund is built once by make_fund and then only read, apart from the ranks and the manager's
// total, which make_catalogue fills in when all funds exist. The manager and type pointers lead
// into the constant tables, so copying or moving a fund keeps them valid.
struct Fund {
  string id;
  string shortname;
  string name;
  const Manager* manager;
  const FundType* type;
  sys_days launch;
  // The lookups below rely on both properties: the binary searches need the dates in order, and
  // last() needs at least one point.
  std::vector<Point> history;  // one point a fund day, oldest first; never empty
  int64_t rank_3m = 0, rank_6m = 0, rank_1y = 0, rank_3y = 0, rank_5y = 0;
  int64_t manager_aum = 0;

  const Point& last() const { return history.back(); }
  // The last point on or before the date; the first one when the date is before the launch.
  const Point& on_or_before(sys_days date) const {
    // The search finds the first point after the date, so the one before it is the answer. For a
    // Sunday that is Friday's point.
    auto it = std::upper_bound(history.begin(), history.end(), date,
                               [](sys_days d, const Point& p) { return d < p.date; });
    return it == history.begin() ? history.front() : *(it - 1);
  }
  // The first point on or after the date; the last one when the date is after it.
  const Point& on_or_after(sys_days date) const {
    // The search finds the first point not before the date, so a Saturday gives Monday's point if
    // the history reaches that far.
    auto it = std::lower_bound(history.begin(), history.end(), date,
                               [](const Point& p, sys_days d) { return p.date < d; });
    return it == history.end() ? history.back() : *it;
  }
  // The return in percent since the last NAV on or before the date.
  double performance_since(sys_days date) const { return (last().nav / on_or_before(date).nav - 1) * 100; }
  double perf_1d() const {
    // It compares the last two points and not two calendar days, so Monday's change is measured
    // against Friday. With a single point there is nothing to compare and the change is 0.
    return history.size() < 2 ? 0 : (last().nav / history[history.size() - 2].nav - 1) * 100;
  }
  // The period is counted back from the last NAV's date and not from today, so over a weekend the
  // figure stays that of Friday.
  double perf_months(int months) const { return performance_since(months_before(last().date, months)); }
  // The yearly volatility of the daily returns over the last year, in percent.
  double volatility_1y() const {
    const sys_days from = months_before(last().date, 12);
    std::vector<double> returns;
    for (std::size_t i = 1; i < history.size(); ++i) {
      // A return needs the point before it, so the loop starts at the second point. The first
      // return inside the year may still use a NAV from just before it.
      if (history[i].date > from) returns.push_back(history[i].nav / history[i - 1].nav - 1);
    }
    // A spread needs two returns at least, since the sum below is divided by their number less
    // one. With fewer, the type's own volatility stands in.
    if (returns.size() < 2) return type->volatility;
    const double mean = std::accumulate(returns.begin(), returns.end(), 0.0) / static_cast<double>(returns.size());
    double sum = 0;
    for (double r : returns) sum += (r - mean) * (r - mean);
    // The square root of 252 turns a daily spread into a yearly one, the reverse of the division
    // in history_of. A daily 1 percent comes out near 15.9 percent a year.
    return std::sqrt(sum / static_cast<double>(returns.size() - 1)) * std::sqrt(252.0) * 100;
  }
  double sharpe_1y() const {
    const double vol = volatility_1y();
    // The return above the risk-free rate for each point of volatility: a return of 10 with a
    // volatility of 12 gives (10 - 4) / 12 = 0.5. Without volatility the ratio is given as 0, to
    // avoid dividing by zero.
    return vol <= 0 ? 0 : rounded((perf_months(12) - RISK_FREE_RATE) / vol, 2);
  }
  double age_years(sys_days today) const { return static_cast<double>((today - launch).count()) / 365.25; }
};

// The NAV walks from 1,000 at the launch by a drawn return each fund day; the AUM follows the NAV
// and grows by its own inflows.
std::vector<Point> history_of(const string& id, const FundType& type, sys_days launch, sys_days today) {
  std::vector<Point> out;
  double nav = 1000;
  // The starting size lies between 50 billion and 2.55 trillion rupiah and is drawn from the
  // fund's id alone, so it does not depend on the date.
  const double base_aum = 5e10 + unit_draw(id + "#aum") * 2.5e12;
  // The yearly figures are spread over 252 fund days: the drift is divided by 252 and the
  // volatility by its square root. For equity, 17 percent a year becomes about 1.07 percent a day.
  const double daily_drift = type.drift / 100 / 252;
  const double daily_volatility = type.volatility / 100 / std::sqrt(252.0);
  int64_t n = 0;
  for (sys_days d = launch; d <= today; d += days{1}) {
    if (!fund_day(d)) continue;
    // The first fund day keeps the starting NAV of 1,000, so the walk begins with the second
    // point.
    if (n > 0) {
      // Roughly normal: the sum of twelve uniform draws, less six.
      double z = -6;
      // The draw's text holds the fund's id and the day's number, so each fund and each day has
      // its own twelve draws and the same ones on every run.
      const string day = id + "@" + std::to_string(d.time_since_epoch().count());
      for (int i = 0; i < 12; ++i) z += unit_draw(day + "/" + std::to_string(i));
      // The step multiplies the NAV instead of adding to it, so a day's return has the same
      // meaning at any level. For equity a draw of 1 raises the NAV by about 1.11 percent.
      nav *= 1 + daily_drift + daily_volatility * z;
    }
    // The rounded value is also the base of the next day's step. The four decimals served to
    // clients are therefore the exact NAV that returns and units are reckoned from.
    nav = rounded(nav, 4);
    // The inflow grows in a straight line with the number of fund days: after 2,520 of them, ten
    // years of 252, the assets are 1.4 times what the NAV alone would make them.
    const double inflow = 1 + 0.4 * static_cast<double>(n) / 2520.0;
    out.push_back({d, nav, std::round(base_aum * nav / 1000 * inflow)});
    ++n;
  }
  return out;
}

// Rank 1 for the best return of its type over the period.
template <class Get, class Set>
void rank_by(std::vector<Fund>& funds, Get performance, Set set) {
  // Funds are compared only within their own type, so there is a rank 1 for each type that has
  // funds. The pointers collected here lead into the vector, which must not grow while the ranks
  // are set.
  for (const FundType& type : TYPES) {
    std::vector<Fund*> same;
    for (Fund& f : funds) {
      if (f.type == &type) same.push_back(&f);
    }
    // Stable sorting keeps funds with equal returns in catalogue order, so ties get different
    // ranks but the same ones on each run.
    std::ranges::stable_sort(same, [&](const Fund* a, const Fund* b) { return performance(*a) > performance(*b); });
    for (std::size_t i = 0; i < same.size(); ++i) set(*same[i], static_cast<int64_t>(i + 1));
  }
}

// A catalogue is a finished picture of one date. Pointers from find() lead into its vector, so
// they hold only as long as the catalogue itself is kept.
struct Catalogue {
  sys_days today;
  std::vector<Fund> funds;

  // An unknown id gives a null pointer, which callers turn into a 404, an empty list or a skipped
  // row. The search goes through the funds one by one.
  const Fund* find(string_view id) const {
    for (const Fund& f : funds) {
      if (f.id == id) return &f;
    }
    return nullptr;
  }
};

Fund make_fund(std::size_t m, std::size_t t, int i, sys_days today) {
  Fund f;
  f.manager = &MANAGERS[m];
  f.type = &TYPES[t];
  // The id is the manager's code, the type's tag and the number, so the first equity fund of the
  // first manager is "BMAEQ1". It must be set before the draws below, which all use it.
  f.id = string(f.manager->code) + f.type->tag + std::to_string(i);
  const string epithet = EPITHETS[fund_hash(f.id) % std::size(EPITHETS)];
  // The first fund of a manager and type has no number in its name, the second ends in " II", and
  // later ones end in the plain number, such as " 3".
  f.shortname = string(f.manager->brand) + " " + f.type->word + " " + epithet +
                (i == 2 ? " II" : i > 2 ? " " + std::to_string(i) : "");
  f.name = "Reksa Dana " + f.shortname;
  // Launched between seven and eleven years before the exchange's date.
  f.launch = today - days{2555 + static_cast<int>(fund_hash(f.id + "#launch") % 1460)};
  f.history = history_of(f.id, *f.type, f.launch, today);
  return f;
}

// One or two funds of every type from every manager: 30 in all. A larger catalogue (`--funds N`)
// adds further funds of every type from every manager in turn, numbered on.
Catalogue make_catalogue(sys_days today, std::size_t size) {
  Catalogue c{today, {}};
  for (std::size_t m = 0; m < std::size(MANAGERS); ++m) {
    for (std::size_t t = 0; t < std::size(TYPES); ++t) {
      // Where the two positions add up to an even number there is one fund, otherwise two. Of the
      // 20 pairs of manager and type half are odd, which gives 10 + 20 = 30 funds.
      const int count = 1 + static_cast<int>((m + t) % 2);
      for (int i = 1; i <= count; ++i) c.funds.push_back(make_fund(m, t, i, today));
    }
  }
  // Further funds are numbered from 3, also where a pair has only its first fund, so ids never
  // clash. The inner loops check the size as well, so the catalogue stops at exactly the number
  // asked for; a size of 30 or less adds nothing.
  for (int i = 3; c.funds.size() < size; ++i) {
    for (std::size_t m = 0; m < std::size(MANAGERS) && c.funds.size() < size; ++m) {
      for (std::size_t t = 0; t < std::size(TYPES) && c.funds.size() < size; ++t) {
        c.funds.push_back(make_fund(m, t, i, today));
      }
    }
  }
  // The ranks have to wait until the catalogue is complete, since they compare the funds with each
  // other. The five calls differ only in the period measured and the field set.
  rank_by(c.funds, [](const Fund& f) { return f.perf_months(3); }, [](Fund& f, int64_t r) { f.rank_3m = r; });
  rank_by(c.funds, [](const Fund& f) { return f.perf_months(6); }, [](Fund& f, int64_t r) { f.rank_6m = r; });
  rank_by(c.funds, [](const Fund& f) { return f.perf_months(12); }, [](Fund& f, int64_t r) { f.rank_1y = r; });
  rank_by(c.funds, [](const Fund& f) { return f.perf_months(36); }, [](Fund& f, int64_t r) { f.rank_3y = r; });
  rank_by(c.funds, [](const Fund& f) { return f.perf_months(60); }, [](Fund& f, int64_t r) { f.rank_5y = r; });
  std::map<string_view, int64_t> by_manager;
  // Two passes are needed: a manager's total is known only after the last fund has been added, and
  // then each of its funds gets the same figure.
  for (const Fund& f : c.funds) by_manager[f.manager->id] += static_cast<int64_t>(f.last().aum);
  for (Fund& f : c.funds) f.manager_aum = by_manager[f.manager->id];
  return c;
}

// The fund calendar's time: the exchange's, its date moved on by the days the calendar stands ahead
// (POST /sandbox/fund-clock; none at the start).
brokerage::TradingTime fund_time(const std::atomic<int64_t>& days_ahead) {
  // Only the date moves. The time of day stays the exchange's own, so the cut-off and the fixing
  // of the NAV are still met at the real hour.
  brokerage::TradingTime now = brokerage::trading_time(Clock::now());
  now.date += days{days_ahead.load()};
  return now;
}

// The catalogue of the fund calendar's date, made once a day.
class Catalogues {
 public:
  // The counter is kept by reference, so a moved fund clock is seen at the next call. It has to
  // outlive this object, which Funds ensures by declaring it first.
  Catalogues(std::size_t size, const std::atomic<int64_t>& days_ahead) : size_(size), days_ahead_(days_ahead) {}
  std::shared_ptr<const Catalogue> today() {
    const sys_days date = fund_time(days_ahead_).date;
    // The lock covers the making as well, so when the date changes one request builds the
    // catalogue and others that arrive meanwhile wait for it instead of building their own.
    std::lock_guard lock(mutex_);
    // The old catalogue is replaced, not altered. A request that still holds the previous pointer
    // goes on reading a complete catalogue of its own date, and that one is freed when its last
    // holder lets go.
    if (!current_ || current_->today != date) current_ = std::make_shared<const Catalogue>(make_catalogue(date, size_));
    return current_;
  }

 private:
  std::size_t size_;
  const std::atomic<int64_t>& days_ahead_;
  std::mutex mutex_;
  std::shared_ptr<const Catalogue> current_;
};

// ---- the catalogue's records ----

boost::json::value buy_fee(const FundType& type) {
  // The field has two shapes: the word "Free" for a type without a fee, otherwise the number in
  // percent.
  if (type.buy_fee == 0) return boost::json::value("Free");
  return boost::json::value(type.buy_fee);
}

// This is the one place where a fund's figures are rounded and written out for the lists. The new
// list, the detail and the document page start from it, so they show the same values.
funds::ASMGProductData product_of(const Fund& f, const Catalogue& c, bool from_cache) {
  funds::ASMGProductData p;
  p._from_cache = from_cache;
  p.id = f.id;
  p.shortname = f.shortname;
  p.name = f.name;
  p.mi_id = f.manager->id;
  p.mi_name = f.manager->name;
  p.mi_logo = string("https://sandbox.kovraplus.test/logos/") + f.manager->code + ".png";
  p.mf_age = fixed(f.age_years(c.today), 2);
  p.mf_launch_date = short_date(f.launch);
  // About one fund in four falls into the first category, drawn from the id, so a fund stays in
  // its category on any date.
  p.category = (fund_hash(f.id + "#syariah") % 4 == 0) ? "Syariah" : "Konvensional";
  p.type = f.type->code;
  p.type_desc = f.type->desc;
  p.subcr_fee = buy_fee(*f.type);
  p.subcr_min_val = static_cast<double>(f.type->minimum);
  p.topup_min_val = f.type->minimum;
  p.nav = fixed(f.last().nav, 4);
  p.nav_date = short_date(f.last().date);
  p.aum = fixed(f.last().aum, 0);
  p.r_fee_before = "0";
  p.r_fee_after = "0";
  p.perf_1d = rounded(f.perf_1d(), 2);
  // The week is seven calendar days back from the last NAV, and the lookup then falls to the last
  // point on or before that day.
  p.perf_1w = rounded(f.performance_since(f.last().date - days{7}), 2);
  p.perf_1m = rounded(f.perf_months(1), 2);
  p.perf_3m = rounded(f.perf_months(3), 2);
  p.perf_6m = rounded(f.perf_months(6), 2);
  const year_month_day ymd{f.last().date};
  // The base is the last NAV before the period begins, not the first one inside it: for March that
  // is the NAV of the end of February. The year's figure below starts from the end of December in
  // the same way.
  p.perf_mtd = rounded(f.performance_since(sys_days{ymd.year() / ymd.month() / 1} - days{1}), 2);
  p.perf_ytd = rounded(f.performance_since(sys_days{ymd.year() / std::chrono::January / 1} - days{1}), 2);
  p.perf_1y = rounded(f.perf_months(12), 2);
  p.perf_3y = rounded(f.perf_months(36), 2);
  p.perf_5y = rounded(f.perf_months(60), 2);
  p.rank_3m = f.rank_3m;
  p.rank_6m = f.rank_6m;
  p.rank_1y = f.rank_1y;
  p.rank_3y = f.rank_3y;
  p.rank_5y = f.rank_5y;
  p.aum_mi = f.manager_aum;
  p.aum_mi_dollar = static_cast<int64_t>(std::round(static_cast<double>(f.manager_aum) / RUPIAH_PER_DOLLAR));
  // The units outstanding follow from the assets divided by the NAV, so 1,000,000 rupiah at a NAV
  // of 1,250 make 800 units.
  p.aum_unit = rounded(f.last().aum / f.last().nav, 4);
  p.sharpe_1y = f.sharpe_1y();
  return p;
}

funds::ASMGProductDataNew new_product_of(const Fund& f, const Catalogue& c, bool from_cache) {
  // The figures are taken from the older record and copied field by field, so the two lists cannot
  // disagree. A field that is new to both has to be added to product_of and to the copying below;
  // only the manager's short code is read from the fund directly.
  const funds::ASMGProductData p = product_of(f, c, from_cache);
  funds::ASMGProductDataNew n;
  n._from_cache = p._from_cache;
  n.id = p.id;
  n.shortname = p.shortname;
  n.name = p.name;
  n.mi_id = p.mi_id;
  n.mi_name = p.mi_name;
  n.mi_shortname = f.manager->code;
  n.mi_logo = p.mi_logo;
  n.mf_age = p.mf_age;
  n.mf_launch_date = p.mf_launch_date;
  n.category = p.category;
  n.type = p.type;
  n.type_desc = p.type_desc;
  n.subcr_fee = p.subcr_fee;
  n.subcr_min_val = p.subcr_min_val;
  n.topup_min_val = p.topup_min_val;
  n.nav = p.nav;
  n.nav_date = p.nav_date;
  n.aum = p.aum;
  n.r_fee_before = p.r_fee_before;
  n.r_fee_after = p.r_fee_after;
  n.perf_1d = p.perf_1d;
  n.perf_1w = p.perf_1w;
  n.perf_1m = p.perf_1m;
  n.perf_3m = p.perf_3m;
  n.perf_6m = p.perf_6m;
  n.perf_mtd = p.perf_mtd;
  n.perf_ytd = p.perf_ytd;
  n.perf_1y = p.perf_1y;
  n.perf_3y = p.perf_3y;
  n.perf_5y = p.perf_5y;
  n.rank_3m = p.rank_3m;
  n.rank_6m = p.rank_6m;
  n.rank_1y = p.rank_1y;
  n.rank_3y = p.rank_3y;
  n.rank_5y = p.rank_5y;
  n.aum_mi = p.aum_mi;
  n.aum_mi_dollar = p.aum_mi_dollar;
  n.aum_unit = p.aum_unit;
  n.sharpe_1y = p.sharpe_1y;
  return n;
}

string document_link(const https::Request& request, const Fund& f, string_view document) {
  // The link repeats the host the client used to reach the sandbox, so it can be opened from
  // there. Without that header it points to the local machine.
  const string host = request.header("host").value_or("127.0.0.1");
  return "https://" + host + string(DOCUMENTS) + f.id + "/" + string(document);
}

funds::ASMGProductDetailData detail_of(const Fund& f, const Catalogue& c, const https::Request& request) {
  using boost::json::value;
  // The text of the assets is reused from the list's record. product_of sets it each time, which
  // is why it is read further down without a test.
  const funds::ASMGProductData p = product_of(f, c, false);
  funds::ASMGProductDetailData d;
  d._from_cache = false;
  d.id = value(f.id);
  d.name = value(f.name);
  // The text is chosen by the type's code, and the last branch serves any code not named, which
  // today is equity. A new type would get the equity text unless it has a branch of its own.
  d.invest_objective = value(string("Seeks ") +
                             (f.type->code == string_view("3")   ? "a steady return above the deposit rate, investing in "
                                                                   "time deposits and money-market paper maturing within "
                                                                   "a year."
                              : f.type->code == string_view("2") ? "a regular income, investing at least 80% in bonds of "
                                                                   "the government and of listed companies."
                              : f.type->code == string_view("1") ? "growth with a moderate risk, spreading its assets "
                                                                   "over shares, bonds and money-market paper."
                                                                 : "long-term growth, investing at least 80% in shares "
                                                                   "listed on the exchange."));
  d.type_desc = value(f.type->desc);
  d.launch_date = value(short_date(f.launch));
  d.mi = value(f.manager->name);
  // A whole division drops what is below a billion, so 1,999,999,999 rupiah read as 1 billion.
  d.mi_desc = value(string(f.manager->name) + " manages " + std::to_string(f.manager_aum / 1'000'000'000) +
                    " billion rupiah in mutual funds.");
  // Drawn from the id, so the fund keeps its custodian. The same name also serves as the bank of
  // the account that payments go to.
  const string custodian = CUSTODIANS[fund_hash(f.id + "#custodian") % std::size(CUSTODIANS)];
  d.custodian = value(custodian);
  d.custodian_desc = value(custodian + ", custodian bank");
  d.nav = value(f.last().nav);
  d.nav_dt = value(short_date(f.last().date));
  d.subcr_fee = buy_fee(*f.type);
  d.subcr_min_val = value(f.type->minimum);
  d.red_min_val = value(f.type->minimum);
  d.min_balance_val = value(f.type->minimum);
  d.topup_min_val = value(f.type->minimum);
  // Redeeming costs half of the purchase fee, so an equity fund with 1.5 percent shows 0.75 here.
  // The switching-out fee further down uses the same half but is always a number.
  d.redempt_fee = f.type->buy_fee == 0 ? value("Free") : value(f.type->buy_fee / 2);
  d.redempt_days = value(f.type->settlement_days);
  d.aum = value(*p.aum);
  d.prospectus_link = value(document_link(request, f, "prospectus"));
  d.fundfact_link = value(document_link(request, f, "fund-fact-sheet"));
  d.product_bank = value(custodian);
  // Adding the drawn remainder to 1,000,000,000 gives a number from 1,000,000,000 to
  // 9,999,999,999, so the account number has ten digits.
  d.product_bank_acc = value(std::to_string(1'000'000'000 + fund_hash(f.id + "#account") % 9'000'000'000));
  d.product_bank_name = value(f.name);
  d.tnc_subs = value("Orders received by 13:00 on a fund day are priced at that day's NAV.");
  d.tnc_red = value("Redemptions are paid within " + std::to_string(f.type->settlement_days) + " fund days.");
  d.mf_rating = value(static_cast<int64_t>(1 + fund_hash(f.id + "#rating") % 5));
  d.mf_switchingin_fee_perc = value(0);
  d.mf_switchingout_fee_perc = value(f.type->buy_fee / 2);
  d.subs_bank_logo = value("");
  return d;
}

funds::ProductComposition composition_of(const Fund& f) {
  funds::ProductComposition c;
  c.prd_code = f.id;
  c.prd_name = f.name;
  c.nav = fixed(f.last().nav, 4);
  c.nav_date = short_date(f.last().date);
  // A number from 0 to 6, moved from one slice to another. Since one slice gains what the other
  // loses, the slices still add up to 100: with a tilt of 4, a bond fund has 86 and 14.
  const int64_t tilt = static_cast<int64_t>(fund_hash(f.id + "#mix") % 7);
  struct Share {
    const char* name;
    int64_t percent;
  };
  std::vector<Share> shares;
  const string_view type = f.type->code;
  // The slices depend on the type's code, and a code that matches none of these leaves the
  // composition empty.
  if (type == "3") shares = {{"Money Market", 100}};
  if (type == "2") shares = {{"Bonds", 82 + tilt}, {"Money Market", 18 - tilt}};
  if (type == "1") shares = {{"Equity", 42 + tilt}, {"Bonds", 40 - tilt}, {"Money Market", 18}};
  if (type == "5") shares = {{"Equity", 88 + tilt}, {"Money Market", 12 - tilt}};
  for (const Share& s : shares) {
    boost::json::object slice;
    slice["name"] = s.name;
    slice["y"] = s.percent;
    c.product_info.emplace_back(std::move(slice));
  }
  // Holdings: listed shares for the funds that hold shares, bonds and deposits for the others.
  const auto& listings = market::built_in_listings();
  // Five holdings, each drawn on its own, so the same name can appear twice. An equity fund gets
  // five shares, a balanced one three shares and two bonds, a fixed-income one five bonds and a
  // money-market one five deposits.
  for (int i = 0; i < 5; ++i) {
    const std::uint64_t h = fund_hash(f.id + "#holding" + std::to_string(i));
    // The test for an empty list protects the remainder below, which would otherwise divide by
    // zero. Without listings, a balanced fund falls through to bonds and an equity fund to
    // deposits.
    if ((type == "5" || type == "1") && !listings.empty() && (type == "5" || i < 3)) {
      c.product_porto.push_back({listings[h % listings.size()].name, "Equity"});
    } else if (type == "2" || type == "1") {
      // The remainder gives bond numbers from 56 to 103.
      c.product_porto.push_back({"FR" + std::to_string(56 + h % 48) + " Government Bond", "Bond"});
    } else {
      c.product_porto.push_back({string("Time deposit ") + CUSTODIANS[h % std::size(CUSTODIANS)], "Deposit"});
    }
  }
  return c;
}

// The first day of a graph's range; none for a range the service does not know.
std::optional<sys_days> range_start(string_view filter, const Fund& f) {
  // Ranges are counted back from the last NAV's date, so each start lies on or before that date
  // and the graph has at least that point.
  const sys_days last = f.last().date;
  if (filter == "weekly") return last - days{7};
  if (filter == "1m") return months_before(last, 1);
  if (filter == "3m") return months_before(last, 3);
  if (filter == "6m") return months_before(last, 6);
  if (filter == "1y") return months_before(last, 12);
  if (filter == "3y") return months_before(last, 36);
  if (filter == "5y") return months_before(last, 60);
  // The graph starts with the first NAV inside the year, while the year-to-date return in
  // product_of is measured from the last NAV before it.
  if (filter == "ytd") {
    const year_month_day ymd{last};
    return sys_days{ymd.year() / std::chrono::January / 1};
  }
  // The range names are compared exactly, including the capital letter of this one. It starts at
  // the launch, so it gives the whole history.
  if (filter == "All") return f.launch;
  return std::nullopt;
}

// The result is never empty, which aum_graph_of relies on when it reads the first and last
// entries. The pointers lead into the fund's history and hold only while its catalogue is kept.
std::vector<const Point*> points_from(const Fund& f, sys_days start) {
  std::vector<const Point*> out;
  for (const Point& p : f.history) {
    if (p.date >= start) out.push_back(&p);
  }
  if (out.empty()) out.push_back(&f.last());
  return out;
}

funds::PortfolioProductGraph nav_graph_of(const Fund& f, sys_days start, bool from_cache) {
  funds::PortfolioProductGraph g;
  g._from_cache = from_cache;
  g.product_id = f.id;
  g.interval = "daily";
  std::vector<funds::NavInfo> series;
  for (const Point* p : points_from(f, start)) series.push_back({p->nav, iso_date(p->date)});
  g.nav_info = std::move(series);
  g.curr_nav = f.last().nav;
  // With a single point the previous NAV is the last one, so the change and its percentage are 0.
  g.prev_nav = f.history.size() > 1 ? f.history[f.history.size() - 2].nav : f.last().nav;
  g.change_nav = rounded(g.curr_nav - g.prev_nav, 4);
  // The percentage is worked out from the rounded change: from 1,000 to 1,012.5 the change is 12.5
  // and the percentage 1.25.
  g.percent_nav = rounded(g.change_nav / g.prev_nav * 100, 2);
  g.growth_5y = rounded(f.perf_months(60), 2);
  g.yoy_growth = rounded(f.perf_months(12), 2);
  g.sharpe_ratio = f.sharpe_1y();
  // The type's beta is varied by up to a tenth either way, drawn from the id. A balanced fund with
  // 0.6 lands between 0.54 and 0.66.
  g.beta_ratio = rounded(f.type->beta * (0.9 + 0.2 * unit_draw(f.id + "#beta")), 2);
  g.alpha_ratio = rounded(f.perf_months(12) - f.type->drift, 2);
  // The expected return is the risk-free rate plus beta times the market's excess, with equity's
  // drift as the market. For a beta of 0.6 that is 4 + 0.6 * 6.5 = 7.9, so a return of 9 leaves
  // 1.1. It uses the rounded beta set just above, so the order of the two lines matters.
  g.jansen_alpha = rounded(f.perf_months(12) - (RISK_FREE_RATE + g.beta_ratio * (TYPES[3].drift - RISK_FREE_RATE)), 2);
  const double vol = f.volatility_1y();
  // The field is a whole number, so the ratio is multiplied by ten before rounding to keep one
  // more digit: a return of 8 with a volatility of 9 gives 9.
  g.risk_adjusted_return = vol <= 0 ? 0 : static_cast<int64_t>(std::llround(f.perf_months(12) / vol * 10));
  return g;
}

funds::AumProductGraph aum_graph_of(const Fund& f, sys_days start, bool from_cache) {
  funds::AumProductGraph g;
  g._from_cache = from_cache;
  g.product_id = f.id;
  g.interval = "daily";
  std::vector<funds::AumNavInfo> series;
  for (const Point* p : points_from(f, start)) series.push_back({p->aum, iso_date(p->date)});
  // The ends are read before the series is moved into the answer; afterwards the vector can no
  // longer be relied on.
  g.first_aum = series.front().aum;
  g.last_aum = series.back().aum;
  g.change_aum = g.last_aum - g.first_aum;
  // A zero start would make the division meaningless, so the percentage is then 0. Otherwise a
  // rise from 50 to 60 gives 20.
  g.percent_aum = g.first_aum == 0 ? 0 : rounded(g.change_aum / g.first_aum * 100, 2);
  g.nav_info = std::move(series);
  return g;
}

// ---- what the route file keeps and reads ----

struct Funds {
  // One object serves all fund routes and is shared by their handlers. The state and the store are
  // references and must outlive it.
  SandboxState& state;
  FeatureStore& store;
  std::atomic<int64_t> days_ahead{0};  // of the fund calendar, before the catalogues that read it
  // Members are initialised in the order they are declared, so the counter above already exists
  // when the catalogues take their reference to it.
  Catalogues catalogues{state.config().fund_catalogue_size, days_ahead};
  // Code that holds this lock may ask for the catalogue, which has a lock of its own. The
  // catalogue never takes this one, so the two are always taken in the same order.
  std::mutex mutex;  // over every read-modify-write of the store
};

// The bodies the core builds from a row's arguments.
struct RiskProfileBody {
  string risk_profile_type, cif, inv_no;
};
// The described names are the ones generic code sees. Each body and stored record below has such a
// list, and a new member must be added to both.
BOOST_DESCRIBE_STRUCT(RiskProfileBody, (), (risk_profile_type, cif, inv_no))

struct FavoriteBody {
  string cif, inv_no, product_code;
};
BOOST_DESCRIBE_STRUCT(FavoriteBody, (), (cif, inv_no, product_code))

struct SimulationBody {
  string productId;
  int64_t nilaiInvestasi = 0;
  string polaInvestasi;
  int64_t mulaiInvestasi = 0;
};
BOOST_DESCRIBE_STRUCT(SimulationBody, (), (productId, nilaiInvestasi, polaInvestasi, mulaiInvestasi))

// The stored risk profile: its grade and when it was set.
struct StoredProfile {
  // The code of an entry in the grades' table. It is checked before it is stored and looked up
  // again when it is read.
  string grade;
  string updated;
};
BOOST_DESCRIBE_STRUCT(StoredProfile, (), (grade, updated))

constexpr string_view PROFILE_KEY = "risk-profile";
// One row holds the whole watchlist, so a change reads and writes the list as a unit. Favourites
// use one row for each product under the prefix below, so changing one does not touch the others.
constexpr string_view WATCHLIST_KEY = "watchlist";
constexpr string_view FAVORITE_PREFIX = "favorite/";

// The segments after a prefix, each percent-decoded; empty segments kept.
std::vector<string> segments_after(const https::Request& request, string_view prefix) {
  // The path is kept in a local string because the views below point into it. The caller must only
  // come here with a path that begins with the prefix, as the routes are registered.
  const string path = request.path();
  std::vector<string> out;
  string_view rest = string_view(path).substr(prefix.size());
  while (true) {
    const auto slash = rest.find('/');
    // Splitting comes before decoding, so an encoded slash stays inside its segment. There is
    // always at least one segment, which lets callers read the first without a test:
    // "Detail/BMAEQ1/0" gives three, and a trailing slash adds an empty one.
    out.push_back(percent_decoded(rest.substr(0, slash)));
    if (slash == string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return out;
}

// The user's fund account with the customer number, or nothing when either is not the user's.
bool owns_fund_account(const DemoUser& user, string_view cif, string_view inv_no) {
  // All four conditions are needed: a known profile, its customer number, an account of this user,
  // and an account number ending in "F", which marks the fund accounts. The routes that take an
  // account from the request go through this check.
  return user.profile && user.profile->user_cif == cif && owns_account(user, inv_no) && inv_no.ends_with("F");
}

// A fund order's cash is the client's stock account's, the one of the same number ending "T", whose
// cash the page shows and checks for fund orders; nothing when the user holds no such account.
std::optional<string> fund_cash_account(const DemoUser& user, string_view fund_account) {
  if (fund_account.empty()) return std::nullopt;
  // The last character is replaced, so fund account "1234F" leads to stock account "1234T". The
  // empty text is refused above because cutting one character from it would wrap around.
  string stock = string(fund_account.substr(0, fund_account.size() - 1)) + "T";
  if (!owns_account(user, stock)) return std::nullopt;
  return stock;
}

// A null result means the code is in no grade. update_risk_profile uses that to refuse a request,
// and the readers use it to report a stored profile they cannot work with.
const Grade* grade_of(string_view code) {
  for (const Grade& g : GRADES) {
    if (g.code == code) return &g;
  }
  return nullptr;
}

// The stored profile, or the one each user starts with (drawn from the customer number).
Result<StoredProfile> profile_of(const Funds& funds, const DemoUser& user) {
  // Three outcomes are kept apart: a store that fails, a row that exists, and no row. Only the
  // last leads to the starting profile, so a damaged row is reported and not silently replaced.
  auto text = funds.store.get(user.username, PROFILE_KEY);
  if (!text) return fail(text.error());
  if (*text) {
    auto stored = json::decode<StoredProfile>(**text);
    if (!stored) return fail("the stored risk profile does not read: " + stored.error().message);
    return std::move(*stored);
  }
  const string cif = user.profile ? user.profile->user_cif : user.username;
  // The starting grade is drawn but not stored, so it comes out the same each time until the user
  // sets a profile. Without a profile record the username seeds the draw.
  return StoredProfile{.grade = GRADES[fund_hash(cif) % std::size(GRADES)].code, .updated = "2024-01-02 09:00:00"};
}

Result<std::vector<string>> watchlist_of(const Funds& funds, const DemoUser& user) {
  auto text = funds.store.get(user.username, WATCHLIST_KEY);
  if (!text) return fail(text.error());
  // A user without a row has an empty watchlist, which is not an error.
  if (!*text) return std::vector<string>();
  auto items = json::decode<std::vector<string>>(**text);
  if (!items) return fail("the stored fund watchlist does not read: " + items.error().message);
  return std::move(*items);
}

https::Response watchlist_answer(std::vector<string> items) {
  // The length is taken before the items are moved into the answer, since the moved list can no
  // longer be counted on.
  const auto length = static_cast<int64_t>(items.size());
  api::WatchlistNamesResponse answer;
  answer.status = 200;
  answer.message = "success";
  answer.length = length;
  answer.data = std::move(items);
  return json_answer(200, json::encode(answer));
}

// Wraps the data in the envelope that the mobile routes share. The caller passes the length
// because the data may be a single record, as it is for the simulation.
template <class Data>
https::Response mobile_answer(Data data, int64_t length) {
  return json_answer(200, json::encode(api::Envelope<Data>{
                              .status = 200, .message = "success", .length = length, .data = std::move(data)}));
}

// ---- the routes ----

// Product/List/{c}, Product/List/new/{c}, Product/SomeList/{ids}/{c}, Product/Detail/{id}/{c},
// Product/Composition/{id}, Product/Graph/{f}/{id}/{c}, Product/AumGraph/{f}/{id}/{c},
// Product/ListSwitchByMi/{mi}/{id}/0.
https::Response catalogue_route(Funds& funds, const https::Request& request) {
  if (!has_app_bearer(funds.state, request)) return unauthorized();
  const std::vector<string> s = segments_after(request, CATALOGUE);
  // Holding the shared pointer for the whole request keeps the catalogue alive, even if the date
  // changes and a newer one takes its place meanwhile.
  const auto catalogue = funds.catalogues.today();
  const Catalogue& c = *catalogue;
  // The first segment names the operation and the number of segments must fit it. A path that
  // matches none of the cases below ends in the not-served answer.
  const string& kind = s[0];
  // The service's cache: a request that asks to clear it gets a fresh answer.
  const auto cached = [](const string& flag) { return flag != "1"; };
  if (kind == "List" && s.size() == 2) {
    std::vector<funds::ASMGProductData> out;
    for (const Fund& f : c.funds) out.push_back(product_of(f, c, cached(s[1])));
    return json_answer(200, json::encode(out));
  }
  if (kind == "List" && s.size() == 3 && s[1] == "new") {
    std::vector<funds::ASMGProductDataNew> out;
    for (const Fund& f : c.funds) out.push_back(new_product_of(f, c, cached(s[2])));
    return json_answer(200, json::encode(out));
  }
  if (kind == "SomeList" && s.size() == 3) {
    std::vector<funds::ASMGProductData> out;
    string_view ids = s[1];
    // The ids are answered in the order asked, and unknown ones are left out without an error.
    // "A,,B" gives an empty id in the middle, which matches no fund and is skipped too.
    while (!ids.empty()) {
      const auto comma = ids.find(',');
      if (const Fund* f = c.find(ids.substr(0, comma))) out.push_back(product_of(*f, c, cached(s[2])));
      if (comma == string_view::npos) break;
      ids.remove_prefix(comma + 1);
    }
    return json_answer(200, json::encode(out));
  }
  if (kind == "Detail" && s.size() == 3) {
    std::vector<funds::ASMGProductDetailData> out;
    // An unknown fund gives an empty list with status 200 here and for the composition, while the
    // graphs below answer 404.
    if (const Fund* f = c.find(s[1])) out.push_back(detail_of(*f, c, request));
    return json_answer(200, json::encode(out));
  }
  if (kind == "Composition" && s.size() == 2) {
    std::vector<funds::ProductComposition> out;
    if (const Fund* f = c.find(s[1])) out.push_back(composition_of(*f));
    return json_answer(200, json::encode(out));
  }
  if ((kind == "Graph" || kind == "AumGraph") && s.size() == 4) {
    const Fund* f = c.find(s[2]);
    if (!f) return refused(404, "Product not found");
    const auto start = range_start(s[1], *f);
    if (!start) return refused(400, "Unknown graph range");
    if (kind == "Graph") return json_answer(200, json::encode(nav_graph_of(*f, *start, cached(s[3]))));
    return json_answer(200, json::encode(aum_graph_of(*f, *start, cached(s[3]))));
  }
  if (kind == "ListSwitchByMi" && s.size() == 4 && s[3] == "0") {
    // Every other fund of the same manager: the targets a holding can be switched into.
    std::vector<funds::ASMGProductData> out;
    for (const Fund& f : c.funds) {
      // The fund being switched out of is left out, because new_order refuses a switch into the
      // same fund. It also demands the same manager, so this list and that check must stay in
      // step.
      if (f.manager->id == s[1] && f.id != s[2]) out.push_back(product_of(f, c, true));
    }
    return json_answer(200, json::encode(out));
  }
  return not_served(request.method + " " + request.path());
}

https::Response get_risk_profile(Funds& funds, const DemoUser& user, const https::Request& request) {
  const std::vector<string> s = segments_after(request, string(ACCOUNT) + "GetRiskProfile/");
  if (s.size() != 2) return not_served(request.method + " " + request.path());
  const string& inv_no = s[0];
  const string& cif = s[1];
  // Note the order of the path: the account comes first and the customer number second, the
  // reverse of the arguments of this check.
  if (!owns_fund_account(user, cif, inv_no)) return refused(400, "Investor account not found");
  auto stored = profile_of(funds, user);
  if (!stored) return store_failure(stored.error());
  const Grade* grade = grade_of(stored->grade);
  // A stored code without a grade is treated as a failure of the store and not of the request,
  // since update_risk_profile lets no unknown code through.
  if (!grade) return store_failure(Error{"the stored risk profile names no grade"});
  funds::GetRiskProfileResponse answer;
  answer._from_cache = false;
  answer.risk_profile_composition = {grade->money_market, grade->fixed_income};
  answer.risk_profile_type = grade->code;
  answer.risk_profile_type_desc = grade->desc;
  answer.last_update = stored->updated;
  return json_answer(200, json::encode(answer));
}

// "YYYY-MM-DD hh:mm:ss" of the exchange's time.
string time_text(const brokerage::TradingTime& t) {
  char text[64];
  // The remainders split the seconds since midnight: 47,105 gives 13, then 785 % 60 = 5, then 5,
  // written "13:05:05".
  std::snprintf(text, sizeof text, " %02lld:%02lld:%02lld", static_cast<long long>(t.seconds / 3600),
                static_cast<long long>(t.seconds / 60 % 60), static_cast<long long>(t.seconds % 60));
  return iso_date(t.date) + text;
}

string now_text() {
  // This is the exchange's own time, without the days the fund clock has been moved on.
  return time_text(brokerage::trading_time(Clock::now()));
}

https::Response update_risk_profile(Funds& funds, const DemoUser& user, const https::Request& request) {
  auto body = json::decode<RiskProfileBody>(request.body);
  if (!body) return refused(400, "Invalid request body");
  if (!owns_fund_account(user, body->cif, body->inv_no)) return refused(400, "Investor account not found");
  if (!grade_of(body->risk_profile_type)) return refused(400, "Invalid risk profile type");
  // The profile is stamped and the request fully checked before the lock is taken, so the lock
  // covers just the write.
  const StoredProfile stored{.grade = body->risk_profile_type, .updated = now_text()};
  std::lock_guard lock(funds.mutex);
  if (auto put = funds.store.put(user.username, PROFILE_KEY, json::encode(stored)); !put) {
    return store_failure(put.error());
  }
  return json_answer(200, json::encode(funds::UpdateRiskProfileResponse{.status = "00", .msg = "Risk profile updated"}));
}

https::Response change_favorite(Funds& funds, const DemoUser& user, const https::Request& request, bool add) {
  auto body = json::decode<FavoriteBody>(request.body);
  if (!body) return refused(400, "Invalid request body");
  if (!owns_fund_account(user, body->cif, body->inv_no)) return refused(400, "Investor account not found");
  // Both adding and removing need a product of the catalogue, so the key built below always ends
  // in a known code.
  if (!funds.catalogues.today()->find(body->product_code)) return refused(404, "Product not found");
  const string key = string(FAVORITE_PREFIX) + body->product_code;
  std::lock_guard lock(funds.mutex);
  // The presence of the row is what makes a product a favourite; its content carries nothing more.
  // Adding twice writes the same row again.
  auto changed = add ? funds.store.put(user.username, key, "1") : funds.store.erase(user.username, key);
  if (!changed) return store_failure(changed.error());
  funds::AddFavoriteMutualFundResponse answer;
  answer.msg = "success";
  answer.status = "00";
  return json_answer(200, json::encode(answer));
}

// The fund watchlist holds "MF." and a product code of the catalogue, each once, in the order added.
https::Response change_watchlist(Funds& funds, const DemoUser& user, const https::Request& request, bool add) {
  const string item = decoded_form_value(query_of(request), "itemCode").value_or("");
  // The lock is taken before the list is read and held until it is written back. Otherwise two
  // changes at the same time could start from the same list and one would be lost.
  std::lock_guard lock(funds.mutex);
  auto items = watchlist_of(funds, user);
  if (!items) return store_failure(items.error());
  const auto at = std::ranges::find(*items, item);
  if (add) {
    // The prefix is tested first, which guarantees that there are three characters to cut off
    // before the lookup. "MF.BMAEQ1" is looked up as "BMAEQ1".
    if (!item.starts_with("MF.") || !funds.catalogues.today()->find(string_view(item).substr(3))) {
      return refused(400, "Invalid item code");
    }
    // Adding an item that is already there answers with the unchanged list and writes nothing,
    // which keeps each item in the list once.
    if (at != items->end()) return watchlist_answer(std::move(*items));
    items->push_back(item);
  } else {
    if (at == items->end()) return refused(404, "Item not in watchlist");
    // Removing does not look at the catalogue, so an item can be taken off even if its fund is no
    // longer there. An item not in the list gives 404.
    items->erase(at);
  }
  if (auto put = funds.store.put(user.username, WATCHLIST_KEY, json::encode(*items)); !put) {
    return store_failure(put.error());
  }
  return watchlist_answer(std::move(*items));
}

https::Response recommendations(Funds& funds, const DemoUser& user) {
  auto stored = profile_of(funds, user);
  if (!stored) return store_failure(stored.error());
  const Grade* grade = grade_of(stored->grade);
  if (!grade) return store_failure(Error{"the stored risk profile names no grade"});
  const auto catalogue = funds.catalogues.today();
  std::vector<funds::MutualResponseData> out;
  // Both cases aim at four funds in all: two from each of two types, or four from the single type
  // of the last grade.
  const std::size_t per_type = grade->types[1] ? 2 : 4;
  for (const char* type : grade->types) {
    if (!type) continue;
    std::vector<const Fund*> candidates;
    for (const Fund& f : catalogue->funds) {
      if (f.type->code == string_view(type)) candidates.push_back(&f);
    }
    // The one-year rank was set by make_catalogue within each type, so sorting by it puts the best
    // return of the type first.
    std::ranges::stable_sort(candidates, [](const Fund* a, const Fund* b) { return a->rank_1y < b->rank_1y; });
    for (std::size_t i = 0; i < std::min(per_type, candidates.size()); ++i) {
      const Fund& f = *candidates[i];
      out.push_back({.productId = f.id,
                     .displayName = f.shortname,
                     .productCategory = f.type->desc,
                     .descriptionHeading = string("Suits a ") + grade->desc + " investor",
                     .description = "Ranked " + std::to_string(f.rank_1y) + " of its type over one year, with a return "
                                    "of " + fixed(f.perf_months(12), 2) + "% and a Sharpe ratio of " +
                                    fixed(f.sharpe_1y(), 2) + "."});
    }
  }
  // The length has to be read before the vector is moved into the answer on the next line.
  const auto length = static_cast<int64_t>(out.size());
  return mobile_answer(std::optional<std::vector<funds::MutualResponseData>>(std::move(out)), length);
}

string thumbnail(const char* colour, const char* letter) {
  // The picture is written straight into the address, so no image file is needed. The colour must
  // come with its "#" written as "%23", because a bare "#" would end the data and start a
  // fragment.
  return string("data:image/svg+xml;utf8,<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>") +
         "<rect width='64' height='64' rx='8' fill='" + colour + "'/><text x='32' y='42' font-size='28' " +
         "text-anchor='middle' fill='white' font-family='sans-serif'>" + letter + "</text></svg>";
}

https::Response ideas(Funds& funds) {
  struct Theme {
    const char* type;
    const char* title;
    const char* description;
    const char* colour;
  };
  // The types are matched by code with the funds. A theme whose code fits no fund would be served
  // with an empty product list.
  static constexpr Theme THEMES[] = {
      {"3", "Park Your Idle Cash", "Money-market funds for cash you may need soon: a steady return above savings.",
       "%2300529C"},
      {"2", "Steady Income", "Bond funds that pay their way with coupons, for a horizon of one to three years.",
       "%23F47D20"},
      {"1", "Balanced Growth", "Shares and bonds in one fund, for growth with a softer ride.", "%2312A150"},
      {"5", "Long-Term Growth", "Equity funds for five years and more, when the swings do not worry you.", "%23C0392B"},
  };
  const auto catalogue = funds.catalogues.today();
  std::vector<funds::Ideas> out;
  // Ids are given by position, from 1, so moving a theme in the table changes its id.
  int64_t id = 1;
  for (const Theme& t : THEMES) {
    funds::Ideas idea{.id = id++,
                      .thumbnail = thumbnail(t.colour, string(1, t.title[0]).c_str()),
                      .title = t.title,
                      .description = t.description};
    for (const Fund& f : catalogue->funds) {
      if (f.type->code == string_view(t.type)) idea.products.push_back(f.id);
    }
    out.push_back(std::move(idea));
  }
  const auto length = static_cast<int64_t>(out.size());
  return mobile_answer(std::move(out), length);
}

// An amount invested once at the start of the period, or on the first fund day of each of its
// months ("B"), in units at each day's NAV; the gain is the units' worth at the last NAV less
// what was paid.
https::Response simulation(Funds& funds, const https::Request& request) {
  auto body = json::decode<SimulationBody>(request.body);
  if (!body) return refused(400, "Invalid request body");
  const auto catalogue = funds.catalogues.today();
  const Fund* f = catalogue->find(body->productId);
  if (!f) return refused(404, "Product not found");
  if (body->nilaiInvestasi <= 0) return refused(400, "Invalid investment amount");
  if (body->polaInvestasi != "B" && body->polaInvestasi != "S") return refused(400, "Invalid investment pattern");
  if (body->mulaiInvestasi < 1 || body->mulaiInvestasi > 5) return refused(400, "Invalid investment period");
  // The period comes in years, from 1 to 5, and is turned into 12 to 60 months. The shortest
  // history is longer than that, so the first payment always finds a NAV.
  const auto months = static_cast<int>(body->mulaiInvestasi * 12);
  const sys_days start = months_before(f->last().date, months);
  const auto amount = static_cast<double>(body->nilaiInvestasi);
  double units = 0;
  int64_t total = 0;
  // With "B" there is one payment for each month, so one million a month over one year is twelve
  // payments and a total of twelve million. With "S" there is a single one at the start.
  const int payments = body->polaInvestasi == "B" ? months : 1;
  for (int m = 0; m < payments; ++m) {
    // Each date is counted back from the last NAV and not on from the previous payment, so a short
    // month does not shift the later ones. The last monthly payment falls one month before the
    // last NAV.
    const sys_days day = months_before(f->last().date, months - m);
    // A payment day without a NAV moves on to the next fund day. Units are not rounded here; only
    // the final gain is rounded to whole rupiah.
    units += amount / f->on_or_after(std::max(day, start)).nav;
    total += body->nilaiInvestasi;
  }
  const funds::CalcSimulationData data{
      .totalInvestasi = total, .untungRugi = std::llround(units * f->last().nav - static_cast<double>(total))};
  return mobile_answer(data, 1);
}

https::Response document(Funds& funds, const https::Request& request) {
  const std::vector<string> s = segments_after(request, DOCUMENTS);
  const auto catalogue = funds.catalogues.today();
  // The lookup is made only with exactly two segments, so the second one can be read in the next
  // test once the fund is known.
  const Fund* f = s.size() == 2 ? catalogue->find(s[0]) : nullptr;
  if (!f || (s[1] != "prospectus" && s[1] != "fund-fact-sheet")) return not_served("GET " + request.path());
  const bool prospectus = s[1] == "prospectus";
  const funds::ASMGProductData p = product_of(*f, *catalogue, false);
  string html = "<!doctype html><html><head><meta charset='utf-8'><title>" + f->name + "</title></head><body>";
  html += "<h1>" + f->name + "</h1><h2>" + (prospectus ? string("Prospectus") : string("Fund Fact Sheet")) + "</h2>";
  html += "<p>Investment manager: " + string(f->manager->name) + "</p><p>Type: " + f->type->desc + "</p>";
  html += "<p>NAV per unit on " + iso_date(f->last().date) + ": " + *p.nav + "</p>";
  html += "<p>One-year return: " + fixed(p.perf_1y, 2) + "%</p></body></html>";
  return https::Response::html(200, std::move(html));
}

// ---- the fund orders: a calendar of cut-offs and NAV days, holdings in units, cash through the
// brokerage's ledger ----
//
// An order placed on a fund day before the cut-off takes that day's NAV, one placed later (or on a
// day without a NAV) the next fund day's. The NAV of a day is fixed at the cut-off of that day, and
// then the order is allotted: a subscription becomes units, a redemption gives up units and pays out
// its value into the client's stock account's cash after the fund type's settlement days, and a
// switch gives up the units of one fund and takes those of another at the same day's NAVs, with no
// cash between.
// A subscription's amount leaves the stock account's cash when it is placed and returns when it is
// cancelled: that cash is the one the page shows and checks for fund orders.
// The sandbox's option "sandboxFundCalendar" ({"cutOff": seconds, "navFixed": seconds,
// "settlementDays": n}, WIB) moves the calendar, so that a flow can see an allotment happen, and
// POST /sandbox/fund-clock {"fundDays": n} moves its date on to the n-th next fund day, so that the
// next NAV comes during a flow on whatever day it runs. Orders keep the exchange's own time as their
// stamps, which the page's date ranges are made of.

constexpr string_view TRANSACTION = "/kp-aperd/v3/Transaction/";
// The prefixes separate the kinds of row in a user's part of the store. Listing a user's rows
// gives all of them, and orders_of and holdings_of pick theirs by these prefixes.
constexpr string_view ORDER_PREFIX = "order/";
constexpr string_view HOLDING_PREFIX = "holding/";
constexpr string_view NEXT_DOCUMENT_KEY = "next-document";
// Whole numbers avoid the drift of repeated additions in floating point. 788.5 units are kept as
// 7,885,000.
constexpr int64_t UNIT_SCALE = 10'000;  // units are kept in ten-thousandths

struct FundCalendar {
  // Both times are seconds since midnight, and both start as 13:00. Without settlement days the
  // fund type's own number applies.
  int64_t cutOff = 13 * 3600;
  int64_t navFixed = 13 * 3600;
  std::optional<int64_t> settlementDays;
};
BOOST_DESCRIBE_STRUCT(FundCalendar, (), (cutOff, navFixed, settlementDays))

// One fund order as the sandbox keeps it. kind: "S" subscription, "R" redemption, "W" switch.
struct StoredOrder {
  // The second document number and the second product are used by a switch only: the first pair is
  // the fund given up, the second the fund taken in.
  string docno, docno_in, reff_no, inv_no, kind, product, product_in;
  int64_t amount = 0;           // rupiah paid in, a subscription
  int64_t units = 0;            // ten-thousandths asked for (redemption, switch); allotted (subscription)
  bool full = false;            // the whole holding
  int64_t units_in = 0;         // a switch's units taken in
  int64_t value = 0;            // a redemption's or a switch's worth at the NAV
  int64_t fee = 0;
  string created;               // "YYYY-MM-DD hh:mm:ss"
  string updated;
  string nav_date;              // "YYYYMMDD": the NAV it takes
  double nav = 0, nav_in = 0;
  // The status leaves "N" once: bring_up_to_date sets "Y" and cancel_order sets "C", and both look
  // for "N" first. For a redemption, being allotted is not yet being paid, which has its own flag.
  string status = "N";          // N in process, Y allotted, C cancelled
  string settle_date;           // a redemption's payout day
  bool paid = false;
};
BOOST_DESCRIBE_STRUCT(StoredOrder, (),
                      (docno, docno_in, reff_no, inv_no, kind, product, product_in, amount, units, full, units_in, value, fee,
                       created, updated, nav_date, nav, nav_in, status, settle_date, paid))

struct StoredHolding {
  int64_t units = 0;     // ten-thousandths
  // The cost is net of the purchase fee. The gain and the worth given up are kept apart from it,
  // so their difference is what the sold units had cost, which portfolio_row uses.
  int64_t cost = 0;      // rupiah paid for the units held
  int64_t realised = 0;  // gain of the units given up
  int64_t sold = 0;      // worth of the units given up
  string first_bought;   // "YYYY-MM-DD"
};
BOOST_DESCRIBE_STRUCT(StoredHolding, (), (units, cost, realised, sold, first_bought))

struct SubscribeBody {
  string cif, inv_no, product_code, inv_amount, reff_no;
};
BOOST_DESCRIBE_STRUCT(SubscribeBody, (), (cif, inv_no, product_code, inv_amount, reff_no))

struct RedeemBody {
  string product_code, unit, cif, inv_no, is_full, reff_no;
};
BOOST_DESCRIBE_STRUCT(RedeemBody, (), (product_code, unit, cif, inv_no, is_full, reff_no))

struct SwitchBody {
  string cif, inv_no, product_code_in, product_code_out, reff_no, unit;
};
BOOST_DESCRIBE_STRUCT(SwitchBody, (), (cif, inv_no, product_code_in, product_code_out, reff_no, unit))

struct CancelBody {
  string doc_no, cif, inv_no;
};
BOOST_DESCRIBE_STRUCT(CancelBody, (), (doc_no, cif, inv_no))

struct CancelSwitchBody {
  string doc_no_in, doc_no_out, cif, inv_no;
};
BOOST_DESCRIBE_STRUCT(CancelSwitchBody, (), (doc_no_in, doc_no_out, cif, inv_no))

// The fund service's refusal: its message in "msg", where the page reads it.
https::Response fund_refused(unsigned status, string_view message) {
  boost::json::object body;
  // Order routes give their refusals in this shape, with "99" where a success has "00".
  body["status"] = "99";
  body["msg"] = message;
  return json_answer(status, json::write(body));
}

Result<FundCalendar> calendar_of(Funds& funds) {
  auto text = set_feature_config_of(funds.state, "sandboxFundCalendar");
  if (!text) return fail(text.error());
  // Without the setting the default calendar applies, while a setting that does not read is an
  // error, so that a mistyped one is noticed.
  if (!*text) return FundCalendar{};
  auto calendar = json::decode<FundCalendar>(**text);
  if (!calendar) return fail("the setting sandboxFundCalendar does not read: " + calendar.error().message);
  return std::move(*calendar);
}

sys_days next_fund_day(sys_days date) {
  // The date moves at least one day before it is tested, so a fund day never gives itself back:
  // Friday leads to Monday, and Saturday does too.
  do {
    date += days{1};
  } while (!fund_day(date));
  return date;
}

bool reached(const brokerage::TradingTime& now, sys_days date, int64_t seconds) {
  // The moment itself counts as reached, so at exactly 13:00 the NAV is fixed. On a later date the
  // time of day no longer matters.
  return now.date > date || (now.date == date && now.seconds >= seconds);
}

string units_text(int64_t units) {
  char text[32];
  // The padding keeps the zeros after the point: 7,880,050 is written "788.0050" and not "788.50".
  std::snprintf(text, sizeof text, "%lld.%04lld", static_cast<long long>(units / UNIT_SCALE),
                static_cast<long long>(units % UNIT_SCALE));
  return text;
}

// A positive decimal text of at most four decimals (more are cut off), in ten-thousandths.
std::optional<int64_t> parse_units(string_view text) {
  int64_t whole = 0, fraction = 0;
  // This is -1 until the point is seen and then counts the decimals kept. A second point finds it
  // no longer negative, fails the digit test below and makes the text invalid.
  int decimals = -1;
  if (text.empty() || text.size() > 20) return std::nullopt;
  for (char c : text) {
    if (c == '.' && decimals < 0) {
      decimals = 0;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    if (decimals < 0) {
      whole = whole * 10 + (c - '0');
    } else if (decimals < 4) {
      fraction = fraction * 10 + (c - '0');
      ++decimals;
    }
  }
  // Missing decimals are filled with zeros: "12.5" has the fraction 5 after one decimal and
  // becomes 5,000, so the result is 125,000. A text without a point gets four zeros onto a
  // fraction of 0.
  for (int d = std::max(decimals, 0); d < 4; ++d) fraction *= 10;
  if (whole > 1'000'000'000'000) return std::nullopt;
  return whole * UNIT_SCALE + fraction;
}

// Whole rupiah: digits with at most one point and its decimals, which are dropped.
std::optional<int64_t> parse_amount(string_view text) {
  // The text follows the same rules as units, and the division then drops the decimals:
  // "100000.75" gives 100,000.
  const auto units = parse_units(text);
  if (!units) return std::nullopt;
  return *units / UNIT_SCALE;
}

Result<std::vector<StoredOrder>> orders_of(const Funds& funds, const DemoUser& user) {
  auto rows = funds.store.list(user.username);
  if (!rows) return fail(rows.error());
  std::vector<StoredOrder> out;
  for (const auto& [key, text] : *rows) {
    if (!key.starts_with(ORDER_PREFIX)) continue;
    auto order = json::decode<StoredOrder>(text);
    // One row that does not read fails the whole list. Skipping it would hide an order whose units
    // or cash still count.
    if (!order) return fail("the stored fund order " + key + " does not read: " + order.error().message);
    out.push_back(std::move(*order));
  }
  // Newest first, which is the order the lists show. The stamps are written from the largest part
  // to the smallest, so comparing them as text compares the times.
  std::ranges::stable_sort(out, [](const StoredOrder& a, const StoredOrder& b) { return a.created > b.created; });
  return out;
}

Result<StoredHolding> holding_of(const Funds& funds, const DemoUser& user, string_view product) {
  auto text = funds.store.get(user.username, string(HOLDING_PREFIX) + string(product));
  if (!text) return fail(text.error());
  // No row means nothing held, which comes back as a holding of zeros. A holding sold in full
  // keeps its row, with its gain and the worth sold.
  if (!*text) return StoredHolding{};
  auto holding = json::decode<StoredHolding>(**text);
  if (!holding) return fail("the stored holding of " + string(product) + " does not read: " + holding.error().message);
  return std::move(*holding);
}

Result<> put_order(Funds& funds, const DemoUser& user, const StoredOrder& order) {
  return funds.store.put(user.username, string(ORDER_PREFIX) + order.docno, json::encode(order));
}

Result<> put_holding(Funds& funds, const DemoUser& user, string_view product, const StoredHolding& holding) {
  return funds.store.put(user.username, string(HOLDING_PREFIX) + string(product), json::encode(holding));
}

// The counter belongs to no user, so numbers are unique across all of them. Callers must hold the
// lock over the store: between this read and the write below another request could otherwise take
// the same number.
Result<string> next_document(Funds& funds) {
  auto text = funds.store.get("", NEXT_DOCUMENT_KEY);
  if (!text) return fail(text.error());
  const int64_t next = *text ? std::stoll(**text) : 1;
  if (auto put = funds.store.put("", NEXT_DOCUMENT_KEY, std::to_string(next + 1)); !put) return fail(put.error());
  char docno[32];
  // At least eight digits with leading zeros, so the first number is "MF00000001".
  std::snprintf(docno, sizeof docno, "MF%08lld", static_cast<long long>(next));
  return string(docno);
}

// Units that orders in process already ask of the holding.
int64_t units_asked(const std::vector<StoredOrder>& orders, string_view product, const StoredHolding& holding) {
  int64_t asked = 0;
  for (const StoredOrder& o : orders) {
    // Only redemptions and switches in process count, since subscriptions give units rather than
    // take them. A switch counts against the fund it leaves.
    if (o.status != "N" || o.product != product || (o.kind != "R" && o.kind != "W")) continue;
    // An order for the whole holding asks for everything held now, so nothing is left free for
    // another order.
    asked += o.full ? holding.units : o.units;
  }
  return asked;
}

// Takes `units` out of the holding at `nav`: what they are worth, the holding's cost and gain moved.
int64_t give_up(StoredHolding& h, int64_t units, double nav) {
  // The order may ask for more than is left by the time its NAV is fixed, so the number is cut to
  // what the holding has. This keeps the units from going below zero.
  units = std::min(units, h.units);
  const int64_t value = std::llround(static_cast<double>(units) / UNIT_SCALE * nav);
  // The cost leaves in proportion to the units. With 1,000 units that cost 1,000,000, giving up
  // 400 at a NAV of 1,200 is worth 480,000 and had cost 400,000, so the gain is 80,000 and 600,000
  // of cost stays. It must be worked out before the units are reduced.
  const int64_t cost = h.units == 0 ? 0 : std::llround(static_cast<double>(h.cost) * static_cast<double>(units) /
                                                        static_cast<double>(h.units));
  h.units -= units;
  h.cost -= cost;
  h.realised += value - cost;
  h.sold += value;
  return value;
}

// Brings every order of the user up to `now`: allotments whose NAV is fixed, payouts that are due.
Result<> bring_up_to_date(Funds& funds, const DemoUser& user, const brokerage::TradingTime& now) {
  auto calendar = calendar_of(funds);
  if (!calendar) return fail(calendar.error());
  auto orders = orders_of(funds, user);
  if (!orders) return fail(orders.error());
  const auto catalogue = funds.catalogues.today();
  // Order matters when orders share a fund: a subscription must add its units before a later
  // redemption of the same day takes them.
  std::ranges::reverse(*orders);  // oldest first
  for (StoredOrder& o : *orders) {
    const auto nav_day = brokerage::parse_date_text(o.nav_date);
    const Fund* fund = catalogue->find(o.product);
    if (!nav_day || !fund) continue;
    bool changed = false;
    // Besides the hour, the catalogue must already reach the NAV day. Otherwise the lookup below
    // would quietly give an earlier day's NAV.
    if (o.status == "N" && reached(now, *nav_day, calendar->navFixed) && *nav_day <= catalogue->today) {
      auto holding = holding_of(funds, user, o.product);
      if (!holding) return fail(holding.error());
      o.nav = fund->on_or_before(*nav_day).nav;
      if (o.kind == "S") {
        o.fee = std::llround(static_cast<double>(o.amount) * fund->type->buy_fee / 100);
        // The fee is taken off first and the units are rounded down. One million rupiah in an
        // equity fund pay 15,000, and the other 985,000 at a NAV of 1,250 buy 788 units, kept as
        // 7,880,000.
        o.units = static_cast<int64_t>(static_cast<double>(o.amount - o.fee) / o.nav * UNIT_SCALE);
        // The date is set only when nothing was held, so further purchases keep the first one, and
        // buying again after selling everything starts afresh.
        if (holding->units == 0) holding->first_bought = iso_date(*nav_day);
        holding->units += o.units;
        holding->cost += o.amount - o.fee;
      } else {
        // The size of a full order is settled only now, so it includes units that were allotted
        // after it was placed.
        if (o.full) o.units = holding->units;
        o.value = give_up(*holding, o.units, o.nav);
      }
      if (o.kind == "R") {
        const int settle = static_cast<int>(calendar->settlementDays.value_or(fund->type->settlement_days));
        sys_days day = *nav_day;
        // Settlement counts fund days: two days after a Thursday is the next Monday.
        for (int i = 0; i < settle; ++i) day = next_fund_day(day);
        o.settle_date = brokerage::date_text(day);
      }
      if (o.kind == "W") {
        const Fund* in = catalogue->find(o.product_in);
        // At this point only the copies in memory have changed, so leaving here keeps the order in
        // process and both holdings as they were stored.
        if (!in) continue;
        auto into = holding_of(funds, user, o.product_in);
        if (!into) return fail(into.error());
        o.nav_in = in->on_or_before(*nav_day).nav;
        // The worth of the units given up is the price paid for the new ones, without a fee:
        // 480,000 at a NAV of 1,600 gives 300 units. The same worth becomes their cost.
        o.units_in = static_cast<int64_t>(static_cast<double>(o.value) / o.nav_in * UNIT_SCALE);
        if (into->units == 0) into->first_bought = iso_date(*nav_day);
        into->units += o.units_in;
        into->cost += o.value;
        if (auto put = put_holding(funds, user, o.product_in, *into); !put) return fail(put.error());
      }
      if (auto put = put_holding(funds, user, o.product, *holding); !put) return fail(put.error());
      o.status = "Y";
      o.updated = now_text();
      changed = true;
    }
    // This is a separate test and not a branch of the one above, so with zero settlement days an
    // order is allotted and paid in the same pass.
    if (o.status == "Y" && o.kind == "R" && !o.paid) {
      const auto settle = brokerage::parse_date_text(o.settle_date);
      if (settle && reached(now, *settle, calendar->navFixed)) {
        const auto into = fund_cash_account(user, o.inv_no);
        if (!into) return fail("The fund account " + o.inv_no + " has no stock account for its cash");
        // The cash goes out before the order is marked as paid. If the ledger refuses, the
        // function returns at once, the flag stays unset and the next call tries again.
        if (auto paid = funds.state.desk().move_cash(*into, o.value, now); !paid) return fail(paid.error());
        o.paid = true;
        o.updated = now_text();
        changed = true;
      }
    }
    if (changed) {
      if (auto put = put_order(funds, user, o); !put) return fail(put.error());
    }
  }
  return {};
}

brokerage::TradingTime fund_now(const Funds& funds) {
  return fund_time(funds.days_ahead);
}

https::Response order_answer(const string& docno) {
  // Used both for a new order and for a repeated one, so the client cannot tell them apart and
  // gets the same document number.
  funds::BuyMutualFundResponse answer;
  answer.msg.docno = docno;
  answer.status = "00";
  return json_answer(200, json::encode(answer));
}

// The same client reference again is the same order: its document number, nothing placed twice.
const StoredOrder* by_reference(const std::vector<StoredOrder>& orders, string_view reff_no) {
  // An order without a reference is never a repeat; otherwise all orders without one would count
  // as the same. Cancelled orders still match, so a reference cannot be used again.
  if (reff_no.empty()) return nullptr;
  for (const StoredOrder& o : orders) {
    if (o.reff_no == reff_no) return &o;
  }
  return nullptr;
}

// Places the order after the checks every kind shares; the caller holds the lock.
https::Response place_order(Funds& funds, const DemoUser& user, StoredOrder order, const brokerage::TradingTime& now,
                            const FundCalendar& calendar, const string& cash_account) {
  // Numbers are drawn before the cash is moved, so a subscription that is refused for lack of cash
  // leaves a gap in the numbering.
  auto docno = next_document(funds);
  if (!docno) return store_failure(docno.error());
  order.docno = *docno;
  if (order.kind == "W") {
    auto in = next_document(funds);
    if (!in) return store_failure(in.error());
    order.docno_in = *in;
  }
  order.created = order.updated = now_text();
  // On a Friday at 12:59 with the usual cut-off this gives Friday, at 13:00 Monday, and on a
  // Saturday Monday too. The day is fixed here, so a later change of the setting does not move
  // orders already placed.
  const sys_days nav_day = fund_day(now.date) && now.seconds < calendar.cutOff ? now.date : next_fund_day(now.date);
  order.nav_date = brokerage::date_text(nav_day);
  if (order.kind == "S") {
    // The cash is taken before the order is stored, so an order that the account cannot pay for
    // never exists. The ledger's message goes to the client as the reason.
    if (auto paid = funds.state.desk().move_cash(cash_account, -order.amount, now); !paid) {
      return fund_refused(400, paid.error().message);
    }
  }
  if (auto put = put_order(funds, user, order); !put) {
    // The order was not kept, so the amount goes back to the account. The result is ignored
    // because the failure of the store is what gets reported.
    if (order.kind == "S") (void)funds.state.desk().move_cash(cash_account, order.amount, now);
    return store_failure(put.error());
  }
  return order_answer(order.docno);
}

enum class OrderKind { subscribe, redeem, switching };

https::Response new_order(Funds& funds, const DemoUser& user, const https::Request& request, OrderKind kind) {
  StoredOrder order;
  string cif;
  // Each kind has its own body, but all three fill the same order. The checks after this block can
  // then treat them alike.
  if (kind == OrderKind::subscribe) {
    auto body = json::decode<SubscribeBody>(request.body);
    if (!body) return fund_refused(400, "Invalid request body");
    cif = body->cif;
    order = {.reff_no = body->reff_no, .inv_no = body->inv_no, .kind = "S", .product = body->product_code};
    const auto amount = parse_amount(body->inv_amount);
    if (!amount || *amount <= 0) return fund_refused(400, "Invalid investment amount");
    order.amount = *amount;
  } else if (kind == OrderKind::redeem) {
    auto body = json::decode<RedeemBody>(request.body);
    if (!body) return fund_refused(400, "Invalid request body");
    cif = body->cif;
    order = {.reff_no = body->reff_no, .inv_no = body->inv_no, .kind = "R", .product = body->product_code};
    if (body->is_full != "true" && body->is_full != "false") return fund_refused(400, "Invalid redemption kind");
    order.full = body->is_full == "true";
    const auto units = parse_units(body->unit);
    // A full redemption does not need a readable number of units, as the size is taken from the
    // holding when it is allotted. Until then its units are what the text gave, or 0.
    if (!order.full && (!units || *units <= 0)) return fund_refused(400, "Invalid number of units");
    order.units = units.value_or(0);
  } else {
    auto body = json::decode<SwitchBody>(request.body);
    if (!body) return fund_refused(400, "Invalid request body");
    cif = body->cif;
    order = {.reff_no = body->reff_no,
             .inv_no = body->inv_no,
             .kind = "W",
             .product = body->product_code_out,
             .product_in = body->product_code_in};
    const auto units = parse_units(body->unit);
    if (!units || *units <= 0) return fund_refused(400, "Invalid number of units");
    order.units = *units;
  }
  if (!owns_fund_account(user, cif, order.inv_no)) return fund_refused(400, "Investor account not found");
  const auto cash_account = fund_cash_account(user, order.inv_no);
  // A switch moves no cash, so it alone may go ahead without a stock account.
  if (!cash_account && kind != OrderKind::switching) {
    return fund_refused(400, "The fund account has no stock account for its cash");
  }
  const auto catalogue = funds.catalogues.today();
  const Fund* fund = catalogue->find(order.product);
  if (!fund) return fund_refused(404, "Product not found");
  if (kind == OrderKind::switching) {
    const Fund* in = catalogue->find(order.product_in);
    if (!in) return fund_refused(404, "Product not found");
    // Both pointers come from the same catalogue, so comparing them compares the funds. Managers
    // can be compared in the same way, as they lead into one constant table.
    if (in == fund || in->manager != fund->manager) {
      return fund_refused(400, "A switch goes into another fund of the same manager");
    }
  }
  if (kind == OrderKind::subscribe && order.amount < fund->type->minimum) {
    return fund_refused(400, "The minimum subscription is " + std::to_string(fund->type->minimum));
  }
  auto calendar = calendar_of(funds);
  if (!calendar) return store_failure(calendar.error());
  const auto now = fund_now(funds);
  // From here to the end the lock is held, so the units that are checked are still free when the
  // order is stored. place_order relies on this and takes no lock itself.
  std::lock_guard lock(funds.mutex);
  if (auto brought = bring_up_to_date(funds, user, now); !brought) return store_failure(brought.error());
  auto orders = orders_of(funds, user);
  if (!orders) return store_failure(orders.error());
  // A repeat must be recognised before the units are checked. The first order already asks for its
  // units, so a client that sends the same full redemption again would otherwise be refused.
  if (const StoredOrder* same = by_reference(*orders, order.reff_no)) return order_answer(same->docno);
  if (kind != OrderKind::subscribe) {
    auto holding = holding_of(funds, user, order.product);
    if (!holding) return store_failure(holding.error());
    // With 1,000 units held and 400 asked for by orders in process, 600 are free, so an order for
    // 700 is refused. A full order needs only that something is free.
    const int64_t free = holding->units - units_asked(*orders, order.product, *holding);
    if (free <= 0 || (!order.full && order.units > free)) return fund_refused(400, "Insufficient units");
  }
  return place_order(funds, user, std::move(order), now, *calendar, cash_account.value_or(""));
}

https::Response cancel_order(Funds& funds, const DemoUser& user, const https::Request& request, bool switching) {
  string cif, inv_no, docno, docno_in;
  if (switching) {
    auto body = json::decode<CancelSwitchBody>(request.body);
    if (!body) return fund_refused(400, "Invalid request body");
    // The order is stored under the number of the outgoing leg, so that one is used for the
    // search. The incoming leg's number must then match as well.
    cif = body->cif, inv_no = body->inv_no, docno = body->doc_no_out, docno_in = body->doc_no_in;
  } else {
    auto body = json::decode<CancelBody>(request.body);
    if (!body) return fund_refused(400, "Invalid request body");
    cif = body->cif, inv_no = body->inv_no, docno = body->doc_no;
  }
  if (!owns_fund_account(user, cif, inv_no)) return fund_refused(400, "Investor account not found");
  const auto now = fund_now(funds);
  std::lock_guard lock(funds.mutex);
  // Orders are brought up to date before the search, so one whose NAV has been fixed meanwhile is
  // already allotted and can no longer be cancelled.
  if (auto brought = bring_up_to_date(funds, user, now); !brought) return store_failure(brought.error());
  auto orders = orders_of(funds, user);
  if (!orders) return store_failure(orders.error());
  auto it = std::ranges::find_if(*orders, [&](const StoredOrder& o) { return o.docno == docno; });
  // A switch cannot be cancelled through the plain route, nor another order through the switch
  // route. Both cases look to the client like an order that does not exist.
  if (it == orders->end() || (it->kind == "W") != switching || (switching && it->docno_in != docno_in)) {
    return fund_refused(404, "Order not found");
  }
  if (it->status != "N") return fund_refused(400, "Only an order in process can be cancelled");
  // Only a subscription has moved cash so far. Redemptions and switches take their units at
  // allotment, so cancelling them needs no change to the holding.
  if (it->kind == "S") {
    const auto into = fund_cash_account(user, it->inv_no);
    if (!into) return fund_refused(400, "The fund account has no stock account for its cash");
    if (auto back = funds.state.desk().move_cash(*into, it->amount, now); !back) {
      return store_failure(back.error());
    }
  }
  it->status = "C";
  it->updated = now_text();
  if (auto put = put_order(funds, user, *it); !put) return store_failure(put.error());
  return json_answer(200, json::encode(funds::CancelOrderSuccess{.status = "00", .msg = "Order cancelled"}));
}

// "DD-MM-YYYY", as the order rows write their day.
string row_date(const string& compact) {
  // A text that is not eight characters long is returned unchanged, since it could not be cut into
  // parts. "20240315" becomes "15-03-2024".
  if (compact.size() != 8) return compact;
  return compact.substr(6, 2) + "-" + compact.substr(4, 2) + "-" + compact.substr(0, 4);
}

// The day comes from the stamp of the exchange's own time, so it need not be the fund calendar's
// day if the fund clock has been moved.
string placed_day(const StoredOrder& o) {
  // "YYYY-MM-DD ..." to "YYYYMMDD"
  return o.created.substr(0, 4) + o.created.substr(5, 2) + o.created.substr(8, 2);
}

funds::TransactionOrderItem order_row(const StoredOrder& o, const Catalogue& c) {
  const Fund* f = c.find(o.product);
  funds::TransactionOrderItem row;
  row.docno = o.docno;
  row.trx_date = row_date(placed_day(o));
  row.custd_bank_cd = "BKN";
  // A switch comes out as "R" here. The list by product is the only one that shows a switch in
  // this shape, and it overwrites the code, number, units, NAV and amount with those of the right
  // leg.
  row.trx_code = o.kind == "S" ? "S" : "R";
  row.prd_code = o.product;
  row.prd_name = f ? f->name : o.product;
  row.status = o.status;
  row.trx_status = o.status == "C" ? "3" : o.status == "Y" ? "2" : "1";
  // A redemption counts as good only when its cash has been paid, the other kinds as soon as they
  // are allotted.
  row.goodfund = o.kind == "R" ? (o.paid ? "Y" : "N") : (o.status == "Y" ? "Y" : "N");
  // A subscription shows what was paid in. The other kinds show their worth at the NAV, which
  // stays 0 until they are allotted.
  row.amount_val = std::to_string(o.kind == "S" ? o.amount : o.value);
  row.unit_val = units_text(o.units);
  row.fee_type = "P";
  row.fee_pct = f && o.kind == "S" ? fixed(f->type->buy_fee, 2) : "0.00";
  row.fee_val = std::to_string(o.fee);
  row.nav = fixed(o.nav, 4);
  row.cre_dt = o.created;
  // An order that has not changed since it was placed has equal stamps, and the row then goes out
  // without a time of change.
  if (o.updated != o.created) row.upd_dt = o.updated;
  return row;
}

funds::OrderListSwitchingMutualFund switch_leg(const StoredOrder& o, const Catalogue& c, bool out) {
  // One stored order is shown as two legs. This flag picks the product, number, units and NAV of
  // one side, while the worth is the same for both.
  const string& product = out ? o.product : o.product_in;
  const Fund* f = c.find(product);
  funds::OrderListSwitchingMutualFund leg;
  leg.docno = out ? o.docno : o.docno_in;
  leg.trx_date = row_date(placed_day(o));
  leg.trx_type = out ? "R2" : "S2";
  leg.prd_code = product;
  leg.prd_name = f ? f->name : product;
  leg.approved = o.status == "Y" ? "Y" : "N";
  leg.trx_status = o.status == "C" ? "3" : o.status == "Y" ? "2" : "1";
  leg.status = o.status;
  leg.goodfund = o.status == "Y" ? "Y" : "N";
  leg.amount_val = std::to_string(o.value);
  leg.unit_val = units_text(out ? o.units : o.units_in);
  leg.nav = fixed(out ? o.nav : o.nav_in, 4);
  leg.nav_date = o.nav_date;
  leg.cre_dt = o.created;
  if (o.updated != o.created) leg.upd_dt = o.updated;
  return leg;
}

// Orderlist/{from}/{to}/{cif}/{account}/{limit}/{page}/{status}, the same for OrderlistSwitching, and
// OrderlistByProduct/{from}/{to}/{cif}/{account}/20/{page}/A/{product}.
https::Response order_list(Funds& funds, const DemoUser& user, const https::Request& request) {
  const std::vector<string> s = segments_after(request, TRANSACTION);
  const string& kind = s[0];
  const bool by_product = kind == "OrderlistByProduct";
  // The number of segments is checked here, so the fixed positions read below exist. The ninth is
  // there only for the list by product.
  if (!((kind == "Orderlist" || kind == "OrderlistSwitching") && s.size() == 8) && !(by_product && s.size() == 9)) {
    return not_served(request.method + " " + request.path());
  }
  const auto from = brokerage::parse_date_text(s[1]);
  const auto to = brokerage::parse_date_text(s[2]);
  if (!from || !to) return fund_refused(400, "Invalid date range");
  if (!owns_fund_account(user, s[3], s[4])) return fund_refused(400, "Investor account not found");
  int64_t limit = 0, page = 0;
  // A text that is no number, or one too large, throws in the conversion and is answered like any
  // other bad page.
  try {
    limit = std::stoll(s[5]);
    page = std::stoll(s[6]);
  } catch (...) {
    return fund_refused(400, "Invalid page");
  }
  if (limit <= 0 || limit > 100 || page <= 0) return fund_refused(400, "Invalid page");
  const string& status = s[7];
  const auto now = fund_now(funds);
  std::lock_guard lock(funds.mutex);
  if (auto brought = bring_up_to_date(funds, user, now); !brought) return store_failure(brought.error());
  auto orders = orders_of(funds, user);
  if (!orders) return store_failure(orders.error());
  const auto catalogue = funds.catalogues.today();
  std::vector<const StoredOrder*> chosen;
  const string first = brokerage::date_text(*from), last = brokerage::date_text(*to);
  for (const StoredOrder& o : *orders) {
    const string day = placed_day(o);
    // Both sides are written year first with fixed widths, so comparing the texts compares the
    // dates. The first and the last day are both included.
    if (day < first || day > last) continue;
    if (status != "A" && status != o.status) continue;
    if (by_product) {
      // A switch belongs to the lists of both its funds, so either product may match. The other
      // two lists divide the orders between them: switches in one, the rest in the other.
      if (o.product != s[8] && o.product_in != s[8]) continue;
    } else if ((kind == "OrderlistSwitching") != (o.kind == "W")) {
      continue;
    }
    chosen.push_back(&o);
  }
  // With 20 to a page, page 2 starts at entry 20 and ends before entry 40. A page past the end
  // starts at the size of the list and so comes out empty.
  const auto begin = static_cast<std::size_t>(std::min<int64_t>((page - 1) * limit, static_cast<int64_t>(chosen.size())));
  const auto end = std::min(chosen.size(), begin + static_cast<std::size_t>(limit));
  if (kind == "OrderlistSwitching") {
    std::vector<std::vector<funds::OrderListSwitchingMutualFund>> out;
    for (std::size_t i = begin; i < end; ++i) {
      out.push_back({switch_leg(*chosen[i], *catalogue, true), switch_leg(*chosen[i], *catalogue, false)});
    }
    return json_answer(200, json::encode(out));
  }
  std::vector<funds::TransactionOrderItem> out;
  for (std::size_t i = begin; i < end; ++i) {
    funds::TransactionOrderItem row = order_row(*chosen[i], *catalogue);
    if (by_product && chosen[i]->kind == "W") {
      // Which side of the switch is shown depends on the product asked for: the fund given up
      // shows its own units and NAV, the fund taken in those of the other leg.
      const bool out_leg = chosen[i]->product == s[8];
      row.docno = out_leg ? chosen[i]->docno : chosen[i]->docno_in;
      row.trx_code = out_leg ? "R2" : "S2";
      row.unit_val = units_text(out_leg ? chosen[i]->units : chosen[i]->units_in);
      row.nav = fixed(out_leg ? chosen[i]->nav : chosen[i]->nav_in, 4);
      row.amount_val = std::to_string(chosen[i]->value);
    }
    out.push_back(std::move(row));
  }
  return json_answer(200, json::encode(out));
}

Result<std::vector<std::pair<const Fund*, StoredHolding>>> holdings_of(const Funds& funds, const DemoUser& user,
                                                                       const Catalogue& c) {
  auto rows = funds.store.list(user.username);
  if (!rows) return fail(rows.error());
  std::vector<std::pair<const Fund*, StoredHolding>> out;
  for (const auto& [key, text] : *rows) {
    if (!key.starts_with(HOLDING_PREFIX)) continue;
    auto holding = json::decode<StoredHolding>(text);
    if (!holding) return fail("the stored holding " + key + " does not read: " + holding.error().message);
    const Fund* f = c.find(string_view(key).substr(HOLDING_PREFIX.size()));
    // Holdings sold in full stay in the store for their gains but are not listed, and a holding
    // whose fund is not in the catalogue is skipped. The pointer leads into the catalogue, which
    // the caller must keep.
    if (f && holding->units > 0) out.emplace_back(f, std::move(*holding));
  }
  return out;
}

funds::MutualFundPortfolio portfolio_row(const Fund& f, const StoredHolding& h) {
  const double units = static_cast<double>(h.units) / UNIT_SCALE;
  // With 788 units that cost 985,000 and a NAV of 1,300, the market value is 1,024,400, the
  // average NAV 1,250 and the unrealised gain 39,400, or 4 percent.
  const double market = units * f.last().nav;
  const double cost = static_cast<double>(h.cost);
  funds::MutualFundPortfolio row;
  row._from_cache = false;
  row.prd_code = f.id;
  row.prd_name = f.name;
  row.category = f.type->desc;
  row.unit_val = units_text(h.units);
  row.amt_val = std::to_string(h.cost);
  row.avg_nav = fixed(units > 0 ? cost / units : 0, 4);
  row.last_nav = fixed(f.last().nav, 4);
  row.uglv = fixed(market - cost, 2);
  row.uglp = fixed(cost > 0 ? (market - cost) / cost * 100 : 0, 2);
  row.rglv = std::to_string(h.realised);
  // What the sold units had cost is their worth less the gain on them: 480,000 less 80,000 is
  // 400,000, which makes the gain 20 percent. Without sales this is 0 and the percentage is left
  // at 0.
  const double sold_cost = static_cast<double>(h.sold - h.realised);
  row.Rglp = fixed(sold_cost > 0 ? static_cast<double>(h.realised) / sold_cost * 100 : 0, 2);
  row.market_value = fixed(market, 2);
  row.buy_value = boost::json::value(h.cost);
  row.buy_date = boost::json::value(h.first_bought);
  row.sell_value = std::to_string(h.sold);
  return row;
}

// Portfolio/{account}/{cif}/0, PortfolioPerProduct/{account}/{cif}/{product},
// GetWatchlistPortfolio/{account}/{cif}.
https::Response holdings_route(Funds& funds, const DemoUser& user, const https::Request& request) {
  const std::vector<string> s = segments_after(request, ACCOUNT);
  const string& kind = s[0];
  const bool all = kind == "Portfolio" && s.size() == 4 && s[3] == "0";
  const bool one = kind == "PortfolioPerProduct" && s.size() == 4;
  const bool watched = kind == "GetWatchlistPortfolio" && s.size() == 3;
  if (!all && !one && !watched) return not_served(request.method + " " + request.path());
  // The path has the account first and the customer number second, so the two are handed over in
  // reverse.
  if (!owns_fund_account(user, s[2], s[1])) return fund_refused(400, "Investor account not found");
  const auto now = fund_now(funds);
  std::lock_guard lock(funds.mutex);
  if (auto brought = bring_up_to_date(funds, user, now); !brought) return store_failure(brought.error());
  const auto catalogue = funds.catalogues.today();
  auto holdings = holdings_of(funds, user, *catalogue);
  if (!holdings) return store_failure(holdings.error());
  if (watched) {
    auto items = watchlist_of(funds, user);
    if (!items) return store_failure(items.error());
    std::vector<funds::WatchListItem> out;
    for (const string& item : *items) {
      // The cut is limited to the length of the text, because a start beyond the end would throw.
      // Items that lead to no fund are left out of the answer.
      const Fund* f = catalogue->find(string_view(item).substr(std::min<std::size_t>(3, item.size())));
      if (!f) continue;
      funds::WatchListItem row{._from_cache = false, .prd_code = f->id, .prd_name = f->name};
      row.last_nav = f->last().nav;
      row.product_logo = f->manager->code;
      for (const auto& [held, h] : *holdings) {
        // Both pointers come from the catalogue taken above, so equal pointers mean the same fund.
        // A fund that is watched but not held keeps the record's default figures.
        if (held != f) continue;
        const auto p = portfolio_row(*f, h);
        row.unit_val = static_cast<double>(h.units) / UNIT_SCALE;
        row.amt_val = static_cast<double>(h.cost);
        // The figures are read back from the texts of the portfolio row, so the watchlist shows
        // the same rounded values as the portfolio.
        row.avg_nav = std::stod(p.avg_nav);
        row.uglv = std::stod(p.uglv);
        row.uglp = std::stod(p.uglp);
        row.rglv = static_cast<double>(h.realised);
        row.rglp = std::stod(p.Rglp);
      }
      out.push_back(std::move(row));
    }
    return json_answer(200, json::encode(out));
  }
  std::vector<funds::MutualFundPortfolio> out;
  for (const auto& [f, h] : *holdings) {
    // One product is filtered from the full list, so a fund that is not held gives an empty list
    // and not an error.
    if (one && f->id != s[3]) continue;
    out.push_back(portfolio_row(*f, h));
  }
  return json_answer(200, json::encode(out));
}

struct FundClockBody {
  // A count of fund days and not of calendar days. The default of 0 lies outside the accepted
  // range, so it never moves the clock.
  int64_t fundDays = 0;
};
BOOST_DESCRIBE_STRUCT(FundClockBody, (), (fundDays))

struct FundClockAnswer {
  string date;  // "YYYYMMDD", the fund calendar's
};
BOOST_DESCRIBE_STRUCT(FundClockAnswer, (), (date))

constexpr int64_t FUND_CLOCK_MOST_DAYS = 31;

// The sandbox's own tool, not one of the broker's routes: only ever forward, as the orders' NAV days
// were drawn on the calendar as it stood.
https::Response move_fund_clock(Funds& funds, const https::Request& request) {
  if (!has_app_bearer(funds.state, request)) return unauthorized();
  auto body = json::decode<FundClockBody>(request.body);
  if (!body) return refused(400, "not a fund clock body: " + body.error().message);
  if (body->fundDays < 1 || body->fundDays > FUND_CLOCK_MOST_DAYS) {
    return refused(400, "fundDays: from 1 to " + std::to_string(FUND_CLOCK_MOST_DAYS));
  }
  // The lock makes reading the date and moving it one step, so two requests at once add up instead
  // of both starting from the same day.
  std::lock_guard lock(funds.mutex);
  const sys_days from = fund_now(funds).date;
  sys_days to = from;
  for (int64_t i = 0; i < body->fundDays; ++i) to = next_fund_day(to);
  // The steps are fund days, but what is stored is the calendar days between: one step from a
  // Friday adds 3. The next request then finds a new date and the catalogue is made again.
  funds.days_ahead += (to - from).count();
  return json_answer(200, json::encode(FundClockAnswer{brokerage::date_text(to)}));
}

template <class F>
Handler for_user(const std::shared_ptr<Funds>& funds, F answer) {
  // The shared pointer is copied into the handler, so the funds live as long as any route that
  // uses them. The answering function is called only with a signed-in user and needs no check of
  // its own.
  return [funds, answer](const https::Request& request) {
    const DemoUser* user = signed_in_user(funds->state, request);
    if (!user) return unauthorized();
    return answer(*funds, *user, request);
  };
}

}  // namespace
}  // namespace kovraplus::sandbox::fund_routes

namespace kovraplus::sandbox {

void install_funds_routes(const RouteSetup& setup) {
  using namespace fund_routes;
  // Made once for all routes below, so they share one lock, one fund clock and one catalogue.
  auto funds = std::make_shared<Funds>(setup.state, setup.store);
  add_prefix_route(setup.server, "GET", string(CATALOGUE),
                   [funds](const https::Request& request) { return catalogue_route(*funds, request); });
  add_prefix_route(setup.server, "GET", string(ACCOUNT) + "GetRiskProfile/", for_user(funds, get_risk_profile));
  add_route(setup.server, "PUT", string(ACCOUNT) + "UpdateRiskProfile", for_user(funds, update_risk_profile));
  // Adding and removing share one function and differ in the last argument, so the small wrappers
  // only fix that argument to give for_user the three parameters it passes.
  add_route(setup.server, "POST", string(ACCOUNT) + "AddPortfolioWatchList",
            for_user(funds, [](Funds& f, const DemoUser& u, const https::Request& r) { return change_favorite(f, u, r, true); }));
  add_route(setup.server, "DELETE", string(ACCOUNT) + "DeletePortfolioWatchList",
            for_user(funds, [](Funds& f, const DemoUser& u, const https::Request& r) { return change_favorite(f, u, r, false); }));
  add_route(setup.server, "PUT", string(FUND_WATCHLIST) + "/add",
            for_user(funds, [](Funds& f, const DemoUser& u, const https::Request& r) { return change_watchlist(f, u, r, true); }));
  add_route(setup.server, "DELETE", string(FUND_WATCHLIST) + "/delete",
            for_user(funds, [](Funds& f, const DemoUser& u, const https::Request& r) { return change_watchlist(f, u, r, false); }));
  add_route(setup.server, "GET", string(FUND_WATCHLIST), for_user(funds, [](Funds& f, const DemoUser& u, const https::Request&) {
              // Only reads a single row, so it does not take the lock that the changes need.
              auto items = watchlist_of(f, u);
              if (!items) return store_failure(items.error());
              return watchlist_answer(std::move(*items));
            }));
  add_route(setup.server, "GET", string(MOBILE) + "pilihan/list",
            for_user(funds, [](Funds& f, const DemoUser& u, const https::Request&) { return recommendations(f, u); }));
  // The ideas and the simulation are the same for all users, so they ask for the app's bearer and
  // not for a signed-in user. The recommendations above depend on the user's profile and therefore
  // go through for_user.
  add_route(setup.server, "GET", string(MOBILE) + "idea/list", [funds](const https::Request& request) {
    if (!has_app_bearer(funds->state, request)) return unauthorized();
    return ideas(*funds);
  });
  add_route(setup.server, "POST", string(MOBILE) + "calc/simulation", [funds](const https::Request& request) {
    if (!has_app_bearer(funds->state, request)) return unauthorized();
    return simulation(*funds, request);
  });
  add_route(setup.server, "POST", string(TRANSACTION) + "Subscribe",
            for_user(funds, [](Funds& f, const DemoUser& u, const https::Request& r) { return new_order(f, u, r, OrderKind::subscribe); }));
  add_route(setup.server, "POST", string(TRANSACTION) + "Redemption",
            for_user(funds, [](Funds& f, const DemoUser& u, const https::Request& r) { return new_order(f, u, r, OrderKind::redeem); }));
  add_route(setup.server, "POST", string(TRANSACTION) + "Switching",
            for_user(funds, [](Funds& f, const DemoUser& u, const https::Request& r) { return new_order(f, u, r, OrderKind::switching); }));
  add_route(setup.server, "POST", string(TRANSACTION) + "CancelOrder",
            for_user(funds, [](Funds& f, const DemoUser& u, const https::Request& r) { return cancel_order(f, u, r, false); }));
  add_route(setup.server, "POST", string(TRANSACTION) + "CancelOrderSwitching",
            for_user(funds, [](Funds& f, const DemoUser& u, const https::Request& r) { return cancel_order(f, u, r, true); }));
  // The three lists share one handler, which reads the list's name again from the first segment of
  // the path. A new list needs its name here and a case in order_list.
  for (const char* list : {"Orderlist/", "OrderlistSwitching/", "OrderlistByProduct/"}) {
    add_prefix_route(setup.server, "GET", string(TRANSACTION) + list, for_user(funds, order_list));
  }
  // These are registered one by one under the account path, beside the risk profile's own prefix,
  // and holdings_route tells them apart by the first segment.
  for (const char* holdings : {"Portfolio/", "PortfolioPerProduct/", "GetWatchlistPortfolio/"}) {
    add_prefix_route(setup.server, "GET", string(ACCOUNT) + holdings, for_user(funds, holdings_route));
  }
  add_route(setup.server, "POST", "/sandbox/fund-clock",
            [funds](const https::Request& request) { return move_fund_clock(*funds, request); });
  // The links that detail_of puts into its answer lead here. This route asks for no bearer, so a
  // link can be opened as a plain page.
  add_prefix_route(setup.server, "GET", string(DOCUMENTS),
                   [funds](const https::Request& request) { return document(*funds, request); });
}

}  // namespace kovraplus::sandbox
