// The brokerage as the sandbox runs it: the ledger behind a lock, its accounts opened from the demo
// users, kept in a SQLite file when one is given, fed by the simulated market's trades, and the
// notices each change owes the users' subjects, queued until the market's thread publishes them.
// Threads: every member may be called from any thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "brokerage/ledger.h"
#include "brokerage/store.h"
#include "common/result.h"
#include "market/feed.h"
#include "records.h"

namespace kovraplus::sandbox::brokerage {

// Opening cash by account kind.
inline constexpr std::int64_t STOCK_OPENING_CASH = 100'000'000;
inline constexpr std::int64_t MARGIN_OPENING_CASH = 50'000'000;
inline constexpr std::int64_t FUND_OPENING_CASH = 10'000'000;

// The broker's day as the exchange sees it (UTC+7).
TradingTime trading_time(std::chrono::system_clock::time_point now);

class Desk {
 public:
  // Opens the users' accounts (those of the file kept as stored) and, with a file, loads and keeps it.
  static Result<std::shared_ptr<Desk>> create(const std::vector<DemoUser>& users,
                                              const std::optional<std::filesystem::path>& state_file);

  Result<Change> place(const NewOrder& order, TradingTime now);
  Result<Change> amend(const Amendment& amendment, TradingTime now);
  Result<Change> withdraw(std::string_view order_id, TradingTime now);
  Result<Change> withdraw_cash(std::string_view account, std::int64_t amount, TradingTime now);
  Result<Change> place_market(const MarketOrder& order, std::vector<BookLevel> book, TradingTime now);
  // After a market tick: its trades, each offered to the resting orders of its stock, then the active
  // orders' whole lots stood in the market's books; the messages of the books that changed.
  std::vector<market::Message> market_tick(market::Market& market, const market::Tick& tick, TradingTime now);

  // The notices queued since the last call, for the users' subjects.
  std::vector<market::Message> take_notices();
  // Queues notices of the users' subjects that the routes make (their own orders' updates).
  void announce(std::vector<market::Message> notices);

  // Called at the start of each market_tick, before the tick's trades meet the resting orders and
  // without the desk's lock held, so that it may place orders (conditions the routes watch). The
  // watchers are added before the market runs.
  using TickWatcher = std::function<void(const market::Market& market, TradingTime now)>;
  void watch_ticks(TickWatcher watcher);

  // Called with every recorded change (orders placed, amended, withdrawn, filled), with the desk's
  // lock held: a watcher only hands the change on (the push notices queue it for their thread).
  using ChangeWatcher = std::function<void(const Change& change)>;
  void watch_changes(ChangeWatcher watcher);

  // Runs `read` on the ledger under the lock.
  template <class F>
  auto read(F&& read) const {
    std::lock_guard lock(mutex_);
    return read(ledger_);
  }

 private:
  Desk(Ledger ledger, std::optional<LedgerStore> store) : ledger_(std::move(ledger)), store_(std::move(store)) {}
  // Stores the ledger and queues the change's notices; the caller holds the lock.
  Result<Change> record(Result<Change> change, TradingTime now);

  mutable std::mutex mutex_;
  Ledger ledger_;
  std::optional<LedgerStore> store_;
  std::vector<market::Message> notices_;
  std::mutex watchers_mutex_;
  std::vector<TickWatcher> watchers_;
  std::vector<ChangeWatcher> change_watchers_;  // under mutex_
};

}  // namespace kovraplus::sandbox::brokerage
