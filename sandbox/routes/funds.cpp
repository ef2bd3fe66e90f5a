// Mutual funds of the sandbox: a catalogue of funds from five managers (money market, fixed income,
// balanced, equity), each with a NAV for every fund day from its launch up to the exchange's date
// and an AUM beside it, made up from the fund's code alone (the same every run), so that the lists,
// the detail, the graphs, the recommendations, the ideas and the simulation all agree. Each demo
// user's risk profile, favourites and fund watchlist are kept in the feature's rows of the state
// file.
#include <boost/describe.hpp>
#include <boost/json.hpp>

#include <algorithm>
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
constexpr double RUPIAH_PER_DOLLAR = 16'000;
constexpr double RISK_FREE_RATE = 4.0;  // percent a year, the Sharpe ratio's reference

struct Manager {
  const char* id;
  const char* code;  // the manager's short code
  const char* name;
  const char* brand;  // the first word of its funds' names
};

constexpr Manager MANAGERS[] = {
    {"MI001", "BMA", "PT Bahari Manajemen Aset", "Bahari"},
    {"MI002", "NSI", "PT Nusa Sejahtera Investasi", "Nusa"},
    {"MI003", "CKI", "PT Cakrawala Kapital Indonesia", "Cakrawala"},
    {"MI004", "LMI", "PT Lintas Mandiri Investama", "Lintas"},
    {"MI005", "SGA", "PT Samudra Gemilang Asset Management", "Samudra"},
};

// A fund type: its code and words as the catalogue names them, and how its NAV moves (percent a year).
struct FundType {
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

constexpr FundType TYPES[] = {
    {"3", "Money Market", "MM", "Kas", 4.6, 0.4, 0.02, 10'000, 0, 1},
    {"2", "Fixed Income", "FI", "Obligasi", 6.4, 3.5, 0.25, 100'000, 0.5, 3},
    {"1", "Balanced", "BL", "Berimbang", 8.0, 9.0, 0.6, 100'000, 1.0, 5},
    {"5", "Equity", "EQ", "Saham", 10.5, 17.0, 1.0, 100'000, 1.5, 7},
};

constexpr const char* EPITHETS[] = {"Prima", "Unggulan", "Optima", "Lestari", "Sentosa", "Dinamis"};
constexpr const char* CUSTODIANS[] = {"Bank Kustodian Nusantara", "Bank Sentral Kustodia", "Bank Arta Kustodian"};

// The risk profile grades and what each recommends.
struct Grade {
  const char* code;
  const char* desc;
  int64_t money_market;
  int64_t fixed_income;
  const char* types[2];  // the fund types it recommends, by code
};

constexpr Grade GRADES[] = {
    {"1", "Conservative", 40, 60, {"3", "2"}},
    {"2", "Moderate Conservative", 50, 30, {"2", "1"}},
    {"3", "Moderate Aggressive", 30, 30, {"1", "5"}},
    {"4", "Aggressive", 20, 20, {"5", nullptr}},
};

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
  return static_cast<double>(fund_hash(text) >> 11) / 9007199254740992.0;
}

string two_digits(unsigned n) {
  char text[4];
  std::snprintf(text, sizeof text, "%02u", n % 100);
  return text;
}

// "yyMMdd", as the catalogue writes its dates.
string short_date(sys_days date) {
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
  return std::round(value * scale) / scale;
}

struct Point {
  sys_days date;
  double nav;
  double aum;
};

struct Fund {
  string id;
  string shortname;
  string name;
  const Manager* manager;
  const FundType* type;
  sys_days launch;
  std::vector<Point> history;  // one point a fund day, oldest first; never empty
  int64_t rank_3m = 0, rank_6m = 0, rank_1y = 0, rank_3y = 0, rank_5y = 0;
  int64_t manager_aum = 0;

  const Point& last() const { return history.back(); }
  // The last point on or before the date; the first one when the date is before the launch.
  const Point& on_or_before(sys_days date) const {
    auto it = std::upper_bound(history.begin(), history.end(), date,
                               [](sys_days d, const Point& p) { return d < p.date; });
    return it == history.begin() ? history.front() : *(it - 1);
  }
  // The first point on or after the date; the last one when the date is after it.
  const Point& on_or_after(sys_days date) const {
    auto it = std::lower_bound(history.begin(), history.end(), date,
                               [](const Point& p, sys_days d) { return p.date < d; });
    return it == history.end() ? history.back() : *it;
  }
  // The return in percent since the last NAV on or before the date.
  double performance_since(sys_days date) const { return (last().nav / on_or_before(date).nav - 1) * 100; }
  double perf_1d() const {
    return history.size() < 2 ? 0 : (last().nav / history[history.size() - 2].nav - 1) * 100;
  }
  double perf_months(int months) const { return performance_since(months_before(last().date, months)); }
  // The yearly volatility of the daily returns over the last year, in percent.
  double volatility_1y() const {
    const sys_days from = months_before(last().date, 12);
    std::vector<double> returns;
    for (std::size_t i = 1; i < history.size(); ++i) {
      if (history[i].date > from) returns.push_back(history[i].nav / history[i - 1].nav - 1);
    }
    if (returns.size() < 2) return type->volatility;
    const double mean = std::accumulate(returns.begin(), returns.end(), 0.0) / static_cast<double>(returns.size());
    double sum = 0;
    for (double r : returns) sum += (r - mean) * (r - mean);
    return std::sqrt(sum / static_cast<double>(returns.size() - 1)) * std::sqrt(252.0) * 100;
  }
  double sharpe_1y() const {
    const double vol = volatility_1y();
    return vol <= 0 ? 0 : rounded((perf_months(12) - RISK_FREE_RATE) / vol, 2);
  }
  double age_years(sys_days today) const { return static_cast<double>((today - launch).count()) / 365.25; }
};

// The NAV walks from 1,000 at the launch by a drawn return each fund day; the AUM follows the NAV
// and grows by its own inflows.
std::vector<Point> history_of(const string& id, const FundType& type, sys_days launch, sys_days today) {
  std::vector<Point> out;
  double nav = 1000;
  const double base_aum = 5e10 + unit_draw(id + "#aum") * 2.5e12;
  const double daily_drift = type.drift / 100 / 252;
  const double daily_volatility = type.volatility / 100 / std::sqrt(252.0);
  int64_t n = 0;
  for (sys_days d = launch; d <= today; d += days{1}) {
    if (!fund_day(d)) continue;
    if (n > 0) {
      // Roughly normal: the sum of twelve uniform draws, less six.
      double z = -6;
      const string day = id + "@" + std::to_string(d.time_since_epoch().count());
      for (int i = 0; i < 12; ++i) z += unit_draw(day + "/" + std::to_string(i));
      nav *= 1 + daily_drift + daily_volatility * z;
    }
    nav = rounded(nav, 4);
    const double inflow = 1 + 0.4 * static_cast<double>(n) / 2520.0;
    out.push_back({d, nav, std::round(base_aum * nav / 1000 * inflow)});
    ++n;
  }
  return out;
}

// Rank 1 for the best return of its type over the period.
template <class Get, class Set>
void rank_by(std::vector<Fund>& funds, Get performance, Set set) {
  for (const FundType& type : TYPES) {
    std::vector<Fund*> same;
    for (Fund& f : funds) {
      if (f.type == &type) same.push_back(&f);
    }
    std::ranges::stable_sort(same, [&](const Fund* a, const Fund* b) { return performance(*a) > performance(*b); });
    for (std::size_t i = 0; i < same.size(); ++i) set(*same[i], static_cast<int64_t>(i + 1));
  }
}

struct Catalogue {
  sys_days today;
  std::vector<Fund> funds;

  const Fund* find(string_view id) const {
    for (const Fund& f : funds) {
      if (f.id == id) return &f;
    }
    return nullptr;
  }
};

// One or two funds of every type from every manager: 30 in all.
Catalogue make_catalogue(sys_days today) {
  Catalogue c{today, {}};
  for (std::size_t m = 0; m < std::size(MANAGERS); ++m) {
    for (std::size_t t = 0; t < std::size(TYPES); ++t) {
      const int count = 1 + static_cast<int>((m + t) % 2);
      for (int i = 1; i <= count; ++i) {
        Fund f;
        f.manager = &MANAGERS[m];
        f.type = &TYPES[t];
        f.id = string(f.manager->code) + f.type->tag + std::to_string(i);
        const string epithet = EPITHETS[fund_hash(f.id) % std::size(EPITHETS)];
        f.shortname = string(f.manager->brand) + " " + f.type->word + " " + epithet + (i > 1 ? " II" : "");
        f.name = "Reksa Dana " + f.shortname;
        // Launched between seven and eleven years before the exchange's date.
        f.launch = today - days{2555 + static_cast<int>(fund_hash(f.id + "#launch") % 1460)};
        f.history = history_of(f.id, *f.type, f.launch, today);
        c.funds.push_back(std::move(f));
      }
    }
  }
  rank_by(c.funds, [](const Fund& f) { return f.perf_months(3); }, [](Fund& f, int64_t r) { f.rank_3m = r; });
  rank_by(c.funds, [](const Fund& f) { return f.perf_months(6); }, [](Fund& f, int64_t r) { f.rank_6m = r; });
  rank_by(c.funds, [](const Fund& f) { return f.perf_months(12); }, [](Fund& f, int64_t r) { f.rank_1y = r; });
  rank_by(c.funds, [](const Fund& f) { return f.perf_months(36); }, [](Fund& f, int64_t r) { f.rank_3y = r; });
  rank_by(c.funds, [](const Fund& f) { return f.perf_months(60); }, [](Fund& f, int64_t r) { f.rank_5y = r; });
  std::map<string_view, int64_t> by_manager;
  for (const Fund& f : c.funds) by_manager[f.manager->id] += static_cast<int64_t>(f.last().aum);
  for (Fund& f : c.funds) f.manager_aum = by_manager[f.manager->id];
  return c;
}

// The catalogue of the exchange's date, made once a day.
class Catalogues {
 public:
  std::shared_ptr<const Catalogue> today() {
    const sys_days date = brokerage::trading_time(Clock::now()).date;
    std::lock_guard lock(mutex_);
    if (!current_ || current_->today != date) current_ = std::make_shared<const Catalogue>(make_catalogue(date));
    return current_;
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<const Catalogue> current_;
};

// ---- the catalogue's records ----

boost::json::value buy_fee(const FundType& type) {
  if (type.buy_fee == 0) return boost::json::value("Free");
  return boost::json::value(type.buy_fee);
}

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
  p.perf_1w = rounded(f.performance_since(f.last().date - days{7}), 2);
  p.perf_1m = rounded(f.perf_months(1), 2);
  p.perf_3m = rounded(f.perf_months(3), 2);
  p.perf_6m = rounded(f.perf_months(6), 2);
  const year_month_day ymd{f.last().date};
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
  p.aum_unit = rounded(f.last().aum / f.last().nav, 4);
  p.sharpe_1y = f.sharpe_1y();
  return p;
}

funds::ASMGProductDataNew new_product_of(const Fund& f, const Catalogue& c, bool from_cache) {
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
  const string host = request.header("host").value_or("127.0.0.1");
  return "https://" + host + string(DOCUMENTS) + f.id + "/" + string(document);
}

funds::ASMGProductDetailData detail_of(const Fund& f, const Catalogue& c, const https::Request& request) {
  using boost::json::value;
  const funds::ASMGProductData p = product_of(f, c, false);
  funds::ASMGProductDetailData d;
  d._from_cache = false;
  d.id = value(f.id);
  d.name = value(f.name);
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
  d.mi_desc = value(string(f.manager->name) + " manages " + std::to_string(f.manager_aum / 1'000'000'000) +
                    " billion rupiah in mutual funds.");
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
  d.redempt_fee = f.type->buy_fee == 0 ? value("Free") : value(f.type->buy_fee / 2);
  d.redempt_days = value(f.type->settlement_days);
  d.aum = value(*p.aum);
  d.prospectus_link = value(document_link(request, f, "prospectus"));
  d.fundfact_link = value(document_link(request, f, "fund-fact-sheet"));
  d.product_bank = value(custodian);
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
  const int64_t tilt = static_cast<int64_t>(fund_hash(f.id + "#mix") % 7);
  struct Share {
    const char* name;
    int64_t percent;
  };
  std::vector<Share> shares;
  const string_view type = f.type->code;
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
  for (int i = 0; i < 5; ++i) {
    const std::uint64_t h = fund_hash(f.id + "#holding" + std::to_string(i));
    if ((type == "5" || type == "1") && !listings.empty() && (type == "5" || i < 3)) {
      c.product_porto.push_back({listings[h % listings.size()].name, "Equity"});
    } else if (type == "2" || type == "1") {
      c.product_porto.push_back({"FR" + std::to_string(56 + h % 48) + " Government Bond", "Bond"});
    } else {
      c.product_porto.push_back({string("Time deposit ") + CUSTODIANS[h % std::size(CUSTODIANS)], "Deposit"});
    }
  }
  return c;
}

// The first day of a graph's range; none for a range the service does not know.
std::optional<sys_days> range_start(string_view filter, const Fund& f) {
  const sys_days last = f.last().date;
  if (filter == "weekly") return last - days{7};
  if (filter == "1m") return months_before(last, 1);
  if (filter == "3m") return months_before(last, 3);
  if (filter == "6m") return months_before(last, 6);
  if (filter == "1y") return months_before(last, 12);
  if (filter == "3y") return months_before(last, 36);
  if (filter == "5y") return months_before(last, 60);
  if (filter == "ytd") {
    const year_month_day ymd{last};
    return sys_days{ymd.year() / std::chrono::January / 1};
  }
  if (filter == "All") return f.launch;
  return std::nullopt;
}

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
  g.prev_nav = f.history.size() > 1 ? f.history[f.history.size() - 2].nav : f.last().nav;
  g.change_nav = rounded(g.curr_nav - g.prev_nav, 4);
  g.percent_nav = rounded(g.change_nav / g.prev_nav * 100, 2);
  g.growth_5y = rounded(f.perf_months(60), 2);
  g.yoy_growth = rounded(f.perf_months(12), 2);
  g.sharpe_ratio = f.sharpe_1y();
  g.beta_ratio = rounded(f.type->beta * (0.9 + 0.2 * unit_draw(f.id + "#beta")), 2);
  g.alpha_ratio = rounded(f.perf_months(12) - f.type->drift, 2);
  g.jansen_alpha = rounded(f.perf_months(12) - (RISK_FREE_RATE + g.beta_ratio * (TYPES[3].drift - RISK_FREE_RATE)), 2);
  const double vol = f.volatility_1y();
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
  g.first_aum = series.front().aum;
  g.last_aum = series.back().aum;
  g.change_aum = g.last_aum - g.first_aum;
  g.percent_aum = g.first_aum == 0 ? 0 : rounded(g.change_aum / g.first_aum * 100, 2);
  g.nav_info = std::move(series);
  return g;
}

// ---- what the route file keeps and reads ----

struct Funds {
  SandboxState& state;
  FeatureStore& store;
  Catalogues catalogues;
  std::mutex mutex;  // over every read-modify-write of the store
};

// The bodies the core builds from a row's arguments.
struct RiskProfileBody {
  string risk_profile_type, cif, inv_no;
};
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
  string grade;
  string updated;
};
BOOST_DESCRIBE_STRUCT(StoredProfile, (), (grade, updated))

constexpr string_view PROFILE_KEY = "risk-profile";
constexpr string_view WATCHLIST_KEY = "watchlist";
constexpr string_view FAVORITE_PREFIX = "favorite/";

// The segments after a prefix, each percent-decoded; empty segments kept.
std::vector<string> segments_after(const https::Request& request, string_view prefix) {
  const string path = request.path();
  std::vector<string> out;
  string_view rest = string_view(path).substr(prefix.size());
  while (true) {
    const auto slash = rest.find('/');
    out.push_back(percent_decoded(rest.substr(0, slash)));
    if (slash == string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return out;
}

// The user's fund account with the customer number, or nothing when either is not the user's.
bool owns_fund_account(const DemoUser& user, string_view cif, string_view inv_no) {
  return user.profile && user.profile->user_cif == cif && owns_account(user, inv_no) && inv_no.ends_with("F");
}

const Grade* grade_of(string_view code) {
  for (const Grade& g : GRADES) {
    if (g.code == code) return &g;
  }
  return nullptr;
}

// The stored profile, or the one each user starts with (drawn from the customer number).
Result<StoredProfile> profile_of(const Funds& funds, const DemoUser& user) {
  auto text = funds.store.get(user.username, PROFILE_KEY);
  if (!text) return fail(text.error());
  if (*text) {
    auto stored = json::decode<StoredProfile>(**text);
    if (!stored) return fail("the stored risk profile does not read: " + stored.error().message);
    return std::move(*stored);
  }
  const string cif = user.profile ? user.profile->user_cif : user.username;
  return StoredProfile{.grade = GRADES[fund_hash(cif) % std::size(GRADES)].code, .updated = "2024-01-02 09:00:00"};
}

Result<std::vector<string>> watchlist_of(const Funds& funds, const DemoUser& user) {
  auto text = funds.store.get(user.username, WATCHLIST_KEY);
  if (!text) return fail(text.error());
  if (!*text) return std::vector<string>();
  auto items = json::decode<std::vector<string>>(**text);
  if (!items) return fail("the stored fund watchlist does not read: " + items.error().message);
  return std::move(*items);
}

https::Response watchlist_answer(std::vector<string> items) {
  const auto length = static_cast<int64_t>(items.size());
  api::WatchlistNamesResponse answer;
  answer.status = 200;
  answer.message = "success";
  answer.length = length;
  answer.data = std::move(items);
  return json_answer(200, json::encode(answer));
}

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
  const auto catalogue = funds.catalogues.today();
  const Catalogue& c = *catalogue;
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
  if (!owns_fund_account(user, cif, inv_no)) return refused(400, "Investor account not found");
  auto stored = profile_of(funds, user);
  if (!stored) return store_failure(stored.error());
  const Grade* grade = grade_of(stored->grade);
  if (!grade) return store_failure(Error{"the stored risk profile names no grade"});
  funds::GetRiskProfileResponse answer;
  answer._from_cache = false;
  answer.risk_profile_composition = {grade->money_market, grade->fixed_income};
  answer.risk_profile_type = grade->code;
  answer.risk_profile_type_desc = grade->desc;
  answer.last_update = stored->updated;
  return json_answer(200, json::encode(answer));
}

string now_text() {
  const auto now = brokerage::trading_time(Clock::now());
  char text[64];
  std::snprintf(text, sizeof text, " %02lld:%02lld:%02lld", static_cast<long long>(now.seconds / 3600),
                static_cast<long long>(now.seconds / 60 % 60), static_cast<long long>(now.seconds % 60));
  return iso_date(now.date) + text;
}

https::Response update_risk_profile(Funds& funds, const DemoUser& user, const https::Request& request) {
  auto body = json::decode<RiskProfileBody>(request.body);
  if (!body) return refused(400, "Invalid request body");
  if (!owns_fund_account(user, body->cif, body->inv_no)) return refused(400, "Investor account not found");
  if (!grade_of(body->risk_profile_type)) return refused(400, "Invalid risk profile type");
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
  if (!funds.catalogues.today()->find(body->product_code)) return refused(404, "Product not found");
  const string key = string(FAVORITE_PREFIX) + body->product_code;
  std::lock_guard lock(funds.mutex);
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
  std::lock_guard lock(funds.mutex);
  auto items = watchlist_of(funds, user);
  if (!items) return store_failure(items.error());
  const auto at = std::ranges::find(*items, item);
  if (add) {
    if (!item.starts_with("MF.") || !funds.catalogues.today()->find(string_view(item).substr(3))) {
      return refused(400, "Invalid item code");
    }
    if (at != items->end()) return watchlist_answer(std::move(*items));
    items->push_back(item);
  } else {
    if (at == items->end()) return refused(404, "Item not in watchlist");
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
  const std::size_t per_type = grade->types[1] ? 2 : 4;
  for (const char* type : grade->types) {
    if (!type) continue;
    std::vector<const Fund*> candidates;
    for (const Fund& f : catalogue->funds) {
      if (f.type->code == string_view(type)) candidates.push_back(&f);
    }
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
  const auto length = static_cast<int64_t>(out.size());
  return mobile_answer(std::optional<std::vector<funds::MutualResponseData>>(std::move(out)), length);
}

string thumbnail(const char* colour, const char* letter) {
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
  const auto months = static_cast<int>(body->mulaiInvestasi * 12);
  const sys_days start = months_before(f->last().date, months);
  const auto amount = static_cast<double>(body->nilaiInvestasi);
  double units = 0;
  int64_t total = 0;
  const int payments = body->polaInvestasi == "B" ? months : 1;
  for (int m = 0; m < payments; ++m) {
    const sys_days day = months_before(f->last().date, months - m);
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

template <class F>
Handler for_user(const std::shared_ptr<Funds>& funds, F answer) {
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
  auto funds = std::make_shared<Funds>(setup.state, setup.store);
  add_prefix_route(setup.server, "GET", string(CATALOGUE),
                   [funds](const https::Request& request) { return catalogue_route(*funds, request); });
  add_prefix_route(setup.server, "GET", string(ACCOUNT) + "GetRiskProfile/", for_user(funds, get_risk_profile));
  add_route(setup.server, "PUT", string(ACCOUNT) + "UpdateRiskProfile", for_user(funds, update_risk_profile));
  add_route(setup.server, "POST", string(ACCOUNT) + "AddPortfolioWatchList",
            for_user(funds, [](Funds& f, const DemoUser& u, const https::Request& r) { return change_favorite(f, u, r, true); }));
  add_route(setup.server, "DELETE", string(ACCOUNT) + "DeletePortfolioWatchList",
            for_user(funds, [](Funds& f, const DemoUser& u, const https::Request& r) { return change_favorite(f, u, r, false); }));
  add_route(setup.server, "PUT", string(FUND_WATCHLIST) + "/add",
            for_user(funds, [](Funds& f, const DemoUser& u, const https::Request& r) { return change_watchlist(f, u, r, true); }));
  add_route(setup.server, "DELETE", string(FUND_WATCHLIST) + "/delete",
            for_user(funds, [](Funds& f, const DemoUser& u, const https::Request& r) { return change_watchlist(f, u, r, false); }));
  add_route(setup.server, "GET", string(FUND_WATCHLIST), for_user(funds, [](Funds& f, const DemoUser& u, const https::Request&) {
              auto items = watchlist_of(f, u);
              if (!items) return store_failure(items.error());
              return watchlist_answer(std::move(*items));
            }));
  add_route(setup.server, "GET", string(MOBILE) + "pilihan/list",
            for_user(funds, [](Funds& f, const DemoUser& u, const https::Request&) { return recommendations(f, u); }));
  add_route(setup.server, "GET", string(MOBILE) + "idea/list", [funds](const https::Request& request) {
    if (!has_app_bearer(funds->state, request)) return unauthorized();
    return ideas(*funds);
  });
  add_route(setup.server, "POST", string(MOBILE) + "calc/simulation", [funds](const https::Request& request) {
    if (!has_app_bearer(funds->state, request)) return unauthorized();
    return simulation(*funds, request);
  });
  add_prefix_route(setup.server, "GET", string(DOCUMENTS),
                   [funds](const https::Request& request) { return document(*funds, request); });
}

}  // namespace kovraplus::sandbox
