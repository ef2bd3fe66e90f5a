// The features' stores in a real SQLite file: each feature sees only its own rows, values come back
// byte for byte whatever they hold, and a reopened file has them all again.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "feature_store.h"
#include "support/temp_dir.h"

namespace {

using kovraplus::sandbox::FeatureStore;
using kovraplus::sandbox::FeatureStores;
using Rows = std::vector<std::pair<std::string, std::string>>;

// The stores are opened twice on one file. The first set goes away with the inner scope, so what
// the second half reads can only have come from the file.
TEST(FeatureStores, EachFeatureKeepsItsOwnRowsAcrossAReopen) {
  kovraplus::test::TempDir dir;
  const auto file = dir.path() / "state.db";
  {
    auto stores = FeatureStores::open(file);
    ASSERT_TRUE(stores) << stores.error().message;
    FeatureStore& watchlist = (*stores)->of("watchlist");
    FeatureStore& alerts = (*stores)->of("alerts");
    // Asking for the same feature twice must give the same object, so a reference taken earlier
    // stays the one in use.
    EXPECT_EQ(&(*stores)->of("watchlist"), &watchlist);
    ASSERT_TRUE(watchlist.put("demo", "Main", R"(["BBCA","TLKM"])"));
    ASSERT_TRUE(watchlist.put("demo", "Banks", "[]"));
    ASSERT_TRUE(watchlist.put("demo2", "Main", R"(["ASII"])"));
    // The same owner and key in another feature is another row.
    ASSERT_TRUE(alerts.put("demo", "Main", "{}"));
    // Together with the first put of this key this must leave one row: after the reopen the list
    // has "Banks" once, with the later value.
    ASSERT_TRUE(watchlist.put("demo", "Banks", R"(["BBRI"])"));  // replaces
    ASSERT_TRUE(alerts.erase("demo", "Main"));
    // Erasing a row that was never there counts as success, so a caller need not look first.
    ASSERT_TRUE(alerts.erase("demo", "never stored"));
  }
  auto stores = FeatureStores::open(file);
  ASSERT_TRUE(stores) << stores.error().message;
  FeatureStore& watchlist = (*stores)->of("watchlist");
  auto demo = watchlist.list("demo");
  ASSERT_TRUE(demo) << demo.error().message;
  // Rows are expected in key order, not in the order they were put: "Main" went in first, yet
  // "Banks" leads.
  EXPECT_EQ(*demo, (Rows{{"Banks", R"(["BBRI"])"}, {"Main", R"(["BBCA","TLKM"])"}}));
  auto other = watchlist.get("demo2", "Main");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->value_or("<none>"), R"(["ASII"])");
  auto gone = (*stores)->of("alerts").get("demo", "Main");
  // The answer has two layers: the outer one tells whether the read worked, the inner one whether
  // there was a row. An erased row is a successful read of nothing.
  ASSERT_TRUE(gone);
  EXPECT_FALSE(gone->has_value());
  auto unknown = (*stores)->of("favourites").list("demo");
  ASSERT_TRUE(unknown);
  EXPECT_TRUE(unknown->empty());
}

TEST(FeatureStores, ValuesAndKeysAreStoredAsGivenInMemoryToo) {
  auto stores = FeatureStores::open(std::nullopt);
  ASSERT_TRUE(stores) << stores.error().message;
  FeatureStore& store = (*stores)->of("pins");
  const std::string cases[] = {
      "'); DROP TABLE feature_values; --", "quote ' and \" both", "", "ünïcödé",
  };
  // Each text serves as owner, key and value at once, so quoting that went wrong in any of the
  // three places would show.
  for (const std::string& value : cases) {
    SCOPED_TRACE(value);
    ASSERT_TRUE(store.put(value, value, value));
    auto back = store.get(value, value);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back->value_or("<none>"), value);
  }
  // The owners all differ, so four puts leave this one with a single row. The read also shows that
  // the table outlived the SQL text in the first case.
  auto all = store.list(cases[0]);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 1u);
}

}  // namespace
