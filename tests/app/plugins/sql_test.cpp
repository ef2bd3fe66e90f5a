// The page's SQL on the program's database file, with another connection writing to it as the
// core does.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/plugins/plugin_fixture.h"
#include "store/database.h"
#include "store/sqlite.h"

namespace kovraplus::framework::plugins::test {
namespace {

// Each test starts on a database file of its own. SetUp creates the tables without IF NOT EXISTS,
// so a file kept from an earlier test would fail there. The page's side goes through `app`, the
// program's side through `core`, and both work on the same file.
class Sql : public ::testing::Test {
 protected:
  void SetUp() override {
    // The flag picks the form of the address: true gives the string the page sends as `db`, false
    // the one that Connection::open takes.
    auto url = store::database_url(app.app(), true);
    ASSERT_TRUE(url);
    db_url = *url;
    auto path = store::database_url(app.app(), false);
    ASSERT_TRUE(path);
    db_path = *path;
    auto c = store::Connection::open(db_path, store::Connection::Mode::CreateIfMissing);
    ASSERT_TRUE(c) << c.error().message;
    // WAL mode is kept in the database file, so connections opened later work in it too.
    // PageStatementsRunWhileTheCoreWrites depends on it: under a rollback journal a reader and a
    // committing writer can block each other.
    ASSERT_TRUE(
        c->execute_batch("PRAGMA journal_mode=WAL;"
                         "CREATE TABLE session (key TEXT PRIMARY KEY, content TEXT);"
                         "CREATE TABLE notifications (id INTEGER PRIMARY KEY, title TEXT, timestamp INTEGER);"
                         "CREATE TABLE kinds (i INTEGER, r REAL, t TEXT, n TEXT, b BLOB);"));
    // The connection stays open for the test body, which uses it to write behind the page's back.
    core.emplace(std::move(*c));
  }

  // `values` is pasted in as raw JSON, so a caller must pass a valid array and quote its own
  // strings, while `db` and `query` are quoted here by json_text.
  std::string args(const std::string& query, const std::string& values = "[]") {
    return "{\"db\":" + json_text(db_url) + ",\"query\":" + json_text(query) + ",\"values\":" + values + "}";
  }
  // Reads are sent from "main" and writes from "sub-1", so a test that uses both also shows that
  // two windows reach the same database.
  Answer select(const std::string& query, const std::string& values = "[]") {
    return app.call("main", "plugin:sql|select", args(query, values));
  }
  Answer execute(const std::string& query, const std::string& values = "[]") {
    return app.call("sub-1", "plugin:sql|execute", args(query, values));
  }

  // Members are destroyed in reverse order, so the core's connection closes before the application
  // is torn down.
  PluginApp app;
  std::string db_url;
  std::string db_path;
  std::optional<store::Connection> core;
};

TEST_F(Sql, LoadAnswersTheAddressOfTheProgramsDatabaseOnly) {
  Answer loaded = app.call("main", "plugin:sql|load", "{\"db\":" + json_text(db_url) + "}");
  ASSERT_TRUE(loaded.ok) << loaded.json;
  EXPECT_EQ(loaded.json, json_text(db_url));

  kovraplus::test::TempDir other;
  const std::string elsewhere = "sqlite://" + (other.path() / "other.db").string();
  // Three near misses: a real path elsewhere, an in-memory database and a bare file name. The
  // error repeats the address just as the page sent it.
  for (const std::string& db :
       {elsewhere, std::string("sqlite::memory:"), std::string("sqlite://kovraplus.db")}) {
    Answer refused = app.call("main", "plugin:sql|load", "{\"db\":" + json_text(db) + "}");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.text(), "database " + db + " is not the application's database");
  }
  // The refusal has to come before any open, since opening could leave an empty file behind.
  EXPECT_FALSE(std::filesystem::exists(other.path() / "other.db"));
  // The address is checked on select as well, not only on load. SELECT 1 needs no table, so only
  // the address can make this call fail.
  Answer select_elsewhere =
      app.call("main", "plugin:sql|select",
               "{\"db\":" + json_text(elsewhere) + ",\"query\":\"SELECT 1\",\"values\":[]}");
  EXPECT_FALSE(select_elsewhere.ok);
}

TEST_F(Sql, ExecuteAndSelectBindValuesByPosition) {
  Answer inserted =
      execute("INSERT INTO session (key, content) VALUES ($1, $2)", R"(["last_whats_new", "1.12.0"])");
  ASSERT_TRUE(inserted.ok) << inserted.json;
  // The first number is the count of changed rows; the delete at the end of this test matches
  // nothing and gets 0 there.
  EXPECT_EQ(inserted.json, "[1,1]");

  // $2 before $1 in the text still takes the second value.
  Answer swapped = execute("INSERT INTO session (content, key) VALUES ($2, $1)", R"(["notif_price", "1"])");
  ASSERT_TRUE(swapped.ok) << swapped.json;
  // $1 takes "notif_price" and the bare ? takes "last_whats_new". ORDER BY then puts the second
  // value's row first, so the order of the answer says nothing about the binding.
  Answer rows = select("SELECT key, content FROM session WHERE key = $1 OR key = ? ORDER BY key",
                       R"(["notif_price", "last_whats_new"])");
  ASSERT_TRUE(rows.ok) << rows.json;  // a bare "?" after "$1" takes the next place
  EXPECT_EQ(rows.json,
            R"([{"key":"last_whats_new","content":"1.12.0"},{"key":"notif_price","content":"1"}])");
  // SQLite treats $1 and $2 as names and numbers them by first appearance. Bound in that order,
  // the swapped insert would have stored key "1" with content "notif_price", and this select would
  // find no row.
  Answer row = select("SELECT key, content FROM session WHERE key = $1", R"(["notif_price"])");
  ASSERT_TRUE(row.ok) << row.json;
  EXPECT_EQ(row.json, R"([{"key":"notif_price","content":"1"}])");

  // Quotes and SQL in a value are stored as written.
  const std::string hostile = "x'); DROP TABLE session; --";
  // The JSON null is bound as SQL NULL and comes back as null below, not as the text "null".
  ASSERT_TRUE(
      execute("INSERT INTO session (key, content) VALUES (?, ?)", "[" + json_text(hostile) + ",null]").ok);
  Answer back = select("SELECT content FROM session WHERE key = ?", "[" + json_text(hostile) + "]");
  EXPECT_EQ(back.json, R"([{"content":null}])");
  // This select would fail if the DROP TABLE inside the value had run.
  EXPECT_TRUE(select("SELECT count(*) AS n FROM session").ok);

  Answer deleted = execute("DELETE FROM notifications where timestamp < ?", "[1700000000]");
  ASSERT_TRUE(deleted.ok) << deleted.json;
  // Only the start is compared, which leaves the second number of the answer out of the check.
  EXPECT_EQ(deleted.json.substr(0, 3), "[0,");
}

TEST_F(Sql, ValuesMustFitTheStatement) {
  struct Case {
    std::string query, values, error;
  };
  // The count wanted is the highest position used, not the number of placeholders: $2 alone asks
  // for 2 values. Too many values are refused just as too few are, and a named parameter such as
  // :key is refused because an array gives it no position.
  for (const Case& c : std::vector<Case>{
           {"SELECT * FROM session WHERE key = $1", "[]", "the statement takes 1 values, 0 given"},
           {"SELECT * FROM session WHERE key = $2", R"(["a"])", "the statement takes 2 values, 1 given"},
           {"SELECT * FROM session WHERE key = ?", R"(["a","b"])", "the statement takes 1 values, 2 given"},
           {"SELECT * FROM session WHERE key = :key", R"(["a"])",
            "parameter :key has no position; use $1, $2, ... or ?"},
           {"SELECT 1; DROP TABLE session", "[]", "only one statement is allowed per call"},
           {"   ", "[]", "the query holds no statement"},
       }) {
    SCOPED_TRACE(c.query);
    Answer a = select(c.query, c.values);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text(), c.error);
  }
  // The refused second statement never ran; a trailing comment is not a statement.
  Answer still = select("SELECT count(*) AS n FROM session; -- the session rows");
  ASSERT_TRUE(still.ok) << still.json;
  EXPECT_EQ(still.json, R"([{"n":0}])");
}

TEST_F(Sql, ColumnsMapToJsonByTheirStorageClass) {
  // The row is written by the core, so the stored types don't depend on how the page's JSON is
  // bound. 9007199254740993 is 2^53 + 1, the first whole number a double can't hold; a detour
  // through a double would give ...992. The blob comes back as an array of its byte values.
  ASSERT_TRUE(core->execute("INSERT INTO kinds VALUES (?, ?, ?, ?, ?)",
                            std::vector<store::Value>{std::int64_t{9007199254740993}, 2.5,
                                                      std::string("teks"), nullptr, store::Blob{0, 255}})
                  .
                  operator bool());
  Answer a = select("SELECT i, r, t, n, b FROM kinds");
  ASSERT_TRUE(a.ok) << a.json;
  EXPECT_EQ(a.json, R"([{"i":9007199254740993,"r":2.5,"t":"teks","n":null,"b":[0,255]}])");
  // A JSON true is stored as 1, 1.0 stays a real, and an object is stored as its JSON text. That
  // text is read back as a string with escaped quotes, not as a nested object. The row has rowid 2
  // because the core's row above took 1.
  ASSERT_TRUE(execute("INSERT INTO kinds (i, r, t) VALUES ($1, $2, $3)", R"([true, 1.0, {"a":[1]}])").ok);
  Answer b = select("SELECT i, r, t FROM kinds WHERE rowid = 2");
  EXPECT_EQ(b.json, R"([{"i":1,"r":1.0,"t":"{\"a\":[1]}"}])");
}

TEST_F(Sql, PageStatementsRunWhileTheCoreWrites) {
  // The core holds a write transaction: the page still reads (WAL), without its uncommitted row.
  ASSERT_TRUE(core->execute("BEGIN IMMEDIATE"));
  ASSERT_TRUE(core->execute("INSERT INTO session (key, content) VALUES ('core', 'pending')"));
  Answer during = select("SELECT key FROM session");
  ASSERT_TRUE(during.ok) << during.json;
  EXPECT_EQ(during.json, "[]");
  // The next select sees the row at once, so the page's side holds no old read snapshot open
  // between calls.
  ASSERT_TRUE(core->execute("COMMIT"));
  EXPECT_EQ(select("SELECT key FROM session").json, R"([{"key":"core"}])");

  // Then both write at once, the page waiting out the core's short transactions.
  constexpr int ROUNDS = 200;
  // The writer thread only sets this flag and leaves the judging to the test's own thread, which
  // reads it after the join.
  std::atomic<bool> core_failed{false};
  std::thread writer([&] {
    // The thread opens its own connection instead of sharing `core`, so the two sides compete for
    // the file's single write lock.
    auto c = store::Connection::open(db_path);
    if (!c) {
      core_failed = true;
      return;
    }
    // No transaction is opened around the loop, so each insert commits by itself and frees the
    // write lock between rounds, which lets the page's inserts in.
    for (int i = 0; i < ROUNDS; ++i) {
      auto r = c->execute("INSERT INTO notifications (title, timestamp) VALUES (?, ?)",
                          std::vector<store::Value>{std::string("core"), std::int64_t{i}});
      if (!r) core_failed = true;
    }
  });
  int page_rows = 0;
  for (int i = 0; i < 50; ++i) {
    Answer a = execute("INSERT INTO notifications (title, timestamp) VALUES ($1, $2)",
                       "[\"page\"," + std::to_string(i) + "]");
    EXPECT_TRUE(a.ok) << a.json;
    // Only inserts answered with ok are counted. The total below then shows both a row that was
    // reported stored but lost and one that was reported failed but stored.
    if (a.ok) ++page_rows;
    EXPECT_TRUE(select("SELECT count(*) AS n FROM notifications WHERE title = $1", R"(["core"])").ok);
  }
  // The join has to come before the final count, or the core's rows might not have reached 200
  // yet.
  writer.join();
  EXPECT_FALSE(core_failed);
  Answer total = select("SELECT title, count(*) AS n FROM notifications GROUP BY title ORDER BY title");
  EXPECT_EQ(total.json,
            R"([{"title":"core","n":200},{"title":"page","n":)" + std::to_string(page_rows) + "}]");
}

// The program's own session table, as the migrations make it, with the push registration's rows.
class SqlHiddenRows : public Sql {
 protected:
  void SetUp() override {
    // The base SetUp must run first: it opens `core` and creates the session table that is
    // replaced here.
    Sql::SetUp();
    // The two registration rows are the ones to hide. The third is an ordinary row, which shows
    // that the filter lets other rows through.
    ASSERT_TRUE(core->execute_batch(
        "DROP TABLE session;"
        "CREATE TABLE session (name TEXT PRIMARY KEY, content TEXT, timestamp INTEGER NOT NULL DEFAULT 0);"
        "INSERT INTO session (name, content) VALUES ('registration_fcm', 'sealed-prod'),"
        " ('registration_fcm_uat', 'sealed-dev'), ('notification_trade_done', '1');"));
  }
};

TEST_F(SqlHiddenRows, ThePageNeverReadsThePushRegistration) {
  // An unqualified read isn't refused: the hidden rows are just left out, and asking for one by
  // name gives an empty result, as if it didn't exist.
  Answer all = select("SELECT name, content FROM session ORDER BY name");
  ASSERT_TRUE(all.ok) << all.json;
  EXPECT_EQ(all.json, R"([{"name":"notification_trade_done","content":"1"}])");
  Answer named = select("SELECT content FROM session WHERE name = $1 LIMIT 1", R"(["registration_fcm"])");
  ASSERT_TRUE(named.ok) << named.json;
  EXPECT_EQ(named.json, "[]");
  // Every other way to the rows is refused outright.
  for (const char* query : {"SELECT content FROM main.session WHERE name = 'registration_fcm'",
                            "SELECT content FROM \"MAIN\".\"SESSION\"",
                            "WITH s AS (SELECT * FROM main.session) SELECT content FROM s"}) {
    Answer refused = select(query);
    EXPECT_FALSE(refused.ok) << query << ": " << refused.json;
  }
  // The first two try to give the name session to a view and a trigger. The last two would copy
  // its content into notifications, a table the page can read.
  for (const char* statement :
       {"CREATE VIEW session AS SELECT 1",
        "CREATE TRIGGER session AFTER INSERT ON notifications BEGIN SELECT 1; END",
        "INSERT INTO notifications (title) SELECT content FROM session WHERE name = 'registration_fcm'",
        "UPDATE notifications SET title = (SELECT content FROM session LIMIT 1)"}) {
    Answer refused = execute(statement);
    EXPECT_FALSE(refused.ok) << statement << ": " << refused.json;
  }
  // A view of the page's own may stand, but reads nothing through it.
  ASSERT_TRUE(execute("CREATE VIEW leak AS SELECT * FROM main.session").ok);
  EXPECT_FALSE(select("SELECT content FROM leak").ok);
}

TEST_F(SqlHiddenRows, ThePageStillWritesAndReadsItsOwnRows) {
  ASSERT_TRUE(execute("INSERT OR REPLACE INTO session (name, content) VALUES ($1, $2)", R"(["last_whats_new","1.2"])").ok);
  ASSERT_TRUE(execute("UPDATE session SET content = $1 WHERE name = $2", R"(["0","notification_trade_done"])").ok);
  Answer rows = select("SELECT name, content FROM session WHERE name = $1 OR name = $2 ORDER BY name",
                       R"(["last_whats_new","notification_trade_done"])");
  ASSERT_TRUE(rows.ok) << rows.json;
  EXPECT_EQ(rows.json, R"([{"name":"last_whats_new","content":"1.2"},{"name":"notification_trade_done","content":"0"}])");
  ASSERT_TRUE(execute("DELETE FROM session WHERE name = $1", R"(["last_whats_new"])").ok);
  // The table holds three rows at this point, but the count is 1: aggregates see the filtered rows
  // too, so the number doesn't give away the two registrations.
  EXPECT_EQ(select("SELECT count(*) AS n FROM session").json, R"([{"n":1}])");
}

}  // namespace
}  // namespace kovraplus::framework::plugins::test
