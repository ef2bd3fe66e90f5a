/*
 * Checks that the embedded SQL scripts build the expected schema, can be run again on a file that
 * already has it, and bring an older file up to date without losing rows. Scripts are picked by
 * file name, sorted by name and run statement by statement, and the first error ends the run. A
 * repeated run executes scripts whose effects are already there, so a script has to tolerate that,
 * through IF NOT EXISTS or a run-if guard in its first line. The file itself must exist
 * beforehand, which is why the tests call create_file() first.
 */
#include "store/migrations.h"

#include <gtest/gtest.h>

#include "store_fixture.h"

namespace kovraplus::store {
namespace {

using testing::run;
using testing::StoreTest;
using Rows = std::vector<std::vector<std::string>>;

class Migrations : public StoreTest {
 protected:
  // A fatal assertion in a helper leaves only the helper, so after a failure here the test itself
  // goes on and fails again at its next step.
  void create_file() { ASSERT_TRUE(Connection::open(db_path(), Connection::Mode::CreateIfMissing)); }

  Rows schema() { return query("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"); }
  // Rows come in declaration order (cid), so the last one is the column added last. The name
  // notnull is quoted because NOTNULL is an SQLite keyword, and an SQL NULL is shown as the text
  // "NULL".
  Rows columns(const std::string& table) {
    return query("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) ORDER BY cid",
                 {table});
  }
  std::vector<std::string> names(const std::string& type) {
    std::vector<std::string> out;
    for (auto& r : query("SELECT name FROM sqlite_master WHERE type = ? ORDER BY name", {type}))
      out.push_back(r[0]);
    return out;
  }
};

TEST(MigrationFiles, TheSixScriptsAreEmbeddedAndRunInNameOrder) {
  std::vector<std::string> order;
  for (const auto& f : migration_order(embedded_migrations())) order.emplace_back(f.name);
  EXPECT_EQ(order, (std::vector<std::string>{
                       "001_initialize_tables.sql", "002_create_widgets_table.sql",
                       "003_create_notification_table.sql", "004_create_dev_api_status_table.sql",
                       "005_add_notation_code.sql", "006_drop_all_notation_table.sql"}));
}

// The suffix is matched by exact case and needs at least one character before it, so ".sql" alone
// and "001_a.SQL" are both left out.
TEST(MigrationFiles, OnlyFilesEndingInSqlWithANameCount) {
  struct Case {
    const char* name;
    bool migration;
  } cases[] = {{"001_a.sql", true},      {"x.sql", true},  {".sql", false},   {"001_a.SQL", false},
               {"001_a.sql.bak", false}, {"001_a", false}, {"a.b.sql", true}, {"readme.md", false}};
  for (const auto& c : cases) EXPECT_EQ(is_migration_file(c.name), c.migration) << c.name;
}

TEST_F(Migrations, AFreshFileGetsEveryTableWithNotationCodeLast) {
  create_file();
  ASSERT_TRUE(run(run_migrations(url())));

  // SQLite adds sqlite_sequence itself once a table uses AUTOINCREMENT, and the sqlite_autoindex
  // entries below for primary key or unique constraints, so no script names them.
  EXPECT_EQ(names("table"), (std::vector<std::string>{"all_stock", "dev_api_status", "notifications",
                                                      "session", "sqlite_sequence", "widgets"}))
      << "all_notation is created and dropped again in the same run";
  EXPECT_EQ(
      names("index"),
      (std::vector<std::string>{
          "idx_all_stock_id", "idx_all_stock_stockcode", "idx_notifications_id", "idx_session_name",
          "idx_widgets_id", "idx_widgets_position_x", "idx_widgets_position_y", "idx_widgets_window_id",
          "sqlite_autoindex_dev_api_status_1", "sqlite_autoindex_session_1", "sqlite_autoindex_widgets_1"}));

  // Each row reads name, type, not-null flag, default and primary key position. The key column
  // shows 0 for not-null because SQLite does not imply NOT NULL for a text primary key.
  EXPECT_EQ(columns("session"),
            (Rows{{"name", "TEXT", "0", "NULL", "1"},
                  {"content", "TEXT", "0", "NULL", "0"},
                  {"timestamp", "INTEGER", "1", "CAST(strftime('%s', 'now') AS INTEGER)", "0"}}));
  auto stock = columns("all_stock");
  ASSERT_EQ(stock.size(), 19u);
  std::vector<std::string> stock_names;
  for (auto& c : stock) stock_names.push_back(c[0]);
  EXPECT_EQ(stock_names,
            (std::vector<std::string>{"id", "stockcode", "marketid", "stockname", "haircut", "is_margin",
                                      "is_short_sell", "sector", "listed_date", "reff_price", "lot_size",
                                      "is_syariah", "seq_no", "status", "stock_type", "remarks", "notation",
                                      "is_accellrt", "notation_code"}));
  // Index 18 is the nineteenth column. ALTER TABLE appends, so notation_code can only be last.
  EXPECT_EQ(stock[18], (std::vector<std::string>{"notation_code", "TEXT", "0", "NULL", "0"}));
  EXPECT_EQ(columns("dev_api_status"),
            (Rows{{"id", "TEXT", "1", "NULL", "1"}, {"is_uat", "INTEGER", "1", "NULL", "0"}}));

  // Defaults as the page relies on them, "center" included.
  exec(
      "INSERT INTO widgets (id, label) VALUES ('w|u', 'Order');"
      "INSERT INTO notifications (title) VALUES ('t');"
      "INSERT INTO session (name) VALUES ('k');"
      "INSERT INTO dev_api_status (id, is_uat) VALUES (1, 1);");
  EXPECT_EQ(query("SELECT position_x, position_y, z_index, width, height, is_hidden FROM widgets"),
            (Rows{{"center", "center", "0", "0", "0", "0"}}));
  auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  auto stamped = query("SELECT timestamp FROM notifications UNION ALL SELECT timestamp FROM session");
  for (auto& r : stamped) EXPECT_LE(std::abs(std::stoll(r[0]) - now), 5) << "Unix seconds of insertion";
  // The id column is TEXT, so the inserted number 1 is stored as '1'. SQLite gives the literal in
  // this comparison text affinity too, and the row is found.
  EXPECT_EQ(query("SELECT is_uat FROM dev_api_status WHERE id = 1"), (Rows{{"1"}}));
}

TEST_F(Migrations, RunningAgainChangesNeitherSchemaNorRows) {
  create_file();
  ASSERT_TRUE(run(run_migrations(url())));
  exec(
      "INSERT INTO session (name, content, timestamp) VALUES ('username', 'budi', 100);"
      "INSERT INTO all_stock (stockcode, stockname, notation_code) VALUES ('BBCA', 'Bank', 'X');"
      "INSERT INTO widgets (id, label) VALUES ('w', 'l');");
  auto before_schema = schema();
  // Both halves of a UNION ALL need the same number of columns. The session table has exactly
  // three, so three are picked from all_stock, and a column added to session would break this
  // query.
  auto before_rows =
      query("SELECT * FROM session UNION ALL SELECT stockcode, stockname, notation_code FROM all_stock");

  auto second = run(run_migrations(url()));
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(schema(), before_schema);
  EXPECT_EQ(
      query("SELECT * FROM session UNION ALL SELECT stockcode, stockname, notation_code FROM all_stock"),
      before_rows);
  EXPECT_EQ(query("SELECT COUNT(*) FROM widgets"), (Rows{{"1"}}));
}

TEST_F(Migrations, AnOlderFileGainsNotationCodeAndKeepsItsRows) {
  create_file();
  // The schema of a file written before notation_code existed.
  auto connection = connect();
  std::vector<MigrationFile> older;
  for (const auto& f : migration_order(embedded_migrations())) {
    // Text comparison puts "004_create..." below "005", but "005_add..." above it because it is
    // longer with the same start. Scripts 001 to 004 are kept, which gives the 18 columns checked
    // below.
    if (f.name < std::string_view("005")) older.push_back(f);
  }
  ASSERT_TRUE(apply_migrations(connection, older));
  exec("INSERT INTO all_stock (stockcode, stockname, lot_size) VALUES ('TLKM', 'Telkom', 100);");
  ASSERT_EQ(columns("all_stock").size(), 18u);

  // The whole set runs here, so the first four scripts meet their own tables again before 005 adds
  // the column. Rows already stored read NULL in it.
  ASSERT_TRUE(run(run_migrations(url())));
  EXPECT_EQ(columns("all_stock").back()[0], "notation_code");
  EXPECT_EQ(query("SELECT stockcode, stockname, lot_size, notation_code FROM all_stock"),
            (Rows{{"TLKM", "Telkom", "100", "NULL"}}));
}

// Order comes from the names alone, and the first failing statement stops the run with the
// statements before it in effect.
TEST_F(Migrations, TheFirstFailureStopsTheRunAndKeepsWhatRanBefore) {
  create_file();
  const MigrationFile files[] = {
      {"003_c.sql", "CREATE TABLE c (x);"},
      {"002_b.sql", "CREATE TABLE b1 (x); CREATE INDEX i ON b1 (missing); CREATE TABLE b2 (x);"},
      {"notes.txt", "this is not SQL"},
      {"001_a.sql", "CREATE TABLE a (x);"},
  };
  auto connection = connect();
  auto r = apply_migrations(connection, files);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "no such column: missing");
  // Sorted by name, 001 creates a, then 002 creates b1 and fails on its index. Neither b2 nor c is
  // reached, b1 is not rolled back, and notes.txt is passed over by its name.
  EXPECT_EQ(names("table"), (std::vector<std::string>{"a", "b1"}));
}

TEST_F(Migrations, ARunIfGuardSkipsItsScriptWhenItAnswersZero) {
  create_file();
  const MigrationFile files[] = {
      {"001.sql", "CREATE TABLE IF NOT EXISTS t (x);"},
      {"002.sql",
       "-- run-if: SELECT COUNT(*) = 0 FROM pragma_table_info('t') WHERE name = 'y'\n"
       "ALTER TABLE t ADD COLUMN y TEXT;"},
  };
  auto connection = connect();
  // On the first run no column y exists, so the guard's COUNT(*) = 0 answers 1 and the ALTER runs.
  // On the second the count is 1, the guard answers 0 and the script is skipped, where a repeated
  // ALTER would fail on the duplicate column.
  ASSERT_TRUE(apply_migrations(connection, files));
  ASSERT_TRUE(apply_migrations(connection, files)) << "the second run skips the ALTER";
  EXPECT_EQ(columns("t").size(), 2u);
}

TEST_F(Migrations, AMissingFileFailsTheRun) {
  // No create_file() comes before this call: migrating never makes the database file, so a missing
  // one is an error and not an empty start.
  auto r = run(run_migrations(url()));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "unable to open database file");
}

}  // namespace
}  // namespace kovraplus::store
