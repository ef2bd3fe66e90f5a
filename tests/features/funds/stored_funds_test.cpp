// The fund list read from the session table's "mutual-fund-store" row: the state handed to the page
// in the record's key order, and the text of each way the row can fail.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "features/funds/commands.h"
#include "store/database.h"
#include "store/migrations.h"
#include "store/sqlite.h"
#include "support/feature_test.h"
#include "support/temp_dir.h"

namespace kovraplus::funds::testing {
namespace {

class StoredFunds : public kovraplus::test::FeatureTest<&commands> {
 protected:
  // Before the application is built in SetUp: its data directory is this test's own.
  kovraplus::test::AppDirs dirs;

  void SetUp() override {
    FeatureTest::SetUp();
    auto c = connection(store::Connection::Mode::CreateIfMissing);
    ASSERT_TRUE(store::apply_migrations(c, store::embedded_migrations()));
  }

  store::Connection connection(store::Connection::Mode mode = store::Connection::Mode::Existing) {
    std::filesystem::create_directories(app->dirs().app_data);
    auto c = store::Connection::open(app->dirs().app_data / store::DATABASE_FILE_NAME, mode);
    if (!c) throw std::runtime_error(c.error().message);
    return std::move(*c);
  }

  void run(const std::string& sql) {
    auto c = connection();
    if (!c.execute_batch(sql)) throw std::runtime_error("not run: " + sql);
  }

  void store_content(const std::string& content) {
    auto c = connection();
    std::vector<store::Value> row{std::string("mutual-fund-store"), content};
    if (!c.execute("INSERT OR REPLACE INTO session (name, content) VALUES ($1, $2);", row)) {
      throw std::runtime_error("session row not written");
    }
  }

  void expect_failure(const std::string& text) {
    auto answer = call("read_all_mutual_fund", "{}");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, "\"" + text + "\"");
  }
};

// One fund as the page's store writes it: keys in another order, an extra one, optionals left out.
constexpr const char* FUND =
    R"({"typeDesc":"Equity","type":"5","topupMinVal":100000,"subcrMinVal":100000,"shortname":"S","sharpe1y":1,)"
    R"("rank6m":1,"rank5y":2,"rank3y":3,"rank1y":4,"perfYtd":0.5,"perfMtd":0,"perf6m":0,"perf5y":0,"perf3y":0,)"
    R"("perf3m":0,"perf1y":12.5,"perf1w":0,"perf1m":0,"perf1d":-0.25,"nav":"1000","name":"N","miName":"M",)"
    R"("miLogo":"L","miId":"MI","id":"MF01","aumUnit":7,"aumMiDollar":6,"aumMi":5,"aum":null,"miShortName":"X"})";

TEST_F(StoredFunds, TheStoredStateReachesThePageInTheRecordsOrder) {
  store_content(std::string(R"({"version":0,"state":{"orderListMF":[],"listMutualFund":[)") + FUND + "]}}");
  auto answer = call("read_all_mutual_fund", R"({"ignored":true})");
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json,
            R"({"listMutualFund":[{"aum":null,"aumMi":5,"aumMiDollar":6,"aumUnit":7,"id":"MF01","mfAge":null,)"
            R"("mfLaunchDate":null,"miId":"MI","miLogo":"L","miName":"M","name":"N","nav":"1000","navDate":null,)"
            R"("perf1d":-0.25,"perf1m":0.0,"perf1w":0.0,"perf1y":12.5,"perf3m":0.0,"perf3y":0.0,"perf5y":0.0,)"
            R"("perf6m":0.0,"perfMtd":0.0,"perfYtd":0.5,"rFeeAfter":null,"rFeeBefore":null,"rank1y":4,"rank3y":3,)"
            R"("rank5y":2,"rank6m":1,"sharpe1y":1.0,"shortname":"S","subcrMinVal":100000,"topupMinVal":100000,)"
            R"("type":"5","typeDesc":"Equity"}]})");
}

TEST_F(StoredFunds, EachFailureHasItsOwnText) {
  expect_failure("No row found for `mutual-fund-store` in the database.");

  // A document that does not fit, a fractional integer, a missing version, and NULL content.
  const std::string undecodable = "Unable to deserialize record to `AllMutual` struct";
  store_content(R"({"state":{"listMutualFund":[]}})");
  expect_failure(undecodable);
  std::string fractional = std::string(R"({"version":0,"state":{"listMutualFund":[)") + FUND + "]}}";
  fractional.replace(fractional.find(R"("aumMi":5)"), 9, R"("aumMi":5.5)");
  store_content(fractional);
  expect_failure(undecodable);
  store_content(R"({"version":0,"state":{"listMutualFund":[]}} x)");
  expect_failure(undecodable);
  run("UPDATE session SET content = NULL WHERE name = 'mutual-fund-store';");
  expect_failure(undecodable);

  // Bytes are not text (a number would be stored as text: the column has text affinity).
  run("UPDATE session SET content = X'7B7D' WHERE name = 'mutual-fund-store';");
  auto number = call("read_all_mutual_fund", "{}");
  EXPECT_FALSE(number.ok);
  EXPECT_TRUE(number.json.starts_with("\"Error extracting value from the database: ")) << number.json;

  // No database file: the pool connects at its first query.
  std::filesystem::remove(app->dirs().app_data / store::DATABASE_FILE_NAME);
  auto no_file = call("read_all_mutual_fund", "{}");
  EXPECT_FALSE(no_file.ok);
  EXPECT_TRUE(no_file.json.starts_with("\"Error querying database: ")) << no_file.json;
  EXPECT_TRUE(gateway.requests().empty());
}

}  // namespace
}  // namespace kovraplus::funds::testing
