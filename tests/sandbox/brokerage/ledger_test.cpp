// The sandbox brokerage's matching and settling: sequences of orders, amendments, withdrawals and
// market trades, and the cash, positions and order states they leave.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "brokerage/ledger.h"

namespace {

using namespace kovraplus::sandbox::brokerage;
using namespace std::chrono;

// Replays scripted orders, amendments, withdrawals and trades against a freshly seeded ledger and
// compares what they leave. The first test is a table: small builders make the steps, a loop runs
// them in order and collects the ids of accepted orders so that later steps can point back at
// them, and the end state is compared once per case. The other tests cover the two fills of one
// match and their settlement date, the account kinds, and market orders that take levels from a
// book handed in.
constexpr const char* DEMO = "0010001T";
constexpr const char* MARGIN = "0010001M";
constexpr const char* FUND = "0010001F";
constexpr const char* SECOND = "0010006T";
// The cases are sized against this: a buy of 1,000 at 9,000 holds 9,000,000, so 1,000,000 can
// still be withdrawn and 1,000,001 cannot.
constexpr std::int64_t DEMO_CASH = 10'000'000;
constexpr std::int64_t SECOND_CASH = 5'000'000;

// Every step of the table runs at this one time, so between equal prices the older order is known
// by its sequence of entry, not by its clock time.
const TradingTime NOW{sys_days{year{2026} / December / 15}, 10 * 3600};

// One holding, SECOND's 1,000 BBCA at an average of 8,000, no orders or fills, and numbering from
// 1. DEMO starts without shares, so a position it ends with came from the case's own fills.
Ledger seeded() {
  Ledger ledger({{DEMO, "demo", DEMO_CASH}, {MARGIN, "demo", 1'000'000}, {FUND, "demo", 1'000'000},
                 {SECOND, "demo2", SECOND_CASH}},
                {{SECOND, "BBCA", 1000, 8000}}, {}, {}, 1);
  return ledger;
}

enum class Op { Place, Amend, Withdraw, MarketTrade, WithdrawCash };

// Which fields count depends on op; the loop does not read the others. The builders below fill it
// by position, so moving a field here changes what they set.
struct Step {
  Op op;
  const char* account = "";  // place
  char side = 'B';
  std::int64_t price = 0;
  std::int64_t quantity = 0;  // shares; for a market trade its size, for a cash withdrawal its amount
  // Refused placements get no index: after one refused and one accepted order, the accepted one is
  // 0.
  int order = -1;             // amend, withdraw: the index of an earlier placed order
  // Stays false for a market trade, which reports no outcome to the loop.
  bool refused = false;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<OrderStatus> statuses;  // of the placed orders, in order of entry
  // Only the accounts named are compared; naming both sides of a match shows that the money moved
  // across.
  std::map<std::string, std::int64_t> cash;
  std::vector<Position> positions;
  std::map<std::string, std::int64_t> buying_power = {};  // at the end, of the accounts named
};

Step place(const char* account, char side, std::int64_t price, std::int64_t quantity, bool refused = false) {
  return {Op::Place, account, side, price, quantity, -1, refused};
}
// The quantity is the new total, matched part included: with 400 of 1,000 filled, an amendment to
// 880 leaves 480 to fill. The side is filler, as the request sent to the ledger carries none.
Step amend(int order, std::int64_t price, std::int64_t quantity, bool refused = false) {
  return {Op::Amend, "", 'B', price, quantity, order, refused};
}
Step withdraw(int order, bool refused = false) { return {Op::Withdraw, "", 'B', 0, 0, order, refused}; }
Step market(std::int64_t price, std::int64_t shares) { return {Op::MarketTrade, "", 'B', price, shares}; }
Step withdraw_cash(const char* account, std::int64_t amount, bool refused = false) {
  return {Op::WithdrawCash, account, 'B', 0, amount, -1, refused};
}

// A resting order fills at its own price, whoever trades against it: a buy at 8,900 met by a
// market trade at 8,875 or a sell at 8,800 pays 8,900. An open buy holds its price times its
// unfilled shares, which comes off both buying power and withdrawable cash. The cash itself moves
// at the fill, so an order that only rests leaves it unchanged.
TEST(BrokerLedger, OrderSequencesLeaveTheirCashAndPositions) {
  // The seeded holding, expected unchanged where SECOND sells nothing. It stands first because the
  // comparison follows the ledger's order, where positions opened later come after it.
  const Position second_all{SECOND, "BBCA", 1000, 8000};
  // The amendment to 880 shares at 12,500 is taken because its 480 unfilled shares need 6,000,000,
  // just what 10,000,000 less the 4,000,000 spent leaves; 601 unfilled at 10,000 need 10,000 too
  // much. Buying 100 at 9,000 and 300 at 8,000 averages 3,300,000 / 400 = 8,250. The huge price is
  // 2 to the 62nd: times 4 it is 2 to the 64th, which cut to 64 bits would be 0 and seem free, so
  // such a product must be refused, not used.
  const Case cases[] = {
      {"a limit buy below the market rests",
       {place(DEMO, 'B', 8900, 100), market(9000, 500)},
       {OrderStatus::Open},
       {{DEMO, DEMO_CASH}},
       {second_all}},
      {"a crossing sell fills at the resting buy's price",
       {place(DEMO, 'B', 8900, 100), place(SECOND, 'S', 8800, 100)},
       {OrderStatus::Matched, OrderStatus::Matched},
       {{DEMO, DEMO_CASH - 890'000}, {SECOND, SECOND_CASH + 890'000}},
       {{SECOND, "BBCA", 900, 8000}, {DEMO, "BBCA", 100, 8900}}},
      {"a market trade smaller than the order fills part of it",
       {place(DEMO, 'B', 8900, 300), market(8875, 100)},
       {OrderStatus::Partial},
       {{DEMO, DEMO_CASH - 890'000}},
       {second_all, {DEMO, "BBCA", 100, 8900}},
       {{DEMO, DEMO_CASH - 890'000 - 200 * 8900}}},
      // 9,110,000 cash less the 1,780,000 the unfilled 200 shares hold leaves exactly 7,330,000.
      {"a partly filled buy holds only its unfilled part, so a buy up to the rest is taken",
       {place(DEMO, 'B', 8900, 300), market(8900, 100), place(DEMO, 'B', 1000, 7331, true), place(DEMO, 'B', 1000, 7330)},
       {OrderStatus::Partial, OrderStatus::Open},
       {{DEMO, DEMO_CASH - 890'000}},
       {second_all, {DEMO, "BBCA", 100, 8900}},
       {{DEMO, 0}}},
      {"cash that an open buy holds cannot be withdrawn, so its fill never takes the cash below zero",
       {place(DEMO, 'B', 9000, 1000), withdraw_cash(DEMO, 1'000'001, true), withdraw_cash(DEMO, 1'000'000),
        withdraw_cash(DEMO, 1, true), market(9000, 1000)},
       {OrderStatus::Matched},
       {{DEMO, 0}},
       {second_all, {DEMO, "BBCA", 1000, 9000}},
       {{DEMO, 0}}},
      {"a partly filled buy's hold leaves the withdrawable cash",
       {place(DEMO, 'B', 9000, 1000), market(9000, 400), withdraw_cash(DEMO, 1'000'001, true),
        withdraw_cash(DEMO, 1'000'000)},
       {OrderStatus::Partial},
       {{DEMO, DEMO_CASH - 3'600'000 - 1'000'000}},
       {second_all, {DEMO, "BBCA", 400, 9000}},
       {{DEMO, 0}}},
      {"withdrawn cash leaves the account; an unknown account and a non-positive amount are refused",
       {withdraw_cash(DEMO, 2'500'000), withdraw_cash("0019999T", 1, true), withdraw_cash(DEMO, 0, true),
        withdraw_cash(DEMO, -5, true), place(DEMO, 'B', 1000, 7501, true)},
       {},
       {{DEMO, DEMO_CASH - 2'500'000}},
       {second_all},
       {{DEMO, DEMO_CASH - 2'500'000}}},
      // The order's own hold goes back before the amendment is weighed.
      {"an amendment that the cash covers once the order's own hold is given back is taken",
       {place(DEMO, 'B', 10'000, 900), amend(0, 10'000, 1001, true), amend(0, 10'000, 1000), market(10'000, 1000)},
       {OrderStatus::Matched},
       {{DEMO, 0}},
       {second_all, {DEMO, "BBCA", 1000, 10'000}},
       {{DEMO, 0}}},
      {"a partly filled buy's amendment is weighed by the part still to fill",
       {place(DEMO, 'B', 10'000, 1000), market(10'000, 400), amend(0, 10'000, 1001, true), amend(0, 12'500, 880),
        amend(0, 15'000, 800)},
       {OrderStatus::Partial},
       {{DEMO, DEMO_CASH - 4'000'000}},
       {second_all, {DEMO, "BBCA", 400, 10'000}},
       {{DEMO, 0}}},
      {"the margin account's amendment counts its cash twice and gives back its own hold",
       {place(MARGIN, 'B', 1000, 1500), amend(0, 1000, 2000), amend(0, 1000, 2001, true)},
       {OrderStatus::Open},
       {{MARGIN, 1'000'000}},
       {second_all},
       {{MARGIN, 0}}},
      {"a larger sell fills the buy and rests with the rest",
       {place(DEMO, 'B', 8900, 100), place(SECOND, 'S', 8900, 300)},
       {OrderStatus::Matched, OrderStatus::Partial},
       {{DEMO, DEMO_CASH - 890'000}, {SECOND, SECOND_CASH + 890'000}},
       {{SECOND, "BBCA", 900, 8000}, {DEMO, "BBCA", 100, 8900}}},
      {"an amended resting order fills at its new price and size",
       {place(DEMO, 'B', 8900, 100), amend(0, 8950, 200), market(8950, 500)},
       {OrderStatus::Matched},
       {{DEMO, DEMO_CASH - 1'790'000}},
       {second_all, {DEMO, "BBCA", 200, 8950}}},
      {"an amendment below the matched part is refused",
       {place(DEMO, 'B', 8900, 300), market(8900, 200), amend(0, 8900, 200, true)},
       {OrderStatus::Partial},
       {{DEMO, DEMO_CASH - 1'780'000}},
       {second_all, {DEMO, "BBCA", 200, 8900}}},
      {"withdrawing a filled order is refused and changes nothing",
       {place(DEMO, 'B', 8900, 100), place(SECOND, 'S', 8900, 100), withdraw(0, true)},
       {OrderStatus::Matched, OrderStatus::Matched},
       {{DEMO, DEMO_CASH - 890'000}, {SECOND, SECOND_CASH + 890'000}},
       {{SECOND, "BBCA", 900, 8000}, {DEMO, "BBCA", 100, 8900}}},
      {"a withdrawn order no longer fills and frees its cash",
       {place(DEMO, 'B', 8900, 1100), withdraw(0), withdraw(0, true), market(8800, 500),
        place(DEMO, 'B', 9000, 1100)},
       {OrderStatus::Withdrawn, OrderStatus::Open},
       {{DEMO, DEMO_CASH}},
       {second_all}},
      {"two fills make the average price",
       {place(DEMO, 'B', 9000, 100), market(9000, 100), place(DEMO, 'B', 8000, 300), market(8000, 300)},
       {OrderStatus::Matched, OrderStatus::Matched},
       {{DEMO, DEMO_CASH - 3'300'000}},
       {second_all, {DEMO, "BBCA", 400, 8250}}},
      {"a sale keeps the average price and a sale of everything ends the position",
       {place(SECOND, 'S', 9000, 400), market(9100, 400), place(SECOND, 'S', 9000, 600), market(9000, 600)},
       {OrderStatus::Matched, OrderStatus::Matched},
       {{SECOND, SECOND_CASH + 9'000'000}},
       {}},
      {"the better price fills first, then the older order",
       {place(DEMO, 'B', 8900, 100), place(DEMO, 'B', 8950, 100), place(DEMO, 'B', 8950, 100), market(8900, 200)},
       {OrderStatus::Open, OrderStatus::Matched, OrderStatus::Matched},
       {{DEMO, DEMO_CASH - 1'790'000}},
       {second_all, {DEMO, "BBCA", 200, 8950}}},
      // Two orders at one price competing for less than both want: the older one fills first.
      {"of two equal buys the market trade fills the older first",
       {place(DEMO, 'B', 8950, 100), place(DEMO, 'B', 8950, 100), market(8950, 150)},
       {OrderStatus::Matched, OrderStatus::Partial},
       {{DEMO, DEMO_CASH - 1'342'500}},
       {second_all, {DEMO, "BBCA", 150, 8950}}},
      {"of two equal sells the market trade fills the older first",
       {place(SECOND, 'S', 9000, 300), place(SECOND, 'S', 9000, 300), market(9000, 400)},
       {OrderStatus::Matched, OrderStatus::Partial},
       {{SECOND, SECOND_CASH + 3'600'000}},
       {{SECOND, "BBCA", 600, 8000}}},
      {"of two equal resting buys a crossing sell fills the older first",
       {place(DEMO, 'B', 8950, 100), place(DEMO, 'B', 8950, 100), place(SECOND, 'S', 8900, 150)},
       {OrderStatus::Matched, OrderStatus::Partial, OrderStatus::Matched},
       {{DEMO, DEMO_CASH - 1'342'500}, {SECOND, SECOND_CASH + 1'342'500}},
       {{SECOND, "BBCA", 850, 8000}, {DEMO, "BBCA", 150, 8950}}},
      {"of two equal resting sells a crossing buy fills the older first",
       {place(SECOND, 'S', 9000, 300), place(SECOND, 'S', 9000, 300), place(DEMO, 'B', 9100, 400)},
       {OrderStatus::Matched, OrderStatus::Partial, OrderStatus::Matched},
       {{DEMO, DEMO_CASH - 3'600'000}, {SECOND, SECOND_CASH + 3'600'000}},
       {{SECOND, "BBCA", 600, 8000}, {DEMO, "BBCA", 400, 9000}}},
      {"refusals: buying power, free shares, fund account, bad price and quantity",
       {place(DEMO, 'B', 9000, 2000, true), place(SECOND, 'S', 9000, 1001, true), place(FUND, 'B', 100, 100, true),
        place(DEMO, 'B', 0, 100, true), place(DEMO, 'B', 100, 0, true), place(SECOND, 'S', 9500, 600),
        place(SECOND, 'S', 9500, 401, true)},
       {OrderStatus::Open},
       {{DEMO, DEMO_CASH}, {SECOND, SECOND_CASH}},
       {second_all}},
      {"an order or amendment whose value no number holds is refused",
       {place(DEMO, 'B', 4'611'686'018'427'387'904, 4, true), place(DEMO, 'B', 8900, 100),
        amend(0, 4'611'686'018'427'387'904, 400, true)},
       {OrderStatus::Open},
       {{DEMO, DEMO_CASH}},
       {second_all}},
      {"the margin account buys for twice its cash",
       {place(MARGIN, 'B', 1000, 2000), place(MARGIN, 'B', 1000, 1, true), market(1000, 2000)},
       {OrderStatus::Matched},
       {{MARGIN, -1'000'000}},
       {second_all, {MARGIN, "BBCA", 2000, 1000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ledger ledger = seeded();
    std::vector<std::string> placed;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      const Step& s = c.steps[i];
      bool ok = true;
      if (s.op == Op::Place) {
        auto change = ledger.place({s.account, "REF" + std::to_string(i), "BBCA", s.side, s.price, s.quantity}, NOW);
        ok = change.ok();
        // The change lists the new order ahead of the resting orders it filled, so the front is
        // the right id even when it matched at once.
        if (ok) placed.push_back(change->orders.front().id);
      } else if (s.op == Op::Amend) {
        // An index without an accepted order behind it makes at throw, and so does the default -1,
        // which the cast turns into a huge number: a mistyped script fails instead of reading past
        // the list.
        ok = ledger.amend({placed.at(static_cast<std::size_t>(s.order)), "AMD", s.price, s.quantity}, NOW).ok();
      } else if (s.op == Op::Withdraw) {
        ok = ledger.withdraw(placed.at(static_cast<std::size_t>(s.order)), NOW).ok();
      } else if (s.op == Op::WithdrawCash) {
        ok = ledger.withdraw_cash(s.account, s.quantity).ok();
      } else {
        ledger.market_trade("BBCA", s.price, s.quantity, NOW);
      }
      EXPECT_EQ(ok, !s.refused);
    }
    // The sizes must agree before the loop below indexes both lists. A failure here leaves the
    // whole test, so the cases after it do not run.
    ASSERT_EQ(placed.size(), c.statuses.size());
    for (std::size_t i = 0; i < placed.size(); ++i) {
      EXPECT_EQ(ledger.order(placed[i])->status, c.statuses[i]) << "order " << i;
    }
    for (const auto& [code, cash] : c.cash) EXPECT_EQ(ledger.account(code)->cash, cash) << code;
    for (const auto& [code, power] : c.buying_power) EXPECT_EQ(ledger.buying_power(code), power) << code;
    // Compares the whole list, so a case must also name the holdings it did not touch, and a
    // position sold out must be gone rather than left at zero shares.
    EXPECT_EQ(ledger.positions(), c.positions);
  }
}

// The sell at 8,800 crosses the buy resting at 8,900, so one match gives each account a fill, the
// buyer's first, both at 8,900.
TEST(BrokerLedger, FillsCarryTheirSidesAndSettleTwoWeekdaysLater) {
  Ledger ledger = seeded();
  // Two weekdays after a Thursday is the Monday; adding two calendar days would give a Saturday
  // and fail below.
  const TradingTime thursday{sys_days{year{2026} / December / 17}, 10 * 3600};
  ASSERT_TRUE(ledger.place({DEMO, "A", "BBCA", 'B', 8900, 100}, thursday).ok());
  auto change = ledger.place({SECOND, "B", "BBCA", 'S', 8800, 100}, thursday);
  ASSERT_TRUE(change.ok());
  ASSERT_EQ(change->fills.size(), 2u);
  EXPECT_EQ(change->fills[0].side, 'B');
  EXPECT_EQ(change->fills[0].account, DEMO);
  EXPECT_EQ(change->fills[1].side, 'S');
  EXPECT_EQ(change->fills[1].price, 8900);
  EXPECT_EQ(change->fills[0].settlement, sys_days{year{2026} / December / 21});  // over the weekend
  EXPECT_EQ(settlement_date(sys_days{year{2026} / December / 15}), sys_days{year{2026} / December / 17});
  EXPECT_EQ(change->orders.size(), 2u);  // the sell, then the buy it filled, each once
}

// The codes differ only in their last letter, which decides the kind. An unknown letter, or an
// empty code with no letter to read, gives no kind rather than a default.
TEST(BrokerLedger, AccountLettersGiveTheKinds) {
  EXPECT_EQ(account_kind("0010001T"), AccountKind::Stock);
  EXPECT_EQ(account_kind("0010001M"), AccountKind::Margin);
  EXPECT_EQ(account_kind("0010001F"), AccountKind::Fund);
  EXPECT_EQ(account_kind("0010001B"), AccountKind::Hidden);
  EXPECT_EQ(account_kind("0010001X"), std::nullopt);
  EXPECT_EQ(account_kind(""), std::nullopt);
}


// Market orders take the brokerage's resting orders and the market's book, better price first,
// each at its own price: what cannot be taken is killed, or refuses the whole order when it must
// fill whole, and a buy never spends beyond its buying power.
TEST(BrokerLedger, MarketOrdersTakeTheOtherSideAtItsPrices) {
  const std::vector<BookLevel> offers = {{9025, 200}, {9000, 100}};  // out of order: the ledger sorts
  struct MarketCase {
    const char* name;
    // The last value asks for all or nothing. With the resting sell there are 400 shares to take,
    // so a buy of 500 takes 400 and loses the rest when it is false, and is refused when it is
    // true.
    MarketOrder order;
    std::optional<std::string> refusal;
    std::vector<std::pair<std::int64_t, std::int64_t>> fills;  // the order's, price and shares
    // An order filled in part and then killed ends Withdrawn, not Partial, as nothing of it rests.
    OrderStatus status = OrderStatus::Matched;
  } cases[] = {
      {"the resting sell at 8950 first, then the book's levels",
       {DEMO, "M1", "BBCA", 'B', 400, false}, std::nullopt, {{8950, 100}, {9000, 100}, {9025, 200}}},
      {"fill and kill takes what stands and kills the rest",
       {DEMO, "M2", "BBCA", 'B', 500, false}, std::nullopt, {{8950, 100}, {9000, 100}, {9025, 200}},
       OrderStatus::Withdrawn},
      {"fill or kill that cannot fill whole", {DEMO, "M3", "BBCA", 'B', 500, true}, "The book cannot fill the whole order", {}},
      {"a buy beyond the buying power", {MARGIN, "M4", "BBCA", 'B', 400, false}, "Insufficient buying power", {}},
      {"nothing on the other side", {DEMO, "M5", "TLKM", 'B', 100, false}, "No offers for TLKM", {}},
      {"a sell of more than the position", {DEMO, "M6", "BBCA", 'S', 100, false}, "Insufficient shares", {}},
  };
  // Taking all 400 shares costs 895,000 + 900,000 + 1,805,000 = 3,600,000. DEMO's cash covers
  // that; MARGIN's 1,000,000 counted twice does not, and its order is refused whole rather than
  // cut to what it can pay.
  for (const MarketCase& c : cases) {
    Ledger ledger = seeded();
    ASSERT_TRUE(ledger.place({SECOND, "R", "BBCA", 'S', 8950, 100}, NOW)) << c.name;
    auto change = ledger.place_market(c.order, c.order.stock == "BBCA" ? offers : std::vector<BookLevel>{}, NOW);
    if (c.refusal) {
      ASSERT_FALSE(change) << c.name;
      EXPECT_EQ(change.error().message, *c.refusal) << c.name;
      // Just the resting sell is left: a refused order is not recorded.
      EXPECT_EQ(ledger.orders().size(), 1u) << c.name;
      continue;
    }
    ASSERT_TRUE(change) << c.name << ": " << change.error().message;
    const Order& order = change->orders.front();
    EXPECT_EQ(order.status, c.status) << c.name;
    // The order takes the price of the last and worst level it reached, 9,025 here, not an
    // average.
    EXPECT_EQ(order.price, c.fills.back().first) << c.name;
    std::vector<std::pair<std::int64_t, std::int64_t>> fills;
    std::int64_t cost = 0;
    for (const Fill& f : ledger.fills()) {
      // The resting sell's own fill of the same match is in this list too; without the skip its
      // 100 at 8,950 would be counted twice.
      if (f.order_id != order.id) continue;
      fills.emplace_back(f.price, f.quantity);
      cost += f.price * f.quantity;
    }
    EXPECT_EQ(fills, c.fills) << c.name;
    EXPECT_EQ(ledger.account(DEMO)->cash, DEMO_CASH - cost) << c.name;
    // The resting sell was entered first, so it is the front, and each accepted order takes it in
    // full.
    EXPECT_EQ(ledger.order(ledger.orders().front().id)->status, OrderStatus::Matched) << c.name;
  }
}

}  // namespace
