/*
 * Keeps the orders that the ledger does not know as such: split orders, whose children go to the
 * desk at once, and advanced orders, which wait for a price. Each is stored as JSON in the feature
 * store and mirrored in a map, which load fills from the store at the start. On a tick, watch
 * expires or releases waiting advanced orders and brings split orders up to date from their
 * children. One mutex guards the maps and the numbering, and it is held while the desk is called,
 * so code that holds the desk's lock must not call in here.
 */
#include "brokerage/held_orders.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <random>
#include <string_view>
#include <utility>

#include "json/json.h"
#include "market/encode.h"
#include "market/feed.h"
#include "market/session_clock.h"

namespace kovraplus::sandbox::brokerage {
namespace {

// The order counter lives in the same store as the orders, under an owner name of its own instead
// of an account.
constexpr const char* NUMBERS_OWNER = "orders";
constexpr const char* NEXT_NUMBER_KEY = "next_number";
// Stored rows are told apart by these prefixes, so changing one would make read_held pass over the
// rows already written.
constexpr const char* SPLIT_KEY = "split/";
constexpr const char* ADVANCED_KEY = "advanced/";

// The smallest child, in lots, of a smart and of an equal split; a random split is bounded by its
// own range instead.
constexpr std::int64_t SMART_MINIMUM_LOTS = 5;
constexpr std::int64_t SPLIT_MINIMUM_LOTS = 2;

// The first two are values of the trigger operator; the third is matched against the advanced type
// and the additional condition.
constexpr std::int64_t AT_OR_ABOVE = 2;
constexpr std::int64_t AT_OR_BELOW = 4;
constexpr std::int64_t TRAILING_STOP = 3;

std::string time_now_text(const TradingTime& t) { return market::clock_text(t.seconds); }

// The in-memory keys: the account and the order's number or id.
std::string held_key(const std::string& account, const std::string& order) { return account + "|" + order; }
std::string split_key(const std::string& account, std::int64_t number) { return held_key(account, std::to_string(number)); }

template <class Order>
Held<Order> held_refusal(std::string reason, std::optional<Order> order = std::nullopt) {
  // A refusal may carry the order as it stands, so that the caller can still show its state.
  return Held<Order>{.order = std::move(order), .refusal = std::move(reason), .not_kept = std::nullopt};
}

template <class Order>
Held<Order> held_not_kept(Error error) {
  // Tells a failure of the store apart from a refusal, which is about the order itself.
  return Held<Order>{.order = std::nullopt, .refusal = std::nullopt, .not_kept = std::move(error)};
}

template <class Order>
Held<Order> held_standing(Order order) {
  return Held<Order>{.order = std::move(order), .refusal = std::nullopt, .not_kept = std::nullopt};
}

// The order of that number when it belongs to the account.
std::optional<Order> own_child(const Desk& desk, const std::string& id, const std::string& account) {
  // The order is copied out because a pointer into the ledger must not be used once the desk's
  // lock is released.
  return desk.read([&](const Ledger& l) -> std::optional<Order> {
    const Order* o = l.order(id);
    if (o == nullptr || o->account != account) return std::nullopt;
    return *o;
  });
}

// Why the ledger would refuse the order now, or nothing.
std::optional<std::string> order_refusal(const Desk& desk, const std::string& account, char side,
                                         const std::string& stock, std::int64_t quantity, std::int64_t price) {
  // The answer holds just for the moment of the read: the lock is gone afterwards, and placing the
  // order can still be refused.
  return desk.read([&](const Ledger& l) { return l.refusal(account, side, stock, quantity, price); });
}

// The number at the end of a split order's text ("12"), or nothing when it is not all digits.
std::optional<std::int64_t> split_number(std::string_view text) {
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // The number must print back as the same text, so "012" and "-0" are turned down and one order
  // has one spelling.
  if (std::to_string(n) != text) return std::nullopt;
  return n;
}

// The child orders' sizes in lots: `count` children, equal for a normal or smart split (the first
// ones one lot more where it does not divide), between `from` and `to` lots at random for a random
// split; they add up to `lots`.
Result<std::vector<std::int64_t>> split_sizes(std::int64_t lots, std::int64_t count, std::int64_t from, std::int64_t to,
                                              bool random, std::int64_t minimum) {
  if (count < 2 || count > 99) return fail("Split count must be from 2 to 99");
  if (!random) {
    // With 23 lots in 5 children the base size is 4: enough for a normal split with a minimum of
    // 2, refused for a smart one with 5.
    if (lots / count < minimum) return fail("Min quantity per order split is " + std::to_string(minimum));
    std::vector<std::int64_t> sizes(static_cast<std::size_t>(count), lots / count);
    // The remainder goes out one lot each from the front: 23 lots in 5 children give 5, 5, 5, 4,
    // 4.
    for (std::int64_t i = 0; i < lots % count; ++i) ++sizes[static_cast<std::size_t>(i)];
    return sizes;
  }
  if (from < 1 || to < from) return fail("Split range must be whole lots with the lower bound first");
  // Passing this check means that what is left after giving each child its lower bound fits in the
  // room up to the upper bound.
  if (lots < count * from || lots > count * to) {
    return fail("Split range cannot hold " + std::to_string(lots) + " lots in " + std::to_string(count) + " orders");
  }
  std::vector<std::int64_t> sizes(static_cast<std::size_t>(count), from);
  // For 10 lots in 3 children of 2 to 5, each starts at 2 and 4 lots are left to hand out.
  std::int64_t left = lots - count * from;
  std::mt19937_64 rng{std::random_device{}()};
  // Each pass gives a random child with room a random part of what is left; a child that is full
  // leaves the draw, so every pass places at least one lot and the range holds what is left.
  std::vector<std::size_t> open(sizes.size());
  for (std::size_t i = 0; i < open.size(); ++i) open[i] = i;
  while (left > 0 && !open.empty()) {
    const std::size_t pick = std::uniform_int_distribution<std::size_t>(0, open.size() - 1)(rng);
    std::int64_t& size = sizes[open[pick]];
    // The draw needs an upper limit of at least 1. Full children have left the list, and when both
    // bounds are equal the range check leaves nothing to hand out, so the loop does not start.
    const std::int64_t add = std::uniform_int_distribution<std::int64_t>(1, std::min(to - size, left))(rng);
    size += add;
    left -= add;
    if (size == to) {
      // The order of the open list does not matter, so the last entry takes the place of the full
      // child.
      open[pick] = open.back();
      open.pop_back();
    }
  }
  return sizes;
}

// "count,from,to", three whole numbers.
std::optional<std::array<std::int64_t, 3>> split_text(std::string_view text) {
  std::array<std::int64_t, 3> out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto comma = text.find(',');
    const std::string_view part = text.substr(0, comma);
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), out[i]);
    if (part.empty() || ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
    // A comma must follow the first two numbers and not the third: "3,1,5" passes, while "3,1" and
    // "3,1,5,7" are refused.
    if ((comma == std::string_view::npos) != (i + 1 == out.size())) return std::nullopt;
    text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
  }
  return out;
}

bool trailing(const orders::BuySellAdvancedRequest& order) {
  // Either field can mark the order as a trailing stop, so both placing and watching ask here.
  return order.advType == TRAILING_STOP || order.additionalCondition == TRAILING_STOP;
}

// The broker's date of a moment given in milliseconds since 1970.
std::chrono::sys_days trading_date(std::int64_t millis) {
  // In whole numbers: any value the page sends maps to a day, none overflows a clock's count.
  const std::int64_t seconds = millis / 1000 - (millis % 1000 < 0 ? 1 : 0) + market::EXCHANGE_UTC_OFFSET;
  // Rounds down, also before 1970, where plain division would round towards zero. 61,200,000 ms is
  // 17:00 UTC; with the 25,200 seconds of UTC+7 it makes 86,400, which is day 1.
  const std::int64_t days = seconds / 86400 - (seconds % 86400 < 0 ? 1 : 0);
  return std::chrono::sys_days(std::chrono::days(days));
}

// An order of the day lapses when the day ends; one valid until a date, when that day ends.
bool expired(const AdvancedOrder& order, const TradingTime& now) {
  if (order.order.timeInForce == "0") return order.orderDate != date_text(now.date);
  // The last valid day itself still counts: the order lapses on the first later date.
  if (order.order.timeInForce == "2") return now.date > trading_date(order.order.validUntil);
  // Validity "1" ends here and does not lapse by date.
  return false;
}

}  // namespace

Result<HeldOrdersOfAccount> read_held(const FeatureStore& store, const std::string& account) {
  auto rows = store.list(account);
  // Failing to list the rows fails the whole read, while a single row that does not decode is
  // noted in unreadable and the others are still returned.
  if (!rows) return fail(rows.error());
  HeldOrdersOfAccount out;
  for (const auto& [key, value] : *rows) {
    std::optional<Error> error;
    if (key.starts_with(SPLIT_KEY)) {
      auto order = json::decode<SplitOrder>(value);
      if (order) out.splits.push_back(std::move(*order));
      if (!order) error = order.error();
    } else if (key.starts_with(ADVANCED_KEY)) {
      auto order = json::decode<AdvancedOrder>(value);
      if (order) out.advanced.push_back(std::move(*order));
      if (!order) error = order.error();
    }
    // The key is kept with the message so that the log can name the row; rows with neither prefix
    // are passed over without a note.
    if (error) out.unreadable.push_back(key + ": " + error->message);
  }
  return out;
}

void HeldOrders::load(const std::vector<DemoUser>& users) {
  std::lock_guard lock(mutex_);
  for (const DemoUser& user : users) {
    if (!user.profile) continue;
    for (const std::string& account : user.profile->list_acc) {
      auto held = read_held(store_, account);
      if (!held) {
        std::fprintf(stderr, "sandbox state: orders of %s: %s\n", account.c_str(), held.error().message.c_str());
        // One account that cannot be read is logged and skipped, and the remaining accounts still
        // load.
        continue;
      }
      // Keys are built from the account, so an account listed by two users is read twice but ends
      // up as one entry per order.
      for (SplitOrder& order : held->splits) splits_[split_key(account, order.orderno)] = std::move(order);
      for (AdvancedOrder& order : held->advanced) advanced_[held_key(account, order.orderId)] = std::move(order);
      for (const std::string& bad : held->unreadable) std::fprintf(stderr, "sandbox state: %s of %s\n", bad.c_str(), account.c_str());
    }
  }
}

// Split and advanced orders draw from this one series. The caller holds the mutex, since two reads
// of the counter before either write would give the same number twice.
Result<std::int64_t> HeldOrders::next_number() {
  auto stored = store_.get(NUMBERS_OWNER, NEXT_NUMBER_KEY);
  if (!stored) return fail(stored.error());
  std::int64_t next = 1;
  if (*stored) {
    auto [end, ec] = std::from_chars((*stored)->data(), (*stored)->data() + (*stored)->size(), next);
    if (ec != std::errc()) next = 1;
  }
  // The next value is stored before this one is used: a stored "7" gives 7 and leaves "8". An
  // order that fails later leaves a gap in the series, and its number is not given out again.
  if (auto put = store_.put(NUMBERS_OWNER, NEXT_NUMBER_KEY, std::to_string(next + 1)); !put) return fail(put.error());
  return next;
}

Result<> HeldOrders::keep(const SplitOrder& order) {
  // The account owns the row and the number makes the key, such as "split/12", so a later keep of
  // the same order goes to the same row.
  return store_.put(order.clientCode, SPLIT_KEY + std::to_string(order.orderno), json::encode(order));
}

Result<> HeldOrders::keep(const AdvancedOrder& order) {
  return store_.put(order.order.clientCode, ADVANCED_KEY + order.orderId, json::encode(order));
}

// Checks the request without the lock, then takes a number, places the children one by one, and
// finally stores and announces the parent. A failed check returns before a number is taken or a
// child placed.
Held<SplitOrder> HeldOrders::place_split(const NewSplit& split_order, TradingTime now) {
  const NewOrder& request = split_order.order;
  const market::Listing* listing = nullptr;
  for (const auto& l : market::built_in_listings()) {
    if (l.code == request.stock) listing = &l;
  }
  if (listing == nullptr) return held_refusal<SplitOrder>("Unknown stock " + request.stock);
  const auto split = split_text(split_order.split);
  if (!split) return held_refusal<SplitOrder>("Split must be three whole numbers: count,from,to");
  if (request.quantity <= 0 || request.quantity % listing->lot_size != 0) return held_refusal<SplitOrder>("Quantity must be whole lots");
  // The whole order must fit before any child goes out (which also bounds its size).
  if (auto refusal = order_refusal(desk_, request.account, request.side, request.stock, request.quantity, request.price)) {
    return held_refusal<SplitOrder>(std::move(*refusal));
  }
  const std::int64_t lots = request.quantity / listing->lot_size;
  // A lower bound of 0 asks for equal parts: "4,0,0" splits evenly and "4,2,6" at random. A smart
  // split uses just the count.
  const bool random = !split_order.smart && (*split)[1] != 0;
  // The minimum passed last is read for equal splits alone; a random one is held to its range.
  auto sizes = split_sizes(lots, (*split)[0], (*split)[1], (*split)[2], random,
                           split_order.smart ? SMART_MINIMUM_LOTS : (random ? 1 : SPLIT_MINIMUM_LOTS));
  if (!sizes) return held_refusal<SplitOrder>(sizes.error().message);

  // Held from the number to the map entry, so numbering and the map stay consistent while children
  // go out. The desk checks each child again, since its ledger may have changed after the check
  // above.
  std::lock_guard lock(mutex_);
  auto number = next_number();
  if (!number) return held_not_kept<SplitOrder>(number.error());
  SplitOrder order{.orderno = *number,
                   .clientCode = request.account,
                   .stockCode = request.stock,
                   .buySell = std::string(1, request.side),
                   .price = request.price,
                   .lots = lots,
                   .lotSize = listing->lot_size,
                   .method = split_order.smart ? 1 : 0,
                   .split = (*split)[0],
                   .splitFrom = split_order.smart ? 0 : (*split)[1],
                   .splitTo = split_order.smart ? 0 : (*split)[2],
                   .status = "1",
                   .inputBy = split_order.input_by,
                   .orderDate = date_text(now.date),
                   .orderTime = time_now_text(now)};
  for (std::size_t i = 0; i < sizes->size(); ++i) {
    // The suffix gives each child a reference of its own: "ab" becomes "ab-1", "ab-2" and so on.
    auto child = desk_.place({request.account, request.client_ref + "-" + std::to_string(i + 1), request.stock,
                              request.side, request.price, (*sizes)[i] * listing->lot_size, request.time_in_force},
                             now);
    if (!child) {
      // Nothing of a refused split order stays in the book.
      for (const std::string& id : order.children) (void)desk_.withdraw(id, now);
      return held_refusal<SplitOrder>(child.error().message);
    }
    // The ids link the parent to its children; refresh and withdrawal reach them through this
    // list.
    order.children.push_back(child->orders.front().id);
  }
  // Children can match as soon as they are placed, so the progress is read before the order is
  // stored and announced.
  refresh(order);
  if (auto kept = keep(order); !kept) return held_not_kept<SplitOrder>(kept.error());
  splits_[split_key(order.clientCode, order.orderno)] = order;
  announce(order, now);
  return held_standing(std::move(order));
}

// Derives progress from the children: status stays as it was while one of them is active, then
// becomes "5" if all lots matched and "4" if not. Returns whether anything changed, which lets
// watch store and announce just the orders that moved.
bool HeldOrders::refresh(SplitOrder& order) {
  // All children are read under one lock, so the sum and the active flag belong to the same
  // moment.
  const auto [matched, active] = desk_.read([&](const Ledger& l) {
    std::int64_t shares = 0;
    bool any_active = false;
    for (const std::string& id : order.children) {
      // A child that the ledger does not have adds no shares and counts as inactive.
      if (const Order* o = l.order(id)) {
        shares += o->matched;
        any_active = any_active || o->active();
      }
    }
    return std::pair{shares, any_active};
  });
  // Shares are summed before the division, so odd parts of several children can make a lot: 250
  // and 350 shares at 100 a lot are 6. The maximum avoids dividing by zero when the lot size is 0.
  const std::int64_t done = matched / std::max<std::int64_t>(order.lotSize, 1);
  std::string status = order.status;
  if (!active) status = done == order.lots ? "5" : "4";
  if (done == order.done && status == order.status) return false;
  order.done = done;
  order.status = std::move(status);
  return true;
}

void HeldOrders::announce(const SplitOrder& order, const TradingTime& now) {
  market::WireSplitOrderUpdate update{.type = "split",
                                      .order_id = std::to_string(order.orderno),
                                      .client_id = order.clientCode,
                                      .date = order.orderDate,
                                      .status = order.status,
                                      .stock = order.stockCode,
                                      .price = order.price,
                                      .volume = order.lots,
                                      .side = order.buySell == "B" ? "buy" : "sell",
                                      .method = order.method,
                                      .trigger_order_id = "",
                                      .trigger_time = time_now_text(now),
                                      .trigger_status = order.status,
                                      .input_date = order.orderDate + " " + order.orderTime,
                                      .input_user = order.inputBy,
                                      .split = order.split,
                                      .split_from = order.splitFrom,
                                      .split_to = order.splitTo,
                                      .send_volume = order.done};
  // This takes the desk's lock, so announce must not be called from inside a desk read.
  desk_.announce({{market::split_order_subject(order.clientCode), market::split_order_update_payload(update)}});
}

Held<SplitOrder> HeldOrders::withdraw_split(const std::string& account, const std::string& order_no, TradingTime now) {
  const auto number = split_number(order_no);
  std::lock_guard lock(mutex_);
  // The account is part of the key, so a number that belongs to another account is answered as
  // unknown, like text that is not a number.
  auto it = number ? splits_.find(split_key(account, *number)) : splits_.end();
  if (it == splits_.end()) return held_refusal<SplitOrder>("Unknown split order " + order_no);
  SplitOrder& order = it->second;
  // Children may have filled since the last tick; without this, a split that is already complete
  // would pass the check below as still working.
  refresh(order);
  if (order.status != "1") return held_refusal<SplitOrder>("Split order " + order_no + " is no longer working", order);
  for (const std::string& id : order.children) {
    const auto child = own_child(desk_, id, order.clientCode);
    // The child can fill between the check and this call, so a refused withdrawal is ignored and
    // the refresh below takes the final count.
    if (child && child->active()) (void)desk_.withdraw(id, now);
  }
  refresh(order);
  order.status = "4";  // even when its last child filled meanwhile, the order was withdrawn
  if (auto kept = keep(order); !kept) return held_not_kept<SplitOrder>(kept.error());
  announce(order, now);
  return held_standing(order);
}

Held<AdvancedOrder> HeldOrders::place_advanced(const orders::BuySellAdvancedRequest& request,
                                               const std::string& input_by, TradingTime now) {
  // The checks run in order and each is skipped once a reason is set, so the caller gets the first
  // one that fails.
  std::optional<std::string> reason;
  if (request.opr != AT_OR_ABOVE && request.opr != AT_OR_BELOW) reason = "Trigger operator must be 2 or 4";
  // The positive amount matters to watch: with 0, the first price at the peak would already
  // release the order.
  if (!reason && trailing(request) && (request.buySell != "S" || request.additionalValue.value_or(0) <= 0)) {
    reason = "A trailing stop is a sell with a positive trailing amount";
  }
  // This holds for trailing stops too, although watch releases those by their distance from the
  // peak.
  if (!reason && request.triggerVal <= 0) reason = "Trigger price must be positive";
  if (!reason && request.timeInForce != "0" && request.timeInForce != "1" && request.timeInForce != "2") {
    reason = "Validity must be 0, 1 or 2";
  }
  if (!reason) {
    // Checked now and again at release; nothing is held meanwhile.
    reason = order_refusal(desk_, request.clientCode, request.buySell[0], request.stockCode, request.ordQty,
                           request.ordPrice);
  }
  if (reason) return held_refusal<AdvancedOrder>(std::move(*reason));
  std::lock_guard lock(mutex_);
  auto number = next_number();
  if (!number) return held_not_kept<AdvancedOrder>(number.error());
  char id[24];
  // Number 42 becomes "SA-0000000042". The buffer fits the longest long long: 3 characters, 20 for
  // the number with its sign, and the terminator.
  std::snprintf(id, sizeof id, "SA-%010lld", static_cast<long long>(*number));
  AdvancedOrder order{.orderId = id,
                      .order = request,
                      .status = "O",
                      .inputBy = input_by,
                      .orderDate = date_text(now.date),
                      .orderTime = time_now_text(now)};
  // Stored before it enters the map, so an order that could not be kept is not watched or
  // released.
  if (auto kept = keep(order); !kept) return held_not_kept<AdvancedOrder>(kept.error());
  advanced_[held_key(order.order.clientCode, order.orderId)] = order;
  return held_standing(std::move(order));
}

Held<AdvancedOrder> HeldOrders::stop_advanced(const std::string& account, const std::string& order_id,
                                              const std::string& client_ref) {
  std::lock_guard lock(mutex_);
  auto it = advanced_.find(held_key(account, order_id));
  // The client's own reference must match as well as the id; a mismatch gets the same answer as an
  // unknown order.
  if (it == advanced_.end() || it->second.order.clOrderRef != client_ref) {
    return held_refusal<AdvancedOrder>("Unknown advanced order " + order_id);
  }
  AdvancedOrder& order = it->second;
  if (order.status != "O") {
    return held_refusal<AdvancedOrder>("Advanced order " + order_id + " is no longer working", order);
  }
  // The change is made on a copy and taken over after the store accepts it, so a failed write
  // leaves the order working in memory as it does in the store.
  AdvancedOrder stopped = order;
  stopped.status = "S";
  if (auto kept = keep(stopped); !kept) return held_not_kept<AdvancedOrder>(kept.error());
  order = std::move(stopped);
  return held_standing(order);
}

// Places the waiting order on the desk. Success gives status "M" and the new order's id, refusal
// gives "R" and the reason; both leave "O", so watch does not try again. Storing the result is
// left to the caller.
void HeldOrders::release(AdvancedOrder& order, std::int64_t last, TradingTime now) {
  const orders::BuySellAdvancedRequest& o = order.order;
  // A trailing stop goes out at the price that set it off, other orders at the price they were
  // entered with.
  const std::int64_t price = trailing(o) ? last : o.ordPrice;
  auto change = desk_.place({o.clientCode, o.clOrderRef, o.stockCode, o.buySell[0], price, o.ordQty, "0"}, now);
  if (change) {
    order.status = "M";
    order.releasedOrderId = change->orders.front().id;
  } else {
    order.status = "R";
    order.rejectReason = change.error().message;
  }
}

// Handles one tick. It places orders while holding this mutex, and the desk then takes its own
// lock, so the caller must not hold the desk's.
void HeldOrders::watch(const market::Market& market, TradingTime now) {
  std::lock_guard lock(mutex_);
  for (auto& [key, order] : advanced_) {
    if (order.status != "O") continue;
    const market::Stock* stock = market.find(order.order.stockCode);
    // An unknown stock gives 0, which sets nothing off, but the order can still expire.
    const std::int64_t last = stock ? stock->last : 0;
    bool changed = false;
    // Expiry comes first, so an order that has lapsed is not released by a price in the same tick.
    if (expired(order, now)) {
      order.status = "C";
      changed = true;
    } else if (last > 0 && trailing(order.order)) {
      // The peak rises before the distance is tested. With an amount of 50 and a peak of 1000, a
      // price of 1040 moves the peak to 1040, and a later 990 releases the order.
      if (last > order.peak) {
        order.peak = last;
        changed = true;
      }
      if (last <= order.peak - order.order.additionalValue.value_or(0)) {
        release(order, last, now);
        changed = true;
      }
    } else if (last > 0 && (order.order.opr == AT_OR_ABOVE ? last >= order.order.triggerVal
                                                          : last <= order.order.triggerVal)) {
      // Both operators include the trigger itself: at 5000, operator 2 fires at 5000 or 5025 and
      // operator 4 at 5000 or 4975.
      release(order, last, now);
      changed = true;
    }
    if (changed) {
      // A failed write is logged and the new status stands in memory, so a released order is not
      // sent a second time in this run.
      if (auto kept = keep(order); !kept) std::fprintf(stderr, "sandbox state: %s\n", kept.error().message.c_str());
    }
  }
  for (auto& [key, order] : splits_) {
    // Only working splits are refreshed. One that ends in this tick is stored and announced below
    // and is passed over from the next tick on.
    if (order.status != "1" || !refresh(order)) continue;
    if (auto kept = keep(order); !kept) std::fprintf(stderr, "sandbox state: %s\n", kept.error().message.c_str());
    announce(order, now);
  }
}

}  // namespace kovraplus::sandbox::brokerage
