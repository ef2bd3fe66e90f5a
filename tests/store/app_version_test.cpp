/*
 * Runs check_app_version against a migrated database file and compares its result with the
 * app_version row then found in the session table. Planted rows carry timestamp 5, so a changed
 * timestamp reveals a write and a kept one reveals none.
 */
#include "store/app_version.h"

#include <gtest/gtest.h>

#include "store/migrations.h"
#include "store_fixture.h"

namespace kovraplus::store {
namespace {

using testing::run;
using testing::StoreTest;
using Rows = std::vector<std::vector<std::string>>;

class AppVersion : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(Connection::open(db_path(), Connection::Mode::CreateIfMissing));
    ASSERT_TRUE(run(run_migrations(url())));
  }
  Rows stored() { return query("SELECT content, timestamp FROM session WHERE name = 'app_version'"); }
};

TEST_F(AppVersion, RecordsTheVersionWhenMissingOrDifferent) {
  struct Case {
    // The match is exact: "1.12.0 " with its trailing space and "v1.12.0" both count as different
    // and are replaced by "1.12.0".
    const char* stored;  // nullptr: no row
  } cases[] = {{nullptr}, {"1.11.3"}, {"1.12.0 "}, {"v1.12.0"}};
  for (const auto& c : cases) {
    // Clears the row the previous case left, so the nullptr case starts with none.
    exec("DELETE FROM session;");
    if (c.stored)
      exec(std::string("INSERT INTO session (name, content, timestamp) VALUES ('app_version', '") + c.stored +
           "', 5);");
    auto r = run(check_app_version(app()));
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, "App version updated");
    auto row = stored();
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0][0], "1.12.0");
    EXPECT_NE(row[0][1], "5") << "the write refreshes the timestamp";
  }
  // Read once after the loop, so it proves that at least one case logged the update, not each.
  EXPECT_NE(log_text().find("[INFO] updating app version and reset UI settings"), std::string::npos);
}

TEST_F(AppVersion, TheSameVersionWritesNothing) {
  exec("INSERT INTO session (name, content, timestamp) VALUES ('app_version', '1.12.0', 5);");
  auto r = run(check_app_version(app()));
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "Successful");
  EXPECT_EQ(stored(), (Rows{{"1.12.0", "5"}}));
}

TEST_F(AppVersion, ANullVersionIsAnExtractionErrorAndStays) {
  exec("INSERT INTO session (name, content, timestamp) VALUES ('app_version', NULL, 5);");
  auto r = run(check_app_version(app()));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.starts_with("Error extracting value from the database: "))
      << r.error().message;
  // query() shows SQL NULL as the text "NULL"; the failed check leaves the row unrepaired.
  EXPECT_EQ(stored(), (Rows{{"NULL", "5"}}));
}

TEST_F(AppVersion, NoFileIsAQueryError) {
  // Removes the file SetUp created; the error shows that the check does not recreate it.
  std::filesystem::remove(db_path());
  auto r = run(check_app_version(app()));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "Error querying database: unable to open database file");
}

}  // namespace
}  // namespace kovraplus::store
