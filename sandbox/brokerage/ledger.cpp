/*
 * Keeps accounts, share positions, orders and fills in memory and moves cash and shares between
 * them as orders trade. A new or amended limit order is checked and then crossed with the other
 * orders held here. A market order is first planned in full against those orders and the levels of
 * a given book, and trades reported from outside fill whatever orders they cross. All these paths
 * book through fill() and hand back a Change with the fills and the final state of the orders
 * touched. What working orders tie up is worked out afresh from the order list at each check, so
 * ending an order is enough to free it. No method here takes a lock.
 */
#include "brokerage/ledger.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace kovraplus::sandbox::brokerage {

// Only the last letter decides, so any code ending in M is a margin account, whatever stands
// before it. The empty code is turned away first because back() needs at least one character.
std::optional<AccountKind> account_kind(std::string_view code) {
  if (code.empty()) return std::nullopt;
  switch (code.back()) {
    case 'T': return AccountKind::Stock;
    case 'M': return AccountKind::Margin;
    case 'F': return AccountKind::Fund;
    case 'B': return AccountKind::Hidden;
    default: return std::nullopt;
  }
}

std::string_view order_status_text(OrderStatus status) {
  switch (status) {
    case OrderStatus::Open: return "O";
    case OrderStatus::Partial: return "P";
    case OrderStatus::Matched: return "M";
    case OrderStatus::Withdrawn: return "W";
  }
  // Reached only by a value outside the four cases. With no default in the switch, a compiler can
  // warn when a status is added without a text.
  return "O";
}

// Searches through order_status_text, so the two directions cannot disagree. A new status must
// also join this list, or its text will not parse.
std::optional<OrderStatus> parse_order_status(std::string_view text) {
  for (OrderStatus s : {OrderStatus::Open, OrderStatus::Partial, OrderStatus::Matched, OrderStatus::Withdrawn}) {
    if (order_status_text(s) == text) return s;
  }
  return std::nullopt;
}

// Zero-padded year, month and day: 7 March 2025 becomes "20250307", so texts of four-digit years
// sort by date.
std::string date_text(std::chrono::sys_days date) {
  const std::chrono::year_month_day ymd{date};
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return text;
}

std::optional<std::chrono::sys_days> parse_date_text(std::string_view text) {
  // number() below reads fixed positions and subtracts '0' unchecked, so the length and the digits
  // must be settled here.
  if (text.size() != 8 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  auto number = [&](std::size_t at, std::size_t n) {
    unsigned v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + static_cast<unsigned>(text[i] - '0');
    return v;
  };
  const std::chrono::year_month_day ymd{std::chrono::year{static_cast<int>(number(0, 4))},
                                        std::chrono::month{number(4, 2)}, std::chrono::day{number(6, 2)}};
  // Eight digits may still name no real day: "20230230" stops here, where the conversion below
  // would turn it into 2 March.
  if (!ymd.ok()) return std::nullopt;
  return std::chrono::sys_days{ymd};
}

// Counts two weekdays after the trade date. From a Thursday, Friday is the first, the weekend is
// passed over, and Monday is the answer; a Friday gives Tuesday. Only weekends are skipped.
std::chrono::sys_days settlement_date(std::chrono::sys_days date) {
  int left = 2;
  while (left > 0) {
    date += std::chrono::days(1);
    const std::chrono::weekday day{date};
    if (day != std::chrono::Saturday && day != std::chrono::Sunday) --left;
  }
  return date;
}

// The counter starts at 1 or higher. With restored orders and fills it must lie above every number
// already used, because next_id() takes it as it stands and does not look for clashes.
Ledger::Ledger(std::vector<Account> accounts, std::vector<Position> positions, std::vector<Order> orders,
               std::vector<Fill> fills, std::uint64_t next_number)
    : accounts_(std::move(accounts)),
      positions_(std::move(positions)),
      orders_(std::move(orders)),
      fills_(std::move(fills)),
      next_number_(std::max<std::uint64_t>(next_number, 1)) {}

// A code already present keeps its account and cash; the new one is dropped without notice.
void Ledger::open_account(Account account) {
  if (find_account(account.code) == nullptr) accounts_.push_back(std::move(account));
}

Account* Ledger::find_account(std::string_view code) {
  auto it = std::find_if(accounts_.begin(), accounts_.end(), [&](const Account& a) { return a.code == code; });
  return it == accounts_.end() ? nullptr : &*it;
}

// The lookup changes nothing itself; the cast only lets both versions share it, and the result is
// const again.
const Account* Ledger::account(std::string_view code) const {
  return const_cast<Ledger*>(this)->find_account(code);
}

// The pointer leads into orders_ and lasts only until the next order is added, so code that calls
// enter() keeps ids and looks orders up again.
Order* Ledger::find_order(std::string_view id) {
  auto it = std::find_if(orders_.begin(), orders_.end(), [&](const Order& o) { return o.id == id; });
  return it == orders_.end() ? nullptr : &*it;
}

const Order* Ledger::order(std::string_view id) const {
  return const_cast<Ledger*>(this)->find_order(id);
}

// An account with 1,000,000 in cash and an open buy of 300 at 1,000 has 700,000 left, or more on
// margin, where the cash is first multiplied by MARGIN_FACTOR. An unknown account has 0.
std::int64_t Ledger::buying_power(std::string_view code) const {
  const Account* a = account(code);
  if (a == nullptr) return 0;
  return a->cash * (account_kind(code) == AccountKind::Margin ? MARGIN_FACTOR : 1) - held_by_buys(code);
}

// Only the unfilled part counts, at the order's own price; fill() has already taken the matched
// part out of the cash, so nothing is charged twice.
std::int64_t Ledger::held_by_buys(std::string_view code) const {
  std::int64_t held = 0;
  for (const Order& o : orders_) {
    if (o.account == code && o.side == 'B' && o.active()) held += o.remaining() * o.price;
  }
  return held;
}

// Holdings count at their average purchase price, not at a market price.
double Ledger::stock_value(std::string_view code) const {
  double value = 0;
  for (const Position& p : positions_) {
    if (p.account == code) value += p.average_price * static_cast<double>(p.quantity);
  }
  return value;
}

// The stocks' percentage of cash and stocks together: 40 in cash and 60 in stocks gives 60.
// Negative cash lifts it above 100: -50 and 150 give 150. Accounts of other kinds, and assets of
// zero or less, give 0.
double Ledger::margin_ratio(std::string_view code) const {
  const Account* a = account(code);
  if (a == nullptr || account_kind(code) != AccountKind::Margin) return 0;
  const double stocks = stock_value(code);
  const double assets = static_cast<double>(a->cash) + stocks;
  return assets > 0 ? stocks / assets * 100 : 0;
}

std::int64_t Ledger::free_shares(std::string_view code, std::string_view stock) const {
  std::int64_t shares = 0;
  for (const Position& p : positions_) {
    // Assigned, not added up: this relies on one row for each account and stock, which fill()
    // keeps by reusing the row it finds.
    if (p.account == code && p.stock == stock) shares = p.quantity;
  }
  for (const Order& o : orders_) {
    // Matched shares have already left the position. Of 500 shares with a sell of 200 that has
    // matched 50, the position is 450, the order still needs 150, and 300 are free.
    if (o.account == code && o.stock == stock && o.side == 'S' && o.active()) shares -= o.remaining();
  }
  return shares;
}

// Orders and trades draw on one counter, so a number is not used twice even under different
// prefixes. Number 42 with "ST" gives "ST0000000042".
std::string Ledger::next_id(std::string_view prefix) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%010llu", static_cast<unsigned long long>(next_number_++));
  return std::string(prefix) + digits;
}

namespace {

// price × shares when it is at most `limit`; nothing when it is more, or more than a number holds
// (outside input may ask for any value).
std::optional<std::int64_t> value_within(std::int64_t price, std::int64_t shares, std::int64_t limit) {
  // The builtin reports overflow, so a huge price cannot wrap round to a small value and pass the
  // limit.
  std::int64_t value = 0;
  if (__builtin_mul_overflow(price, shares, &value) || value > limit) return std::nullopt;
  return value;
}

// The final state of each order that `change` touched, once each, in the order first touched.
void collect(Change& change, const std::vector<std::string>& touched, const std::vector<Order>& orders) {
  for (const std::string& id : touched) {
    if (std::any_of(change.orders.begin(), change.orders.end(), [&](const Order& o) { return o.id == id; })) continue;
    auto it = std::find_if(orders.begin(), orders.end(), [&](const Order& o) { return o.id == id; });
    if (it != orders.end()) change.orders.push_back(*it);
  }
}

// The order the request was about comes first, so it leads the Change even when nothing was
// filled.
std::vector<std::string> ids_of(const Change& change, std::string_view first) {
  std::vector<std::string> ids{std::string(first)};
  for (const Fill& f : change.fills) ids.push_back(f.order_id);
  return ids;
}

}  // namespace

// Gives the first reason against the order, or nothing when it may go ahead. A missing price means
// a market order: its cost is not known yet, so place_market() checks buying power itself once it
// has a plan.
std::optional<std::string> Ledger::refusal(std::string_view code, char side, std::string_view stock, std::int64_t quantity,
                                           std::optional<std::int64_t> price) const {
  if (account(code) == nullptr) return "Unknown account " + std::string(code);
  const auto kind = account_kind(code);
  if (kind != AccountKind::Stock && kind != AccountKind::Margin) {
    return "Account " + std::string(code) + " does not trade stocks";
  }
  if (side != 'B' && side != 'S') return "Side must be B or S";
  if (price && *price <= 0) return "Price must be positive";
  if (quantity <= 0) return "Quantity must be positive";
  if (stock.empty()) return "Stock code is missing";
  // Price and quantity are known to be positive by now. A value equal to the buying power still
  // passes.
  if (price && side == 'B' && value_within(*price, quantity, buying_power(code)) == std::nullopt) {
    return "Insufficient buying power";
  }
  if (side == 'S' && quantity > free_shares(code, stock)) return "Insufficient shares";
  return std::nullopt;
}

// The prefix given by place_market() is what marks a market order; if the prefixes change, orders
// already held under the old ones read as limit orders.
bool is_market_order(const Order& order) {
  return order.id.starts_with(MARKET_FILL_AND_KILL_PREFIX) || order.id.starts_with(MARKET_FILL_OR_KILL_PREFIX);
}

// Checks nothing, so callers must do so first. The reference returned holds until the next order
// is added.
Order& Ledger::enter(const NewOrder& request, TradingTime now, std::string_view id_prefix) {
  Order order;
  order.id = next_id(id_prefix);
  order.client_ref = request.client_ref;
  order.account = request.account;
  order.stock = request.stock;
  order.side = request.side;
  order.price = request.price;
  order.quantity = request.quantity;
  order.time_in_force = request.time_in_force;
  order.entered = now;
  order.updated = now;
  orders_.push_back(std::move(order));
  return orders_.back();
}

Result<Change> Ledger::place(const NewOrder& request, TradingTime now) {
  if (auto refused = refusal(request.account, request.side, request.stock, request.quantity, request.price)) {
    return fail(*refused);
  }
  // Entered only after the checks: once in the list, the order would count against its own buying
  // power or free shares.
  Order& order = enter(request, now);
  const std::string id = order.id;
  Change change;
  cross(order, now, change);
  collect(change, ids_of(change, id), orders_);
  return change;
}

Result<Change> Ledger::amend(const Amendment& amendment, TradingTime now) {
  Order* o = find_order(amendment.order_id);
  if (o == nullptr) return fail("Unknown order " + amendment.order_id);
  if (!o->active()) return fail("Order " + amendment.order_id + " is no longer open");
  if (amendment.price <= 0) return fail("Price must be positive");
  // The quantity is that of the whole order, matched part included. With 400 of 1,000 matched, 400
  // is refused and 401 leaves one share working.
  if (amendment.quantity <= o->matched) return fail("Quantity must be more than the matched part");
  if (o->side == 'B') {
    // buying_power() has already taken off what this order holds, so that is added back before the
    // new terms are measured. With 1,000,000 in cash and this buy holding 500,000, the new terms
    // may use the full 1,000,000.
    const std::int64_t held = o->remaining() * o->price;
    if (!value_within(amendment.price, amendment.quantity - o->matched, buying_power(o->account) + held)) {
      return fail("Insufficient buying power");
    }
  } else if (amendment.quantity - o->quantity > free_shares(o->account, o->stock)) {
    // Only the increase needs free shares, as the present remainder is already taken off. With 300
    // free, a sell of 500 may grow to 800 but not to 801.
    return fail("Insufficient shares");
  }
  o->price = amendment.price;
  o->quantity = amendment.quantity;
  if (!amendment.client_ref.empty()) o->client_ref = amendment.client_ref;
  o->updated = now;
  const std::string id = o->id;
  Change change;
  // The new price may meet orders the old one did not. The amended order keeps its place in the
  // list, and so its turn among equal prices.
  cross(*o, now, change);
  collect(change, ids_of(change, id), orders_);
  return change;
}

// Ends only the unfilled part; earlier fills stand. The new status alone frees the cash or shares
// held.
Result<Change> Ledger::withdraw(std::string_view order_id, TradingTime now) {
  Order* o = find_order(order_id);
  if (o == nullptr) return fail("Unknown order " + std::string(order_id));
  if (o->status == OrderStatus::Matched) return fail("Order " + std::string(order_id) + " is already matched");
  if (o->status == OrderStatus::Withdrawn) return fail("Order " + std::string(order_id) + " is already withdrawn");
  o->status = OrderStatus::Withdrawn;
  o->updated = now;
  Change change;
  change.orders.push_back(*o);
  return change;
}

Result<Change> Ledger::withdraw_cash(std::string_view code, std::int64_t amount) {
  Account* a = find_account(code);
  if (a == nullptr) return fail("Unknown account " + std::string(code));
  if (amount <= 0) return fail("The amount must be positive");
  // Measured in plain cash without the margin factor, so borrowed power cannot be paid out.
  if (amount > a->cash - held_by_buys(code)) return fail("Insufficient cash available for withdrawal");
  a->cash -= amount;
  return Change{};
}

// The sign gives the direction: a negative amount takes cash out and must be covered by cash that
// no open buy holds, while a positive one is added without that check.
Result<Change> Ledger::move_cash(std::string_view code, std::int64_t amount) {
  Account* a = find_account(code);
  if (a == nullptr) return fail("Unknown account " + std::string(code));
  if (amount < 0 && -amount > a->cash - held_by_buys(code)) return fail("Insufficient cash");
  a->cash += amount;
  return Change{};
}

// Works in two stages: a plan built without touching the ledger, then the booking. Every refusal
// falls in the first stage, so a refused order leaves no trace and uses no number.
Result<Change> Ledger::place_market(const MarketOrder& request, std::vector<BookLevel> book, TradingTime now) {
  if (auto refused = refusal(request.account, request.side, request.stock, request.quantity, std::nullopt)) {
    return fail(*refused);
  }
  const bool buy = request.side == 'B';
  // The lower price is better for a buyer, the higher for a seller. Equal prices give false, as
  // the sorts require.
  auto better = [buy](std::int64_t a, std::int64_t b) { return buy ? a < b : a > b; };
  std::stable_sort(book.begin(), book.end(), [&](const BookLevel& a, const BookLevel& b) { return better(a.price, b.price); });
  std::vector<std::pair<std::string, std::int64_t>> resting;  // the brokerage's other side: id, price
  for (const Order& o : orders_) {
    if (o.active() && o.stock == request.stock && o.side != request.side) resting.emplace_back(o.id, o.price);
  }
  // Entry order among equal prices, as cross() takes them.
  std::stable_sort(resting.begin(), resting.end(), [&](const auto& a, const auto& b) { return better(a.second, b.second); });

  // The plan: at each step the better of the next resting order and the next level of the book.
  struct Step {
    std::string order_id;  // empty: a level of the book
    std::int64_t price = 0;
    std::int64_t shares = 0;
  };
  std::vector<Step> plan;
  std::int64_t left = request.quantity;
  std::int64_t cost = 0;
  std::size_t r = 0, b = 0;
  while (left > 0 && (r < resting.size() || b < book.size())) {
    // The resting order wins a tie. For a buy with a resting sell at 1,000 and book levels at 995
    // and 1,000, the plan takes 995, then the resting order, then the level at 1,000.
    const bool take_resting = b == book.size() || (r < resting.size() && !better(book[b].price, resting[r].second));
    Step step;
    if (take_resting) {
      step.order_id = resting[r].first;
      step.price = resting[r].second;
      step.shares = std::min(left, order(resting[r].first)->remaining());
      ++r;
    } else {
      step.price = book[b].price;
      step.shares = std::min(left, book[b].shares);
      ++b;
    }
    // An empty or unpriced step is left out; its index has already moved on, so the loop still
    // ends.
    if (step.shares <= 0 || step.price <= 0) continue;
    left -= step.shares;
    cost += step.price * step.shares;
    plan.push_back(std::move(step));
  }
  if (plan.empty()) return fail(std::string(buy ? "No offers" : "No bids") + " for " + request.stock);
  if (request.all_or_none && left > 0) return fail("The book cannot fill the whole order");
  // Checked against the planned cost: 100 at 1,000 and 200 at 1,010 need 302,000.
  if (buy && cost > buying_power(request.account)) return fail("Insufficient buying power");

  // The id's prefix tells the order lists a market order and its mode.
  const std::string id = enter({request.account, request.client_ref, request.stock, request.side, plan.back().price,
                                request.quantity, "0"},
                               now, request.all_or_none ? MARKET_FILL_OR_KILL_PREFIX : MARKET_FILL_AND_KILL_PREFIX)
                             .id;
  Change change;
  // Orders are looked up by id because enter() may have moved them. A step against a resting order
  // books both sides at one price; a step against the book fills only the new order, as the other
  // side is outside the ledger.
  for (const Step& step : plan) {
    if (!step.order_id.empty()) fill(*find_order(step.order_id), step.price, step.shares, now, change);
    fill(*find_order(id), step.price, step.shares, now, change);
  }
  // A short fill leaves the order Partial, and it would go on working. Withdrawn ends it and keeps
  // what matched, such as 700 of 1,000.
  Order& done = *find_order(id);
  if (done.remaining() > 0) done.status = OrderStatus::Withdrawn;  // the rest is killed
  collect(change, ids_of(change, id), orders_);
  return change;
}

// Weighted by shares: 100 at 1,000 and 300 at 1,020 average 1,015. An order without fills gives 0.
double Ledger::average_price(std::string_view order_id) const {
  double value = 0;
  std::int64_t shares = 0;
  for (const Fill& f : fills_) {
    if (f.order_id != order_id) continue;
    value += static_cast<double>(f.price * f.quantity);
    shares += f.quantity;
  }
  return shares == 0 ? 0.0 : value / static_cast<double>(shares);
}

// Lets a trade seen outside fill orders here, each at its own price, until its shares run out. A
// trade of 500 at 1,000 against buys of 300 at 1,010 and 400 at 1,000 fills the first whole and
// 200 of the second. Among equal prices on one side the earliest entry goes first.
Change Ledger::market_trade(std::string_view stock, std::int64_t price, std::int64_t shares, TradingTime now) {
  Change change;
  std::vector<std::string> touched;
  while (shares > 0) {
    // The best crossed order: a buy at or above the trade, or a sell at or below it.
    Order* best = nullptr;
    for (Order& o : orders_) {
      if (!o.active() || o.stock != stock) continue;
      const bool crossed = o.side == 'B' ? o.price >= price : o.price <= price;
      if (!crossed) continue;
      if (best == nullptr || (o.side == 'B' ? o.price > best->price : o.price < best->price)) best = &o;
    }
    if (best == nullptr) break;
    const std::int64_t size = std::min(shares, best->remaining());
    fill(*best, best->price, size, now, change);
    touched.push_back(best->id);
    shares -= size;
  }
  collect(change, touched, orders_);
  return change;
}

// Trades at the resting order's price, so the incoming order gains any difference. A buy of 500 at
// 1,010 against sells of 200 at 1,000 and 400 at 1,005 takes 200 at 1,000 and 300 at 1,005. What
// is left unmatched stays in the list.
void Ledger::cross(Order& incoming, TradingTime now, Change& change) {
  const std::string id = incoming.id;
  while (true) {
    Order* in = find_order(id);
    if (in == nullptr || !in->active()) return;
    Order* best = nullptr;
    for (Order& o : orders_) {
      if (!o.active() || o.id == id || o.stock != in->stock || o.side == in->side) continue;
      const bool crossed = in->side == 'B' ? o.price <= in->price : o.price >= in->price;
      if (!crossed) continue;
      // Better price first; equal prices keep the order of entry, which the scan already gives.
      if (best == nullptr || (in->side == 'B' ? o.price < best->price : o.price > best->price)) best = &o;
    }
    if (best == nullptr) return;
    const std::int64_t price = best->price;
    // Fixed before either fill, because booking the first side lowers that order's remainder.
    const std::int64_t size = std::min(in->remaining(), best->remaining());
    fill(*best, price, size, now, change);
    fill(*in, price, size, now, change);
  }
}

// Books one side of a trade without checking it: callers must pass at least one share and no more
// than the order has left. A trade between two orders here needs one call for each.
void Ledger::fill(Order& order, std::int64_t price, std::int64_t shares, TradingTime now, Change& change) {
  order.matched += shares;
  order.status = order.remaining() == 0 ? OrderStatus::Matched : OrderStatus::Partial;
  order.updated = now;
  Account* a = find_account(order.account);
  if (a != nullptr) a->cash += (order.side == 'B' ? -1 : 1) * price * shares;
  auto it = std::find_if(positions_.begin(), positions_.end(),
                         [&](const Position& p) { return p.account == order.account && p.stock == order.stock; });
  // A first purchase starts from zero shares, so its average comes out as the price paid.
  if (it == positions_.end()) {
    positions_.push_back({order.account, order.stock, 0, 0});
    it = positions_.end() - 1;
  }
  if (order.side == 'B') {
    // The average is weighted by shares: 200 held at 500 and 100 bought at 800 give 600. A sale
    // leaves the average as it is.
    const double cost = it->average_price * static_cast<double>(it->quantity) + static_cast<double>(price * shares);
    it->quantity += shares;
    it->average_price = cost / static_cast<double>(it->quantity);
  } else {
    it->quantity -= shares;
    // Dropping the empty row lets a later purchase start a new average. The iterator is invalid
    // from here on.
    if (it->quantity == 0) positions_.erase(it);
  }
  Fill f;
  f.trade_no = next_id("ST");
  f.order_id = order.id;
  f.account = order.account;
  f.stock = order.stock;
  f.side = order.side;
  f.price = price;
  f.quantity = shares;
  f.time = now;
  f.settlement = settlement_date(now.date);
  // The ledger's copy must be stored before the fill is moved into the Change.
  fills_.push_back(f);
  change.fills.push_back(std::move(f));
}

}  // namespace kovraplus::sandbox::brokerage
