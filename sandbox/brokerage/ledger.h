// The sandbox brokerage: the demo users' accounts, cash, positions, orders and trades. Orders rest
// until an opposite order of the brokerage or a trade of the market crosses them, and fill at the
// resting order's price, partly when the other side is smaller. Pure: the trading date and time
// and the market's trades are handed in. Not thread-safe: its owner serialises the calls.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace kovraplus::sandbox::brokerage {

// The kind is the account code's last letter.
enum class AccountKind { Stock, Margin, Fund, Hidden };
// "T" stock, "M" margin, "F" fund, "B" hidden from the page's lists; nothing for another letter.
std::optional<AccountKind> account_kind(std::string_view code);

struct Account {
  std::string code;
  std::string user;  // the login name
  std::int64_t cash = 0;
  friend bool operator==(const Account&, const Account&) = default;
};

struct Position {
  std::string account;
  std::string stock;
  std::int64_t quantity = 0;  // shares
  double average_price = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

enum class OrderStatus { Open, Partial, Matched, Withdrawn };
std::string_view order_status_text(OrderStatus status);  // "O", "P", "M", "W"
std::optional<OrderStatus> parse_order_status(std::string_view text);

// A moment of the broker's day: the trading date and the seconds since its midnight.
struct TradingTime {
  std::chrono::sys_days date{};
  std::int64_t seconds = 0;
  friend bool operator==(const TradingTime&, const TradingTime&) = default;
};

struct Order {
  std::string id;  // "SB-" (a market order: "MA-" fill and kill, "MF-" fill or kill) and the ledger's sequence number
  std::string client_ref;
  std::string account;
  std::string stock;
  char side = 'B';  // 'B' buy, 'S' sell
  std::int64_t price = 0;
  std::int64_t quantity = 0;  // shares
  std::int64_t matched = 0;   // shares filled so far
  std::string time_in_force = "0";
  OrderStatus status = OrderStatus::Open;
  TradingTime entered;
  TradingTime updated;
  std::int64_t remaining() const { return quantity - matched; }
  bool active() const { return status == OrderStatus::Open || status == OrderStatus::Partial; }
  friend bool operator==(const Order&, const Order&) = default;
};

struct Fill {
  std::string trade_no;
  std::string order_id;
  std::string account;
  std::string stock;
  char side = 'B';
  std::int64_t price = 0;
  std::int64_t quantity = 0;  // shares
  TradingTime time;
  std::chrono::sys_days settlement{};  // two trading days after the trade
  friend bool operator==(const Fill&, const Fill&) = default;
};

// "YYYYMMDD", as the lists and the state file write dates; and back, nothing for another text.
std::string date_text(std::chrono::sys_days date);
std::optional<std::chrono::sys_days> parse_date_text(std::string_view text);

// The second weekday after `date`.
std::chrono::sys_days settlement_date(std::chrono::sys_days date);

struct NewOrder {
  std::string account;
  std::string client_ref;
  std::string stock;
  char side = 'B';
  std::int64_t price = 0;
  std::int64_t quantity = 0;  // shares
  std::string time_in_force = "0";
};

struct Amendment {
  std::string order_id;
  std::string client_ref;  // the order's new reference
  std::int64_t price = 0;
  std::int64_t quantity = 0;  // shares, the matched part included
};

// A market order: no price of its own, it takes what stands on the other side at once.
inline constexpr std::string_view MARKET_FILL_AND_KILL_PREFIX = "MA-";
inline constexpr std::string_view MARKET_FILL_OR_KILL_PREFIX = "MF-";
bool is_market_order(const Order& order);

struct MarketOrder {
  std::string account;
  std::string client_ref;
  std::string stock;
  char side = 'B';
  std::int64_t quantity = 0;  // shares
  bool all_or_none = false;   // fill or kill: the whole quantity or nothing
};

// A price level of the market's book outside the brokerage.
struct BookLevel {
  std::int64_t price = 0;
  std::int64_t shares = 0;
};

// What one call changed, for the owner to store and announce.
struct Change {
  std::vector<Order> orders;  // every order whose state changed
  std::vector<Fill> fills;
};

// The margin account may buy for twice its cash.
inline constexpr std::int64_t MARGIN_FACTOR = 2;

class Ledger {
 public:
  Ledger() = default;
  // A ledger as stored: its accounts, positions, orders and trades, and the next sequence number.
  Ledger(std::vector<Account> accounts, std::vector<Position> positions, std::vector<Order> orders,
         std::vector<Fill> fills, std::uint64_t next_number);

  // Adds an account with its opening cash; an account already present is kept as it is.
  void open_account(Account account);

  // Refused: an unknown account, one that is not a stock or margin account, a price or quantity
  // that is not positive, more than the buying power, more shares than the position holds free.
  Result<Change> place(const NewOrder& order, TradingTime now);
  // Refused for an unknown order, one that is no longer active, or a quantity below what matched.
  Result<Change> amend(const Amendment& amendment, TradingTime now);
  // Refused for an unknown order and one that is no longer active (fully matched or withdrawn).
  Result<Change> withdraw(std::string_view order_id, TradingTime now);
  // Cash paid out of the account to the customer's bank: refused for an unknown account, an amount
  // that is not positive, and more than the cash that active buy orders leave free.
  Result<Change> withdraw_cash(std::string_view account, std::int64_t amount);
  // Cash into (positive) or out of (negative) the account for what another desk of the broker
  // settles, a fund order: refused for an unknown account and for taking more than the cash that
  // active buy orders leave free.
  Result<Change> move_cash(std::string_view account, std::int64_t amount);
  // Fills at once against the brokerage's resting opposite orders and the market's `book` of the
  // other side, best price first, each at its own price; what is left is withdrawn. Refused as
  // place() is, and when nothing stands on the other side, when an all-or-none order cannot be
  // filled whole, or when a buy's fills would cost more than the buying power. The order's price is
  // the last (worst) price it filled at.
  Result<Change> place_market(const MarketOrder& order, std::vector<BookLevel> book, TradingTime now);
  // A trade of the market at `price` for `shares`: resting orders that it crosses fill at their own
  // price, best price then oldest first, up to the trade's size.
  Change market_trade(std::string_view stock, std::int64_t price, std::int64_t shares, TradingTime now);

  // Why a new order of the account cannot be taken now, or nothing: the checks place() makes; a
  // market order (no price) skips those of the price and the buying power.
  std::optional<std::string> refusal(std::string_view account, char side, std::string_view stock, std::int64_t quantity,
                                     std::optional<std::int64_t> price) const;

  const Account* account(std::string_view code) const;
  const Order* order(std::string_view id) const;
  // Cash less what active buy orders hold; the margin account counts its cash MARGIN_FACTOR times.
  std::int64_t buying_power(std::string_view account) const;
  // What the account's active buy orders hold of its cash.
  std::int64_t held_by_buys(std::string_view account) const;
  // The account's positions at their average price.
  double stock_value(std::string_view account) const;
  // The share of stocks in a margin account's assets, in percent; 0 for other accounts.
  double margin_ratio(std::string_view account) const;
  // The position's shares less what active sell orders hold.
  std::int64_t free_shares(std::string_view account, std::string_view stock) const;

  const std::vector<Account>& accounts() const { return accounts_; }
  const std::vector<Position>& positions() const { return positions_; }
  const std::vector<Order>& orders() const { return orders_; }  // in order of entry
  const std::vector<Fill>& fills() const { return fills_; }      // in order of trade
  // The average price of the order's fills, 0 before the first.
  double average_price(std::string_view order_id) const;
  std::uint64_t next_number() const { return next_number_; }

 private:
  Account* find_account(std::string_view code);
  // Adds the order, open, with the next number.
  Order& enter(const NewOrder& order, TradingTime now, std::string_view id_prefix = "SB-");
  Order* find_order(std::string_view id);
  // Fills `order` against the other orders of the book that cross it, at their prices.
  void cross(Order& order, TradingTime now, Change& change);
  void fill(Order& order, std::int64_t price, std::int64_t shares, TradingTime now, Change& change);
  std::string next_id(std::string_view prefix);

  std::vector<Account> accounts_;
  std::vector<Position> positions_;
  std::vector<Order> orders_;
  std::vector<Fill> fills_;
  std::uint64_t next_number_ = 1;
};

}  // namespace kovraplus::sandbox::brokerage
