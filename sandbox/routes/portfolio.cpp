// The portfolio of the signed-in user's accounts, answered from the sandbox brokerage: positions at
// the running market's last prices, the asset allocation and position, the settlement of the fills
// (T+2), the realised gains of the sales (average-cost), the investment journey, the gain and loss
// of a period, the historical return and the stock movement. The cash-flow service's one path also
// takes the online withdrawal, which this file keeps in its own store, and the fund account's
// history (withdrawals and settled trades) is read from there.
#include <boost/describe.hpp>
#include <boost/json.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "api/envelope.h"
#include "brokerage/desk.h"
#include "features/account/records.h"
#include "features/portfolio/records.h"
#include "json/json.h"
#include "market/snapshot.h"
#include "routes/helpers.h"
#include "routes/registry.h"

namespace kovraplus::sandbox {
namespace {

namespace pf = portfolio;
using brokerage::Ledger;
using std::chrono::sys_days;

// The paths that end in a slash are installed as prefixes, except PERSONAL, which gets a fixed
// word appended and becomes exact routes. A prefix handler cuts the constant's length off the
// request path, so the slash must stay for the rest to start with the first segment.
constexpr const char* POSITIONS = "/kp-account-portfolio/v2/accStockPos/";
constexpr const char* ALLOCATION = "/kp-account-portfolio/v3/assetAllocation/";
constexpr const char* ASSET_POSITION = "/kp-account-portfolio/v3/assetPosition";
constexpr const char* CASH_FLOW = "/kp-cash-flow/v1/rpcoms";
constexpr const char* PERFORMANCE = "/kp-stock-performance/v1/";
constexpr const char* PERSONAL = "/kp-personal-data/v1/";
// Prefix of the withdrawal rows in the feature store, kept under the account code. withdraw writes
// it and withdrawals_of filters by it, so a change here hides the rows stored before.
constexpr const char* WITHDRAWAL_KEY = "withdrawal/";

// Answer of the handlers that take an account code from the request, given before any ledger or
// store data of that account is read.
https::Response not_the_users(std::string_view code) {
  return json_answer(400, error_record(400, "Account " + std::string(code) + " is not the user's"));
}

// Splits on every slash and keeps empty pieces: "A1/BBCA" gives two segments, "A1/" gives "A1" and
// an empty one, and an empty text gives one empty segment. The result therefore has at least one
// element, which positions relies on when it reads parts[0].
std::vector<std::string> segments(std::string_view rest) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The comparison includes the end position so that an empty text or a trailing slash still
  // yields its last, empty segment.
  while (start <= rest.size()) {
    std::size_t slash = rest.find('/', start);
    // The last piece runs to the end of the text; start then becomes size + 1 and the loop stops.
    if (slash == std::string_view::npos) slash = rest.size();
    out.emplace_back(rest.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

// "YYYY-MM-DD" or "YYYYMMDD".
std::optional<sys_days> day_of(std::string text) {
  // Both accepted forms become the eight-digit one here; whatever the parser then rejects comes
  // back as an empty optional, which range_of turns into "no range".
  std::erase(text, '-');
  return brokerage::parse_date_text(text);
}

// Cuts the brokerage's YYYYMMDD text at 4 and 6, so 20261216 becomes 2026-12-16. In this form text
// order equals date order, which the sort in rdn_history depends on.
std::string dashed(sys_days day) {
  const std::string t = brokerage::date_text(day);
  return t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2);
}

// "16-Dec-2026", as the service writes its dates for the page.
std::string day_month_year(sys_days day) {
  static constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Only the month needs the calendar type: month 12 reads index 11, "Dec". Day and year are cut
  // from the text, which keeps the day's leading zero.
  const std::chrono::year_month_day ymd{day};
  const std::string t = brokerage::date_text(day);
  return t.substr(6, 2) + "-" + MONTHS[static_cast<unsigned>(ymd.month()) - 1] + "-" + t.substr(0, 4);
}

// The date comes from the brokerage's trading clock, the same source that dates a withdrawal, so
// stored dates and "today" can be compared directly.
sys_days today() {
  return brokerage::trading_time(Clock::now()).date;
}

// The market's last price of a stock, else its previous close, else nothing.
std::optional<double> last_price(const market::MarketView& view, std::string_view stock) {
  // Callers fall back to the position's average price on an empty result, so a stock without a
  // market price is valued at cost and shows neither gain nor loss.
  const market::Stock* s = view.find(stock);
  if (s == nullptr) return std::nullopt;
  // A price of zero means there is none yet, so it must not value a position at nothing.
  if (s->last > 0) return static_cast<double>(s->last);
  if (s->prev > 0) return static_cast<double>(s->prev);
  return std::nullopt;
}

// One sale of the fills, against the average buying price of the shares sold.
struct Sale {
  std::string account;
  std::string stock;
  sys_days date{};
  std::int64_t shares = 0;
  // Average cost just before this sale, fixed at that moment; later buys do not change it.
  double avg_buy = 0;
  double price = 0;
  // Selling 200 shares at 110 that cost 100 on average gives (110 - 100) * 200 = 2000; a loss
  // comes out negative.
  double realised() const { return (price - avg_buy) * static_cast<double>(shares); }
};

// Replays the fills in trade order at average cost.
std::vector<Sale> sales_of(const Ledger& ledger, std::string_view account) {
  // Running state of one stock during the replay. A buy moves the average, a sale lowers only the
  // share count.
  struct Held {
    std::int64_t shares = 0;
    double avg = 0;
  };
  std::map<std::string, Held, std::less<>> held;
  std::vector<Sale> sales;
  // The average depends on every earlier fill, so the whole list is replayed in the order the
  // ledger gives it. Callers that want one day or year filter the resulting sales, never the
  // fills.
  for (const brokerage::Fill& f : ledger.fills()) {
    if (f.account != account) continue;
    Held& h = held[f.stock];
    if (f.side == 'B') {
      // Cost so far plus the new buy, spread over the new count: 100 shares at 1000 and then 300
      // at 1200 give 460000 / 400 = 1150. With no shares left the old average is multiplied by
      // zero, so a new buy starts afresh.
      const double cost = h.avg * static_cast<double>(h.shares) + static_cast<double>(f.price * f.quantity);
      h.shares += f.quantity;
      h.avg = h.shares > 0 ? cost / static_cast<double>(h.shares) : 0;
    } else {
      // A sale of shares the account held before the fills began counts at its own price.
      const double avg = h.shares > 0 ? h.avg : static_cast<double>(f.price);
      // The whole quantity is booked at one average, also when it exceeds the shares the replay
      // knows of. A sale at its own price realises 0.
      sales.push_back({f.account, f.stock, f.time.date, f.quantity, avg, static_cast<double>(f.price)});
      // Clamped at zero because the account may sell shares it held before the first fill: 300
      // known and 500 sold leaves 0, not -200, which would distort the next average.
      h.shares = std::max<std::int64_t>(0, h.shares - f.quantity);
    }
  }
  return sales;
}

// ---- positions ----

std::vector<const brokerage::Position*> positions_of(const Ledger& ledger, std::string_view account) {
  // The pointers refer to the ledger's positions and are not copies, so callers use them within
  // the same read call that lent them the ledger.
  std::vector<const brokerage::Position*> out;
  for (const brokerage::Position& p : ledger.positions()) {
    // A position sold down to zero is left out, so it makes no empty row and adds nothing to the
    // sums.
    if (p.account == account && p.quantity > 0) out.push_back(&p);
  }
  return out;
}

pf::AllAccStockPos position_row(const Ledger& ledger, const market::MarketView& view, const brokerage::Position& p) {
  const auto qty = static_cast<double>(p.quantity);
  // Without a market price the average price stands in, which makes the position's value equal to
  // its cost.
  const double last = last_price(view, p.stock).value_or(p.average_price);
  const market::Stock* s = view.find(p.stock);
  pf::AllAccStockPos r;
  r.accno = boost::json::string(p.account);
  r.stockcode = boost::json::string(p.stock);
  // The reference price is the previous close, while the value below uses the last price, so the
  // two differ as soon as the stock has moved.
  r.reffprice = s != nullptr && s->prev > 0 ? static_cast<double>(s->prev) : p.average_price;
  r.avgprice = p.average_price;
  r.stockval = qty * last;
  r.stockonhand = p.quantity;
  // These fields are JSON values, set to the number 0 together so that the page gets a figure in
  // each of them.
  for (boost::json::value* zero : {&r.stockoutstand, &r.stockoutstandReceive, &r.stockoutstandDeliver, &r.stockoverdue,
                                   &r.tbuydone, &r.tsselldone, &r.tbuyordervalue, &r.tlsellordervalue,
                                   &r.tssellordervalue, &r.tbuyvalue, &r.tlsellvalue, &r.tssellvalue, &r.rhcut}) {
    *zero = 0;
  }
  // What the ledger counts as free of the position, which can be less than the quantity on hand
  // reported above.
  r.rstockAvail = ledger.free_shares(p.account, p.stock);
  return r;
}

// One segment after the prefix lists all positions of the account, two give the figures of a
// single stock. Sign-in is checked first, then the shape of the path, then ownership, and only
// then is the ledger read.
https::Response positions(const SandboxState& state, const https::Request& request) {
  const DemoUser* user = signed_in_user(state, request);
  if (user == nullptr) return unauthorized();
  const auto parts = segments(request.path().substr(std::string_view(POSITIONS).size()));
  if (parts.size() > 2) return not_served("GET " + request.path());
  const std::string& code = parts[0];
  if (!owns_account(*user, code)) return not_the_users(code);
  // One market view is taken before the ledger is read, so that all rows of the answer are priced
  // from the same view.
  const auto view = state.market().view();
  return state.desk().read([&](const Ledger& ledger) {
    if (parts.size() == 1) {
      pf::AllAccStockPosResponse answer{.status = boost::json::string("00"), .accstockpos = {}};
      for (const brokerage::Position* p : positions_of(ledger, code)) {
        answer.accstockpos.push_back(position_row(ledger, *view, *p));
      }
      return json_answer(200, json::encode(answer));
    }
    const std::string& stock = parts[1];
    // A stock the account does not hold is no error: the loop finds nothing and the answer keeps
    // its initial figures with status "00".
    pf::AccStockPosResponse answer{.status = "00", .description = "SUCCESS"};
    for (const brokerage::Position* p : positions_of(ledger, code)) {
      if (p->stock != stock) continue;
      const double last = last_price(*view, stock).value_or(p->average_price);
      answer.avgPrice = p->average_price;
      // Unrealised gain: an average of 1000, a last price of 1050 and 200 shares give 10000.
      answer.gainLoss = (last - p->average_price) * static_cast<double>(p->quantity);
      answer.stockAvailable = static_cast<double>(ledger.free_shares(code, stock));
    }
    return json_answer(200, json::encode(answer));
  });
}

// Works in two passes: the first values each position and sums the total, the second turns each
// value into its share of that total.
https::Response allocation(const SandboxState& state, const https::Request& request) {
  const DemoUser* user = signed_in_user(state, request);
  if (user == nullptr) return unauthorized();
  const std::string code = request.path().substr(std::string_view(ALLOCATION).size());
  if (!owns_account(*user, code)) return not_the_users(code);
  const auto view = state.market().view();
  pf::StockPortfolioAssetAllocationResponse answer{.status = boost::json::string("00"), .assetAllocationList = {}};
  state.desk().read([&](const Ledger& ledger) {
    double total = 0;
    for (const brokerage::Position* p : positions_of(ledger, code)) {
      const double last = last_price(*view, p->stock).value_or(p->average_price);
      const auto qty = static_cast<double>(p->quantity);
      pf::StockPortfolioAssetAllocation row{.instrCode = p->stock,
                                            .avgPrice = p->average_price,
                                            .reffPrice = last,
                                            .gainLoss = (last - p->average_price) * qty,
                                            .instrQty = qty,
                                            .eqMkt = qty * last};
      // A stock the market does not know keeps its row but gets no latestPrice; its value then
      // rests on the average price.
      if (const market::Stock* s = view->find(p->stock)) {
        // The previous close may be 0, hence the guard on the percentage. With a last price of
        // 1050 and a previous close of 1000 the change is 50 and the percentage 5.
        const auto prev = static_cast<double>(s->prev);
        row.latestPrice = pf::LastPriceAssetAllocation{.boardcode = "RG",
                                                       .secCode = p->stock,
                                                       .last = last,
                                                       .change = last - prev,
                                                       .changepct = prev > 0 ? (last - prev) / prev * 100 : 0,
                                                       .prev = prev,
                                                       .lastupdate = dashed(today()),
                                                       .time = std::nullopt};
      }
      // Must come before the push, which moves the row away.
      total += row.eqMkt;
      answer.assetAllocationList.push_back(std::move(row));
    }
    // The shares need the finished total: 300000 of 1200000 gives 25. A total of zero gives 0
    // instead of a division by zero.
    for (auto& row : answer.assetAllocationList) row.pct = total > 0 ? row.eqMkt / total * 100 : 0;
  });
  return json_answer(200, json::encode(answer));
}

// Sums over all accounts of the user's profile into one answer: stock value and return go to the
// fields of the account's kind, cash and limits are added together whatever the kind.
https::Response asset_position(const SandboxState& state, const https::Request& request) {
  const DemoUser* user = signed_in_user(state, request);
  // The account list comes from the profile, so a user without one is answered like a visitor who
  // is not signed in.
  if (user == nullptr || !user->profile) return unauthorized();
  const auto view = state.market().view();
  pf::AssetPositionResponse answer{.user = user->username};
  state.desk().read([&](const Ledger& ledger) {
    for (const std::string& code : user->profile->list_acc) {
      const brokerage::Account* account = ledger.account(code);
      // An account named in the profile but unknown to the ledger adds nothing, and the others are
      // still answered.
      if (account == nullptr) continue;
      double value = 0, cost = 0;
      for (const brokerage::Position* p : positions_of(ledger, code)) {
        value += last_price(*view, p->stock).value_or(p->average_price) * static_cast<double>(p->quantity);
        cost += p->average_price * static_cast<double>(p->quantity);
      }
      // A code whose kind cannot be told counts as a stock account, and so does any kind without a
      // case of its own.
      switch (brokerage::account_kind(code).value_or(brokerage::AccountKind::Stock)) {
        case brokerage::AccountKind::Margin:
          answer.marginStock += value;
          answer.marginReturn += value - cost;
          break;
        case brokerage::AccountKind::Fund:
          // Both fund fields take the same value here, so a change to one sum needs the other kept
          // in step.
          answer.mfStock += value;
          answer.mfStockAll += value;
          answer.mfReturn += value - cost;
          break;
        default:
          answer.regularStock += value;
          answer.regularReturn += value - cost;
      }
      const auto cash = static_cast<double>(account->cash);
      // Cash the ledger holds for open buy orders. With 10000000 in cash and 3000000 held,
      // cashAvailable grows by the full 10000000, buyOpen by 3000000 and cashAvailableBuyOpen by
      // 7000000.
      const auto held = static_cast<double>(ledger.held_by_buys(code));
      answer.cashAvailable += cash;
      answer.buyOpen += held;
      answer.cashAvailableBuyOpen += cash - held;
      answer.tradingLimit += static_cast<double>(ledger.buying_power(code));
    }
  });
  return json_answer(200, json::encode(answer));
}

// ---- the cash-flow service: settlement, the day's realised gains, the online withdrawal ----

struct Withdrawal {
  std::string date;  // YYYYMMDD
  double amount = 0;
};
// Boost.Describe knows just the members named here, so a new member of Withdrawal has to be added
// to this list as well.
BOOST_DESCRIBE_STRUCT(Withdrawal, (), (date, amount))

std::vector<Withdrawal> withdrawals_of(const FeatureStore& store, std::string_view account) {
  std::vector<Withdrawal> out;
  // When the store cannot list the rows, the history counts as empty, and settlement and history
  // are still answered without withdrawals.
  auto rows = store.list(account);
  if (!rows) return out;
  for (const auto& [key, value] : *rows) {
    // The account's rows may hold other things under other keys; these are skipped, and so is a
    // withdrawal row that does not decode.
    if (!key.starts_with(WITHDRAWAL_KEY)) continue;
    if (auto w = json::decode<Withdrawal>(value)) out.push_back(std::move(*w));
  }
  return out;
}

double withdrawn_on(const std::vector<Withdrawal>& withdrawals, sys_days day) {
  double sum = 0;
  for (const Withdrawal& w : withdrawals) {
    // Dates are compared as text, which works because withdraw stores them with the same
    // date_text.
    if (w.date == brokerage::date_text(day)) sum += w.amount;
  }
  return sum;
}

// What settles on each of the next three trading days (T0, T+1, T+2) from the fills.
struct SettlementDay {
  sys_days date{};
  double receive = 0;
  double pay = 0;
};

// Builds the three days first and then adds each fill to the day it settles on. The result has
// exactly three entries, which the labels in settlement are indexed by.
std::vector<SettlementDay> settlement_days(const Ledger& ledger, std::string_view account) {
  std::vector<SettlementDay> days;
  sys_days d = today();
  while (days.size() < 3) {
    const std::chrono::weekday w{d};
    // Weekends are stepped over: on a Friday the days are Friday, Monday and Tuesday, and on a
    // Saturday the first one is the coming Monday.
    if (w != std::chrono::Saturday && w != std::chrono::Sunday) days.push_back({d});
    d += std::chrono::days(1);
  }
  for (const brokerage::Fill& f : ledger.fills()) {
    if (f.account != account) continue;
    for (SettlementDay& day : days) {
      // A fill that settled earlier matches none of the three days and adds nothing.
      if (f.settlement != day.date) continue;
      (f.side == 'B' ? day.pay : day.receive) += static_cast<double>(f.price * f.quantity);
    }
  }
  return days;
}

// A missing key and a value of another type both give an empty text. An amount sent as a JSON
// number thus reads as empty and is refused by withdraw as invalid.
std::string text_of(const boost::json::object& body, std::string_view key) {
  const auto* v = body.if_contains(key);
  return v != nullptr && v->is_string() ? std::string(v->get_string()) : std::string();
}

// Answers three operations from the same settlement days. The first two treat each day on its own,
// while the last carries a running cash balance from day to day.
https::Response settlement(const SandboxState& state, const FeatureStore& store, const std::string& ops,
                           const std::string& userid, const std::string& code) {
  // The store is read before the ledger is borrowed, so the ledger read below works on a finished
  // list.
  const auto withdrawals = withdrawals_of(store, code);
  return state.desk().read([&](const Ledger& ledger) {
    const auto days = settlement_days(ledger, code);
    const brokerage::Account* account = ledger.account(code);
    // An account the ledger does not know is answered with zero cash instead of an error.
    const double cash = account != nullptr ? static_cast<double>(account->cash) : 0;
    static constexpr const char* LABELS[] = {"T0", "T+1", "T+2"};
    if (ops == "settlementdetail") {
      pf::SettlementDetailInfoResponse answer{.status = "00", .remark = "SUCCESS", .userid = userid, .accno = code};
      for (std::size_t i = 0; i < days.size(); ++i) {
        // Each row starts from the same cash: with 1000 in cash, 300 to receive and 100 to pay,
        // arap is 200 and cashont3 is 1200. The next row starts from 1000 again, not from 1200.
        const SettlementDay& d = days[i];
        answer.detail.push_back({.labelperiod = LABELS[i],
                                 .arap = d.receive - d.pay,
                                 .cash = cash,
                                 .remaintradelimit = static_cast<double>(ledger.buying_power(code)),
                                 .cashont3 = cash + d.receive - d.pay,
                                 .receiveable = d.receive,
                                 .payable = d.pay,
                                 .netamount = d.receive - d.pay,
                                 .cashtn = cash});
      }
      return json_answer(200, json::encode(answer));
    }
    if (ops == "settlement") {
      pf::SettlementScheduleInfoResponse answer{.status = "00", .remark = "SUCCESS", .userid = userid, .accno = code};
      for (std::size_t i = 0; i < days.size(); ++i) {
        // This operation gives whole numbers, so the day's net is rounded to the nearest one.
        answer.SettlementScheduleInfo.push_back({.dayinfo = LABELS[i],
                                                 .date = day_month_year(days[i].date),
                                                 .value = std::llround(days[i].receive - days[i].pay)});
      }
      return json_answer(200, json::encode(answer));
    }
    // settlementv2: the day entries of the portfolio's settlement panel.
    boost::json::array entries;
    // The ledger's cash has paid the withdrawals out already: the days start from the cash before them.
    double running = cash;
    // Only withdrawals dated on one of the three days are added back, because only those are
    // subtracted again below. With 700 in cash after 300 were withdrawn today, the start is 1000
    // and today's entry ends at 700 plus the day's net.
    for (const SettlementDay& d : days) running += withdrawn_on(withdrawals, d.date);
    for (const SettlementDay& d : days) {
      const double withdraw = withdrawn_on(withdrawals, d.date);
      const double net = d.receive - d.pay;
      // The balance carries over, so the order of the days matters: each entry shows the cash
      // after its own and all earlier entries.
      running += net - withdraw;
      entries.push_back(boost::json::object{{"date", day_month_year(d.date)},
                                            {"deposit", 0},
                                            {"net", net},
                                            {"outstanding/cash", running},
                                            {"payable", d.pay},
                                            {"receive", d.receive},
                                            {"settlepos", net},
                                            {"withdraw", withdraw},
                                            {"overdue", 0},
                                            {"netcash", running}});
    }
    boost::json::object answer{{"status", "00"}, {"remark", "SUCCESS"}, {"userid", userid}, {"accno", code},
                               {"settlement", std::move(entries)}};
    return json_answer(200, json::write(answer));
  });
}

// Groups today's sales by stock, with prices weighted by shares. The performance routes leave
// today's sales out, so the two together cover each sale once.
https::Response realised_today(const SandboxState& state, const std::string& code) {
  return state.desk().read([&](const Ledger& ledger) {
    struct Stock {
      std::int64_t shares = 0;
      double buy = 0, sell = 0, realised = 0;
    };
    std::map<std::string, Stock> by_stock;
    double total = 0;
    for (const Sale& s : sales_of(ledger, code)) {
      // Filtered after the replay, since the average cost of a sale today rests on the buys of
      // earlier days.
      if (s.date != today()) continue;
      Stock& st = by_stock[s.stock];
      // Sums of money, not of prices: 200 shares at 110 and 100 at 140 give 36000, which over 300
      // shares is an average of 120.
      st.buy += s.avg_buy * static_cast<double>(s.shares);
      st.sell += s.price * static_cast<double>(s.shares);
      st.shares += s.shares;
      st.realised += s.realised();
      total += s.realised();
    }
    boost::json::array rows;
    for (const auto& [stock, st] : by_stock) {
      const auto shares = static_cast<double>(st.shares);
      rows.push_back(boost::json::object{{"stock", stock},
                                         {"avg_buy", st.buy / shares},
                                         {"avg_sell", st.sell / shares},
                                         {"realized", st.realised},
                                         {"sell_volume", st.shares}});
    }
    return json_answer(200, json::write(boost::json::object{{"realize", total}, {"portfolio", std::move(rows)}}));
  });
}

// The amount must be a positive whole number within the cash that active buy orders leave free; the
// ledger pays it out, and the request is kept for the fund account's history.
https::Response withdraw(const SandboxState& state, FeatureStore& store, const boost::json::object& body,
                         const std::string& code) {
  // The amount is expected as text; anything else arrives here as an empty string and fails the
  // parse.
  const std::string text = text_of(body, "amount");
  std::int64_t amount = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), amount);
  // A refusal is answered with HTTP 200 and the error flag set, its reason in the status text.
  auto refused = [](std::string status) {
    return json_answer(200, json::encode(account::PostOnlineWithdrawalResponse{.status = std::move(status), .error = true}));
  };
  // The parse must use up the whole text, so "500000x" and "1.5" are refused. Empty text and a
  // number too large for 64 bits set ec, and a negative number parses but fails the last test.
  if (ec != std::errc() || end != text.data() + text.size() || amount <= 0) return refused("Invalid amount");
  auto rows = store.list(code);
  // Counts all rows of the account, not just withdrawals, to number the new key: with seven rows
  // present the key is withdrawal/000007.
  const std::size_t seq = rows ? rows->size() : 0;
  char key[32];
  // The zero padding makes text order equal number order up to 999999. The buffer holds the 11
  // characters of the prefix, up to 20 digits and the terminator.
  std::snprintf(key, sizeof key, "%s%06zu", WITHDRAWAL_KEY, seq);
  // Taken once, so that the stored row and the ledger's payment carry the same date.
  const auto now = brokerage::trading_time(Clock::now());
  Withdrawal w{.date = brokerage::date_text(now.date), .amount = static_cast<double>(amount)};
  // Kept first, so that cash never leaves without its history row; taken back when the ledger refuses.
  if (auto put = store.put(code, key, json::encode(w)); !put) {
    return json_answer(500, error_record(500, "The sandbox could not keep the withdrawal: " + put.error().message));
  }
  if (auto paid = state.desk().withdraw_cash(code, amount, now); !paid) {
    (void)store.erase(code, key);
    // The ledger's own message becomes the status, for example when the free cash does not cover
    // the amount.
    return refused(paid.error().message);
  }
  return json_answer(200, json::encode(account::PostOnlineWithdrawalResponse{.status = "Withdrawal request received",
                                                                             .error = false}));
}

// One path serves several operations, told apart by the "ops" text of the body.
https::Response cash_flow(const SandboxState& state, FeatureStore& store, const https::Request& request) {
  const DemoUser* user = signed_in_user(state, request);
  if (user == nullptr) return unauthorized();
  auto parsed = json::parse(request.body);
  if (!parsed || !parsed->is_object()) return json_answer(400, error_record(400, "The body is not a JSON object"));
  const boost::json::object& body = parsed->as_object();
  // Missing fields become empty texts and are handled by the checks below. The user is known from
  // the sign-in; userid is just echoed in the settlement answers.
  const std::string ops = text_of(body, "ops"), code = text_of(body, "accno"), userid = text_of(body, "userid");
  // Checked ahead of the choice of operation, so that each branch below can use the code without
  // checking it again.
  if (!owns_account(*user, code)) return not_the_users(code);
  if (ops == "settlementdetail" || ops == "settlement" || ops == "settlementv2") {
    return settlement(state, store, ops, userid, code);
  }
  if (ops == "profit") return realised_today(state, code);
  if (ops == "ocw") return withdraw(state, store, body, code);
  return not_served("POST /kp-cash-flow/v1/rpcoms?x=0 with ops \"" + ops + "\"");
}

// ---- performance ----

struct Range {
  sys_days from{}, to{};
  // Both ends belong to the range. When from lies after to, no day fits, and the lists simply come
  // out empty.
  bool holds(sys_days d) const { return d >= from && d <= to; }
};

// Gives nothing when either date fails to parse; the order of the two dates is not checked.
std::optional<Range> range_of(const std::string& from, const std::string& to) {
  auto f = day_of(from), t = day_of(to);
  if (!f || !t) return std::nullopt;
  return Range{*f, *t};
}

https::Response bad_dates() {
  return json_answer(400, error_record(400, "The dates are not YYYY-MM-DD"));
}

int year_of(sys_days d) {
  return static_cast<int>(std::chrono::year_month_day{d}.year());
}

// Trades, gains and losses are those of the asked year, but the unrealised part is computed from
// the positions held now and is therefore the same for every year.
pf::InvestmentJourney journey(const Ledger& ledger, const market::MarketView& view, const std::string& code, int year) {
  pf::InvestmentJourney j{.clientId = code};
  std::int64_t trades = 0;
  std::vector<sys_days> trading_days;
  for (const brokerage::Fill& f : ledger.fills()) {
    if (f.account != code || year_of(f.time.date) != year) continue;
    j.tradeTotal += static_cast<double>(f.price * f.quantity);
    ++trades;
    // Collects distinct days for the daily average. Trades of 600 and 400 on one day and 500 on
    // another give a total of 1500, an average per trade of 500 and a tradeAdtv of 750.
    if (std::find(trading_days.begin(), trading_days.end(), f.time.date) == trading_days.end()) {
      trading_days.push_back(f.time.date);
    }
  }
  double gain_pct = 0, loss_pct = 0;
  // The replay covers all years, because shares sold in this year may have been bought in an
  // earlier one; the year is filtered afterwards.
  for (const Sale& s : sales_of(ledger, code)) {
    if (year_of(s.date) != year) continue;
    const double pct = s.avg_buy > 0 ? (s.price - s.avg_buy) / s.avg_buy * 100 : 0;
    // A sale that breaks even counts as a gain, which includes sales of shares held before the
    // fills began.
    if (s.realised() >= 0) {
      j.summaryGain.amount += s.realised();
      j.summaryGain.total += 1;
      gain_pct += pct;
    } else {
      // Losses stay negative, so totalRealized below is a plain addition.
      j.summaryLoss.amount += s.realised();
      j.summaryLoss.total += 1;
      loss_pct += pct;
    }
  }
  // The mean of the sales' percentages, not weighted by size: gains of 10 and 20 percent average
  // to 15 however many shares each sale had.
  j.summaryGain.avg = j.summaryGain.total > 0 ? gain_pct / j.summaryGain.total : 0;
  j.summaryLoss.avg = j.summaryLoss.total > 0 ? loss_pct / j.summaryLoss.total : 0;
  j.totalRealized = j.summaryGain.amount + j.summaryLoss.amount;
  double cost = 0;
  for (const brokerage::Position* p : positions_of(ledger, code)) {
    const double last = last_price(view, p->stock).value_or(p->average_price);
    j.totalUnrealized += (last - p->average_price) * static_cast<double>(p->quantity);
    cost += p->average_price * static_cast<double>(p->quantity);
  }
  j.totalReturn = j.totalRealized + j.totalUnrealized;
  j.tradeFrequency = static_cast<double>(trades);
  j.tradeAvg = trades > 0 ? j.tradeTotal / static_cast<double>(trades) : 0;
  j.tradeAdtv = trading_days.empty() ? 0 : j.tradeTotal / static_cast<double>(trading_days.size());
  // Measured against the cost of the positions held now: a return of 60000 on a cost of 600000 is
  // 10. With nothing held the cost is zero and so is the result, even after realised gains.
  j.pct = cost > 0 ? j.totalReturn / cost * 100 : 0;
  return j;
}

// Routes by the number of segments and the first word. Each branch checks ownership of the account
// segment itself, since its place differs between the paths.
https::Response performance(const SandboxState& state, const https::Request& request) {
  const DemoUser* user = signed_in_user(state, request);
  if (user == nullptr) return unauthorized();
  const auto parts = segments(request.path().substr(std::string_view(PERFORMANCE).size()));
  const auto view = state.market().view();
  auto owned = [&](const std::string& code) { return owns_account(*user, code); };
  // Must be tested before the other three-segment path, or "years" would be taken for an account
  // code.
  if (parts.size() == 3 && parts[0] == "investment-journey" && parts[1] == "years") {
    if (!owned(parts[2])) return not_the_users(parts[2]);
    // The current year is listed even without a trade in it. The braces make a list of one
    // element; parentheses would make the year the size of the vector.
    std::vector<std::int64_t> years{year_of(today())};
    state.desk().read([&](const Ledger& ledger) {
      for (const brokerage::Fill& f : ledger.fills()) {
        if (f.account == parts[2] && std::find(years.begin(), years.end(), year_of(f.time.date)) == years.end()) {
          years.push_back(year_of(f.time.date));
        }
      }
    });
    std::sort(years.begin(), years.end(), std::greater<>());
    pf::InvestmentJourneyYearResponse answer;
    answer.status = 200;
    answer.message = "success";
    // Read before the list is moved into the answer.
    answer.length = static_cast<std::int64_t>(years.size());
    answer.data = std::move(years);
    return json_answer(200, json::encode(answer));
  }
  if (parts.size() == 3 && parts[0] == "investment-journey") {
    if (!owned(parts[1])) return not_the_users(parts[1]);
    int year = 0;
    const auto [end, ec] = std::from_chars(parts[2].data(), parts[2].data() + parts[2].size(), year);
    // The whole segment has to be a number, so "2026a" is refused rather than read as 2026.
    if (ec != std::errc() || end != parts[2].data() + parts[2].size()) {
      return json_answer(400, error_record(400, "The year is not a number"));
    }
    pf::InvestmentJourneyResponse answer;
    answer.status = 200;
    answer.message = "success";
    answer.length = 1;
    answer.data = state.desk().read([&](const Ledger& ledger) { return journey(ledger, *view, parts[1], year); });
    return json_answer(200, json::encode(answer));
  }
  // Both paths share account, start and end in segments 1 to 3; the list adds the page and its
  // size in 4 and 5.
  if ((parts.size() == 4 && parts[0] == "summary") || (parts.size() == 6 && parts[0] == "list")) {
    if (!owned(parts[1])) return not_the_users(parts[1]);
    const auto range = range_of(parts[2], parts[3]);
    if (!range) return bad_dates();
    // The sales are copied out, so filtering, reversing and paging happen after the ledger read
    // has ended.
    std::vector<Sale> sales = state.desk().read([&](const Ledger& ledger) { return sales_of(ledger, parts[1]); });
    // The service books a day's sales at its end: today's are the cash-flow service's ("profit").
    const sys_days booked_until = today();
    // Today's sales are dropped even when the range includes today.
    std::erase_if(sales, [&](const Sale& s) { return !range->holds(s.date) || s.date >= booked_until; });
    if (parts[0] == "summary") {
      pf::GainLossSummaryResponse answer;
      answer.status = 200;
      answer.message = "success";
      answer.length = 1;
      pf::GainLossSummary summary{.clientId = parts[1], .totalTrx = static_cast<std::int64_t>(sales.size())};
      for (const Sale& s : sales) summary.performance += s.realised();
      answer.data = summary;
      return json_answer(200, json::encode(answer));
    }
    // Text that is no number leaves the value at 0, so the check below refuses it together with
    // zero and negative values.
    std::int64_t page = 0, size = 0;
    std::from_chars(parts[4].data(), parts[4].data() + parts[4].size(), page);
    std::from_chars(parts[5].data(), parts[5].data() + parts[5].size(), size);
    if (page < 1 || size < 1) return json_answer(400, error_record(400, "The page and size start at 1"));
    pf::GainLossDetailResponse answer;
    answer.status = 200;
    answer.message = "success";
    // The count of all matching sales, not of this page, so that a reader can work out the number
    // of pages.
    answer.length = static_cast<std::int64_t>(sales.size());
    // Newest first, as the service lists them.
    std::reverse(sales.begin(), sales.end());
    // Pages start at 1: page 3 with size 10 begins at index 20 and ends before 30. A page past the
    // end gives an empty list and still status 200.
    const auto first = static_cast<std::size_t>((page - 1) * size);
    for (std::size_t i = first; i < sales.size() && i < first + static_cast<std::size_t>(size); ++i) {
      const Sale& s = sales[i];
      const double value = s.price * static_cast<double>(s.shares);
      answer.data.push_back({.tradeDate = day_month_year(s.date),
                             .clientId = s.account,
                             .stockId = s.stock,
                             .sellLot = s.shares / 100,
                             .avgBuyPrice = s.avg_buy,
                             .avgSellPrice = s.price,
                             .tradeValue = value,
                             .gainLoss = s.realised(),
                             .pctGainLoss = s.avg_buy > 0 ? (s.price - s.avg_buy) / s.avg_buy * 100 : 0});
    }
    return json_answer(200, json::encode(answer));
  }
  return not_served("GET " + request.path());
}

// ---- the personal-data service: historical return, stock movement, the fund account's history ----

struct PersonalQuery {
  std::string accno;
  Range range;
};

// Two decimals as text, so 1234.5 becomes "1234.50"; the rows of the historical return carry their
// amounts this way.
std::string number_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// One row a day of the range up to today: the positions' value at the day's end (today's prices
// for today, cost before), the cash, and the day's withdrawals and realised gains.
https::Response historical_return(const SandboxState& state, const FeatureStore& store, const PersonalQuery& q) {
  const auto view = state.market().view();
  const auto withdrawals = withdrawals_of(store, q.accno);
  return state.desk().read([&](const Ledger& ledger) {
    const brokerage::Account* account = ledger.account(q.accno);
    const double cash = account != nullptr ? static_cast<double>(account->cash) : 0;
    const auto sales = sales_of(ledger, q.accno);
    boost::json::array rows;
    // Days still to come get no row: a range ending next month stops today, and one that starts
    // after today gives no rows.
    const sys_days last = std::min(q.range.to, today());
    std::int64_t no = 0;
    // At most the last 370 days of the range, so a long range still reaches today.
    const sys_days first = std::max(q.range.from, last - std::chrono::days(369));
    for (sys_days d = first; d <= last; d += std::chrono::days(1)) {
      double value = 0;
      for (const brokerage::Position* p : positions_of(ledger, q.accno)) {
        // The positions and the cash are the present ones for every day of the range; just the
        // price differs between today and the days before.
        const double price = d == today() ? last_price(*view, p->stock).value_or(p->average_price) : p->average_price;
        value += price * static_cast<double>(p->quantity);
      }
      double realised = 0;
      for (const Sale& s : sales) {
        if (s.date == d) realised += s.realised();
      }
      const double withdraw = withdrawn_on(withdrawals, d);
      // The row is an array without names, so the order of its values is what a reader relies on.
      // Numbering starts at 1 with the first day shown.
      rows.push_back(boost::json::array{++no, dashed(d), q.accno, number_text(value), number_text(cash), "0",
                                        number_text(withdraw), number_text(realised), "0", "0"});
    }
    return json_answer(200, json::write(boost::json::object{{"status", "00"}, {"data", std::move(rows)}}));
  });
}

// Lists the fills of the range with the stock's balance after each one, counted from zero at the
// account's first fill.
https::Response stock_movement(const SandboxState& state, const PersonalQuery& q) {
  return state.desk().read([&](const Ledger& ledger) {
    boost::json::array rows;
    std::map<std::string, std::int64_t> balance;
    std::int64_t no = 0;
    for (const brokerage::Fill& f : ledger.fills()) {
      if (f.account != q.accno) continue;
      std::int64_t& b = balance[f.stock];
      // Done before the range check, so earlier fills count in the balance: 500 bought before the
      // range and 200 sold within it show a balance of 300.
      b += f.side == 'B' ? f.quantity : -f.quantity;
      if (!q.range.holds(f.time.date)) continue;
      rows.push_back(boost::json::array{++no, dashed(f.time.date), f.stock, q.accno,
                                        std::string(f.side == 'B' ? "Buy " : "Sell ") + f.stock,
                                        f.side == 'B' ? "I" : "O", b, f.quantity, f.price, f.price * f.quantity});
    }
    return json_answer(200, json::write(boost::json::object{{"status", "00"}, {"data", std::move(rows)}}));
  });
}

// Merges two sources, the withdrawals in the store and the settled fills in the ledger, into one
// list by date. Money leaving the account is negative, money coming in positive.
https::Response rdn_history(const SandboxState& state, const FeatureStore& store, const PersonalQuery& q,
                            const std::string& requestid) {
  account::RDNHistoryDataResponse answer{
      .accno = q.accno, .requestdate = dashed(today()), .requestid = requestid, .data = {}};
  for (const Withdrawal& w : withdrawals_of(store, q.accno)) {
    const auto day = brokerage::parse_date_text(w.date);
    // A stored date that does not parse drops its row instead of failing the whole answer.
    if (!day || !q.range.holds(*day)) continue;
    answer.data.push_back({.date = dashed(*day),
                           .subject = "Tarik Dana",
                           .status = "Processed",
                           .desc = "Online withdrawal to the registered bank account",
                           .value = -w.amount});
  }
  state.desk().read([&](const Ledger& ledger) {
    for (const brokerage::Fill& f : ledger.fills()) {
      // The settlement day decides, not the trade day: a fill whose settlement still lies ahead is
      // left out even when the range covers it.
      if (f.account != q.accno || !q.range.holds(f.settlement) || f.settlement > today()) continue;
      const auto value = static_cast<double>(f.price * f.quantity);
      answer.data.push_back({.date = dashed(f.settlement),
                             .subject = "Settlement",
                             .status = "Settled",
                             .desc = "Trade " + f.trade_no + " " + f.stock,
                             .value = f.side == 'B' ? -value : value});
    }
  });
  // Oldest first. The dates are YYYY-MM-DD text and sort correctly as such; the stable sort keeps
  // withdrawals ahead of settlements on the same day, since they were added first.
  std::stable_sort(answer.data.begin(), answer.data.end(),
                   [](const account::RDNHistoryData& a, const account::RDNHistoryData& b) { return a.date < b.date; });
  return json_answer(200, json::encode(answer));
}

// Shared entry of the three personal-data routes: it checks sign-in, body, ownership and dates, so
// the handlers receive a complete query.
https::Response personal_data(const SandboxState& state, const FeatureStore& store, const https::Request& request,
                              std::string_view what) {
  const DemoUser* user = signed_in_user(state, request);
  if (user == nullptr) return unauthorized();
  auto parsed = json::parse(request.body);
  if (!parsed || !parsed->is_object()) return json_answer(400, error_record(400, "The body is not a JSON object"));
  const boost::json::object& body = parsed->as_object();
  PersonalQuery q{.accno = text_of(body, "accno")};
  if (!owns_account(*user, q.accno)) return not_the_users(q.accno);
  const auto range = range_of(text_of(body, "startdate"), text_of(body, "enddate"));
  if (!range) return bad_dates();
  q.range = *range;
  if (what == "historicalreturn") return historical_return(state, store, q);
  if (what == "stockmovement") return stock_movement(state, q);
  // The installer passes just three words, so what remains here is "rekrdn". The request id is
  // returned unchanged in the answer.
  return rdn_history(state, store, q, text_of(body, "requestid"));
}

}  // namespace

// The handlers keep references to the state and the store, so both must outlive the server's use
// of these routes.
void install_portfolio_routes(const RouteSetup& setup) {
  const SandboxState& state = setup.state;
  FeatureStore& store = setup.store;
  add_prefix_route(setup.server, "GET", POSITIONS,
                   [&state](const https::Request& request) { return positions(state, request); });
  add_prefix_route(setup.server, "GET", ALLOCATION,
                   [&state](const https::Request& request) { return allocation(state, request); });
  add_route(setup.server, "GET", ASSET_POSITION,
            [&state](const https::Request& request) { return asset_position(state, request); });
  add_route(setup.server, "POST", CASH_FLOW,
            [&state, &store](const https::Request& request) { return cash_flow(state, store, request); });
  add_prefix_route(setup.server, "GET", PERFORMANCE,
                   [&state](const https::Request& request) { return performance(state, request); });
  // Each handler captures its word as a pointer by value. It points to a string literal, which
  // lives as long as the program, so it stays valid after the loop.
  for (const char* what : {"historicalreturn", "stockmovement", "rekrdn"}) {
    add_route(setup.server, "POST", std::string(PERSONAL) + what, [&state, &store, what](const https::Request& request) {
      return personal_data(state, store, request, what);
    });
  }
}

}  // namespace kovraplus::sandbox
