/*
 * Puts one lock around the ledger and turns its changes into saved state and queued notices. Each
 * order operation takes the lock, applies itself to the ledger and passes the result through
 * record, which saves, queues notices and calls the change watchers. A market tick first runs the
 * tick watchers unlocked, then matches its trades against resting orders and stands what remains
 * in the market's books. Notices gather until take_notices empties the queue.
 */
#include "brokerage/desk.h"

#include <algorithm>
#include <cstdio>

#include "market/encode.h"
#include "market/session_clock.h"

namespace kovraplus::sandbox::brokerage {
namespace {

std::int64_t opening_cash(std::string_view code) {
  // A code of no known kind is treated as Hidden and opens with no cash.
  switch (account_kind(code).value_or(AccountKind::Hidden)) {
    case AccountKind::Stock: return STOCK_OPENING_CASH;
    case AccountKind::Margin: return MARGIN_OPENING_CASH;
    case AccountKind::Fund: return FUND_OPENING_CASH;
    case AccountKind::Hidden: return 0;
  }
  return 0;
}

void queue(std::vector<market::Message>& out, std::string subject, const std::string& account, const char* event,
           const std::string& order_id, const std::string& stock, TradingTime now) {
  market::WireAccountNotice notice{account, event, order_id, stock, market::clock_text(now.seconds)};
  out.push_back({std::move(subject), market::account_notice_payload(notice)});
}

}  // namespace

TradingTime trading_time(std::chrono::system_clock::time_point now) {
  // The shift to exchange time comes before the split into day and seconds, so the date is the
  // exchange's: 20:00 UTC becomes 03:00 of the next day, 10800 seconds in.
  const auto local = std::chrono::floor<std::chrono::seconds>(now) + std::chrono::seconds(market::EXCHANGE_UTC_OFFSET);
  const auto day = std::chrono::floor<std::chrono::days>(local);
  return {day, (local - day).count()};
}

Result<std::shared_ptr<Desk>> Desk::create(const std::vector<DemoUser>& users,
                                           const std::optional<std::filesystem::path>& state_file) {
  std::optional<LedgerStore> store;
  Ledger ledger;
  if (state_file) {
    auto opened = LedgerStore::open(*state_file);
    if (!opened) return fail(opened.error());
    auto loaded = opened->load();
    if (!loaded) return fail(state_file->string() + ": " + loaded.error().message);
    // An empty result means the file holds no ledger yet, and the fresh one stays.
    if (*loaded) ledger = std::move(**loaded);
    store.emplace(std::move(*opened));
  }
  for (const DemoUser& user : users) {
    if (!user.profile) continue;
    for (const std::string& code : user.profile->list_acc) ledger.open_account({code, user.username, opening_cash(code)});
  }
  if (store) {
    // Saving at once makes a file that cannot be written fail creation; later save failures are
    // just logged by record.
    if (auto saved = store->save(ledger); !saved) return fail(state_file->string() + ": " + saved.error().message);
  }
  return std::shared_ptr<Desk>(new Desk(std::move(ledger), std::move(store)));
}

Result<Change> Desk::record(Result<Change> change, TradingTime now) {
  // A refused change goes back as it is: nothing is saved, queued or shown to watchers.
  if (!change) return change;
  if (store_) {
    // The sandbox goes on from memory when its file fails; the run's log says so.
    if (auto saved = store_->save(ledger_); !saved) std::fprintf(stderr, "sandbox state: %s\n", saved.error().message.c_str());
  }
  for (const Order& o : change->orders) queue(notices_, market::trade_subject(o.account), o.account, "order", o.id, o.stock, now);
  std::vector<std::string> moved;
  for (const Fill& f : change->fills) {
    queue(notices_, market::trade_subject(f.account), f.account, "trade", f.order_id, f.stock, now);
    // Position notices are sent once per account and stock in a change, trade notices once per
    // fill: three fills of one account in two stocks queue three trade and two position notices.
    const std::string key = f.account + "|" + f.stock;
    if (std::find(moved.begin(), moved.end(), key) != moved.end()) continue;
    moved.push_back(key);
    queue(notices_, market::position_subject(f.account), f.account, "position", f.order_id, f.stock, now);
  }
  // The mutex is not recursive, so a watcher that calls back into the desk would deadlock.
  for (const ChangeWatcher& watcher : change_watchers_) watcher(*change);
  return change;
}

Result<Change> Desk::place(const NewOrder& order, TradingTime now) {
  std::lock_guard lock(mutex_);
  return record(ledger_.place(order, now), now);
}

Result<Change> Desk::amend(const Amendment& amendment, TradingTime now) {
  std::lock_guard lock(mutex_);
  return record(ledger_.amend(amendment, now), now);
}

Result<Change> Desk::withdraw(std::string_view order_id, TradingTime now) {
  std::lock_guard lock(mutex_);
  return record(ledger_.withdraw(order_id, now), now);
}

Result<Change> Desk::withdraw_cash(std::string_view account, std::int64_t amount, TradingTime now) {
  std::lock_guard lock(mutex_);
  return record(ledger_.withdraw_cash(account, amount), now);
}

Result<Change> Desk::place_market(const MarketOrder& order, std::vector<BookLevel> book, TradingTime now) {
  std::lock_guard lock(mutex_);
  return record(ledger_.place_market(order, std::move(book), now), now);
}

void Desk::watch_ticks(TickWatcher watcher) {
  std::lock_guard lock(watchers_mutex_);
  watchers_.push_back(std::move(watcher));
}

void Desk::watch_changes(ChangeWatcher watcher) {
  std::lock_guard lock(mutex_);
  change_watchers_.push_back(std::move(watcher));
}

void Desk::announce(std::vector<market::Message> notices) {
  std::lock_guard lock(mutex_);
  for (market::Message& m : notices) notices_.push_back(std::move(m));
}

std::vector<market::Message> Desk::market_tick(market::Market& market, const market::Tick& tick, TradingTime now) {
  {
    std::vector<TickWatcher> watchers;
    {
      std::lock_guard lock(watchers_mutex_);
      // Running a copy leaves both mutexes free, so a watcher can place orders through the desk's
      // own locking methods.
      watchers = watchers_;
    }
    for (const TickWatcher& watch : watchers) watch(market, now);
  }
  std::lock_guard lock(mutex_);
  Change all;
  for (const market::Trade& t : tick.trades) {
    const market::Stock& stock = market.stocks().at(t.stock);
    // Trades come in lots and the ledger counts shares: 5 lots of 100 are offered as 500.
    Change one = ledger_.market_trade(stock.listing.code, t.price, t.lot * stock.listing.lot_size, now);
    all.orders.insert(all.orders.end(), one.orders.begin(), one.orders.end());
    all.fills.insert(all.fills.end(), one.fills.begin(), one.fills.end());
  }
  // The tick's changes are merged first, so a tick saves the ledger at most once here, and one
  // without fills does not save it.
  if (!all.fills.empty()) (void)record(std::move(all), now);
  std::vector<market::StandingOrder> standing;
  for (const Order& o : ledger_.orders()) {
    const market::Stock* stock = o.active() ? market.find(o.stock) : nullptr;
    // Integer division drops the odd shares: 250 remaining with a lot size of 100 stand as 2 lots.
    if (stock != nullptr) standing.push_back({o.stock, o.side, o.price, o.remaining() / stock->listing.lot_size});
  }
  std::vector<market::Message> out;
  // The indexes returned point into market.stocks(), and just those books are sent out again.
  for (std::size_t i : market.stand_orders(standing, tick.time.seconds)) {
    for (market::Message& m : market::book_messages(market.stocks()[i], tick.time.seconds)) out.push_back(std::move(m));
  }
  return out;
}

std::vector<market::Message> Desk::take_notices() {
  std::lock_guard lock(mutex_);
  // The exchange empties the queue under the lock, so a notice is handed out once.
  return std::exchange(notices_, {});
}

}  // namespace kovraplus::sandbox::brokerage
