// The simulated market: the stocks of the sandbox stock list with their prices, books and the day's
// trading, the indices computed from them, and a few global indices, currencies and commodities.
// `step` advances it by one tick at the time and with the random source it is given, so that a seed
// and a pinned clock give the same ticks every run. Not thread-safe: one thread drives a Market.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "market/rules.h"
#include "market/session_clock.h"

namespace kovraplus::sandbox::market {

using Rng = std::mt19937_64;

// One stock of the stock list, with the flags the simulation needs.
struct Listing {
  std::string code;
  std::string board;  // "RG", or "TN" for the cash board
  std::string name;
  std::string sector;
  std::int64_t reference_price = 0;
  std::int64_t lot_size = 100;
  std::int64_t seq_no = 0;
  std::string notation;  // the notation letters, "X" for full call auction
  bool accelerated = false;
  bool suspended = false;
};

// The stock initialisation lines ("|"-separated, as served to the client) and the suspended-stock
// file (lines "<code>-RG"). A line of fewer than 17 fields is skipped, as the client does; a price
// or lot size that is not a positive number fails with the line's code.
Result<std::vector<Listing>> parse_listings(std::string_view stock_init, std::string_view suspended);
// The built-in lists of sandbox/data/.
const std::vector<Listing>& built_in_listings();
std::string_view built_in_suspended_stocks();

struct Level {
  std::int64_t price = 0;
  std::int64_t lot = 0;
  std::int64_t queue = 0;
  friend bool operator==(const Level&, const Level&) = default;
};

inline constexpr std::size_t BOOK_DEPTH = 20;  // levels per side; the top book shows the first 10
inline constexpr std::size_t TOP_BOOK_DEPTH = 10;

struct Stock {
  Listing listing;
  std::int64_t prev = 0;  // the previous close
  std::int64_t last = 0;
  std::int64_t open = 0;  // 0 until the day's first trade
  std::int64_t high = 0;
  std::int64_t low = 0;
  std::int64_t volume_lots = 0;
  std::int64_t value = 0;
  std::int64_t freq = 0;
  std::int64_t last_lot = 0;
  std::int64_t shares = 0;  // listed shares, the index weight
  PriceLimits limits;
  std::vector<Level> bids;    // best first
  std::vector<Level> offers;  // best first
  std::int64_t iep = 0;       // indicative price and volume (lots) of a call auction, else 0
  std::int64_t iev = 0;
  std::vector<Level> bid_ind;
  std::vector<Level> offer_ind;
  // The users' orders standing in the book by price, each level's lots and order count; they are
  // also counted in `bids` and `offers`.
  std::vector<Level> own_bids;
  std::vector<Level> own_offers;
  std::int64_t last_update = 0;  // seconds of day of the last change
  bool call_auction() const { return listing.notation.find('X') != std::string::npos; }
  std::int64_t change() const { return last - prev; }
  double change_pct() const { return prev != 0 ? static_cast<double>(last - prev) * 100.0 / static_cast<double>(prev) : 0.0; }
};

// A broker of the exchange's master list; every trade's buyer and seller is one of them.
struct BrokerListing {
  std::string_view code;
  std::string_view name;
  std::string_view type;  // "LOCAL" or "FOREIGN"
};
const std::vector<BrokerListing>& broker_listings();

struct Trade {
  std::int64_t time = 0;  // seconds of day
  std::size_t stock = 0;  // index into stocks()
  std::int64_t price = 0;
  std::int64_t lot = 0;
  std::string buyer;
  std::string seller;
  std::string buyer_type;  // "I" domestic, "A" foreign
  std::string seller_type;
  std::string trade_no;
  std::string action;  // "BUY" or "SELL"
};

struct Index {
  std::string name;  // as published: lower case in the subject, as is in the message
  std::vector<std::size_t> members;
  double prev = 0;
  double open = 0;
  double last = 0;
  double high = 0;
  double low = 0;
  double base_cap = 0;  // the members' capitalisation at the previous close
};

// The composite's market-wide totals.
struct MarketTotals {
  std::int64_t base_value = 0;
  std::int64_t market_value = 0;
  std::int64_t volume = 0;  // shares
  std::int64_t freq = 0;
  std::int64_t trade_value = 0;
  std::int64_t advancing = 0;
  std::int64_t declining = 0;
  std::int64_t unchanged = 0;
  std::int64_t untraded = 0;
};

// A user's order standing in a stock's book.
struct StandingOrder {
  std::string stock;
  char side = 'B';  // 'B' bid, 'S' offer
  std::int64_t price = 0;
  std::int64_t lots = 0;
};

enum class QuoteKind { GlobalIndex, Currency, Commodity };

struct Quote {
  QuoteKind kind = QuoteKind::GlobalIndex;
  std::string code;
  std::string name;
  double prev = 0;
  double open = 0;
  double last = 0;
  double high = 0;
  double low = 0;
};

// What one step did.
struct Tick {
  std::uint64_t number = 0;  // 1 for the first step
  MarketTime time;
  Session session = Session::Closed;
  bool session_changed = false;  // also true on the first step
  bool half_day_recap = false;   // session 1 has just ended
  std::vector<std::size_t> changed;  // stocks whose book or price changed
  std::vector<Trade> trades;
  bool indices_changed = false;
};

class Market {
 public:
  explicit Market(std::vector<Listing> listings);

  Tick step(MarketTime now, Rng& rng);
  // Puts `orders` in the books in place of the users' orders put there before, each adding its lots
  // and one to the count of its price's level; the stocks whose book changed, in list order.
  std::vector<std::size_t> stand_orders(const std::vector<StandingOrder>& orders, std::int64_t now);

  const std::vector<Stock>& stocks() const { return stocks_; }
  const Index& composite() const { return composite_; }
  const MarketTotals& totals() const { return totals_; }
  // The other indices: LQ45, KOMPAS100, IDX30 and one per sector.
  const std::vector<Index>& indices() const { return indices_; }
  const std::vector<Quote>& quotes() const { return quotes_; }
  Session session() const { return session_; }
  // The stock of that code, or nullptr.
  const Stock* find(std::string_view code) const;

 private:
  void start_day();
  void trade(std::size_t i, std::int64_t now, Rng& rng, Tick& tick);
  void auction(std::size_t i, Rng& rng);
  void rebuild_book(Stock& stock, bool buyer_initiated, Rng& rng);
  void update_indices();
  void walk_quotes(Rng& rng);

  std::vector<Stock> stocks_;
  Index composite_;
  std::vector<Index> indices_;
  MarketTotals totals_;
  std::vector<Quote> quotes_;
  Session session_ = Session::Closed;
  std::int64_t day_ = 0;
  std::uint64_t steps_ = 0;
  std::uint64_t trade_counter_ = 0;
};

}  // namespace kovraplus::sandbox::market
