// The brokerage's SQLite file: a restarted desk finds its orders, fills, cash and positions, keeps
// its numbering, and a file it cannot read fails the start instead of starting empty.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "brokerage/desk.h"
#include "brokerage/store.h"
#include "records.h"
#include "support/temp_dir.h"

namespace {

using namespace kovraplus::sandbox;
using namespace kovraplus::sandbox::brokerage;
using namespace std::chrono;

// Saves a ledger to a SQLite file, opens the file again and compares what comes back. The first
// test goes through the desk, which stores its changes without a call to save; the second uses the
// store directly, with a ledger that already holds fills; the third gives the desk a file that is
// no database. An inner block ends the first owner before the reopening, so the state can come
// only from the disk.
const TradingTime STORE_TIME{sys_days{year{2026} / December / 15}, 10 * 3600 + 5};

std::vector<DemoUser> two_users() {
  std::vector<DemoUser> users;
  for (const auto& u : built_in_users()) {
    if (u.username == "demo" || u.username == "demo2") users.push_back(u);
  }
  return users;
}

TEST(BrokerStore, ARestartedDeskFindsItsLedger) {
  kovraplus::test::TempDir dir;
  const auto file = dir.path() / "state.db";
  std::string resting;
  Ledger before;
  {
    auto desk = Desk::create(two_users(), file);
    ASSERT_TRUE(desk.ok()) << desk.error().message;
    ASSERT_TRUE((*desk)->place({"0010001T", "R1", "BBCA", 'B', 9000, 300}, STORE_TIME).ok());
    auto rest = (*desk)->place({"0010006T", "R2", "TLKM", 'B', 3000, 100}, STORE_TIME);
    ASSERT_TRUE(rest.ok());
    resting = rest->orders.front().id;
    // Amends a stored order, so the restart must bring back the new price, size and reference
    // under the old id.
    ASSERT_TRUE((*desk)->amend({resting, "R3", 3010, 200}, STORE_TIME).ok());
    before = (*desk)->read([](const Ledger& l) { return l; });
  }
  // The same users are passed again, but the stored state must win over their opening accounts.
  auto desk = Desk::create(two_users(), file);
  ASSERT_TRUE(desk.ok()) << desk.error().message;
  const Ledger after = (*desk)->read([](const Ledger& l) { return l; });
  EXPECT_EQ(after.orders(), before.orders());
  EXPECT_EQ(after.accounts(), before.accounts());
  const Order* amended = after.order(resting);
  ASSERT_NE(amended, nullptr);
  EXPECT_EQ(amended->price, 3010);
  EXPECT_EQ(amended->quantity, 200);
  EXPECT_EQ(amended->client_ref, "R3");
  EXPECT_EQ(amended->entered, STORE_TIME);
  // The restored order still holds its 200 times 3,010, or 602,000.
  EXPECT_EQ(after.buying_power("0010006T"), STOCK_OPENING_CASH - 3010 * 200);
  EXPECT_EQ(after.account("0010006M")->user, "demo2");
  EXPECT_EQ(after.account("0010001B")->cash, 0);
  // A new order after the restart takes the next number, not one of the stored ones.
  auto next = (*desk)->place({"0010001T", "R4", "BBCA", 'B', 9000, 100}, STORE_TIME);
  ASSERT_TRUE(next.ok());
  for (const Order& o : before.orders()) EXPECT_NE(o.id, next->orders.front().id);
}

TEST(BrokerStore, FillsAndPositionsSurviveARestart) {
  kovraplus::test::TempDir dir;
  const auto file = dir.path() / "state.db";
  // The average with a fraction, the account without cash and the numbering from 7 each show a
  // value that rounding or a default would change.
  Ledger ledger({{"0010001T", "demo", 1'000'000}, {"0010006T", "demo2", 0}}, {{"0010006T", "BBCA", 500, 8000.5}}, {}, {}, 7);
  ASSERT_TRUE(ledger.place({"0010001T", "A", "BBCA", 'B', 900, 100}, STORE_TIME).ok());
  // Fills 100 against the buy and rests with 200, so the file gets a filled order, a partly filled
  // one and two fills.
  ASSERT_TRUE(ledger.place({"0010006T", "B", "BBCA", 'S', 900, 300}, STORE_TIME).ok());
  {
    auto store = LedgerStore::open(file);
    ASSERT_TRUE(store.ok()) << store.error().message;
    auto empty = store->load();
    ASSERT_TRUE(empty.ok());
    // A new file loads as a success without a ledger, which is kept apart from a failure to read.
    EXPECT_FALSE(empty->has_value());
    ASSERT_TRUE(store->save(ledger).ok());
  }
  auto store = LedgerStore::open(file);
  ASSERT_TRUE(store.ok());
  auto loaded = store->load();
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  ASSERT_TRUE(loaded->has_value());
  const Ledger& back = **loaded;
  EXPECT_EQ(back.accounts(), ledger.accounts());
  EXPECT_EQ(back.positions(), ledger.positions());
  EXPECT_EQ(back.orders(), ledger.orders());
  EXPECT_EQ(back.fills(), ledger.fills());
  EXPECT_EQ(back.next_number(), ledger.next_number());
  EXPECT_EQ(back.fills().front().settlement, sys_days{year{2026} / December / 17});
}

TEST(BrokerStore, AFileThatIsNotADatabaseFailsTheStart) {
  kovraplus::test::TempDir dir;
  const auto file = dir.path() / "state.db";
  // The temporary stream closes at the end of this statement, so the text is in the file before
  // the desk opens it.
  std::ofstream(file) << "not a database at all, just some text that is long enough";
  auto desk = Desk::create(two_users(), file);
  ASSERT_FALSE(desk.ok());
  EXPECT_NE(desk.error().message.find("state.db"), std::string::npos);
}

}  // namespace
