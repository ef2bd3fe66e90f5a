/*
 * Exercises the path from an application's data directory to a URL, from that URL back to a file
 * name, and from the file to single and pooled connections. The location tests need no database,
 * while the pool tests use the StoreTest fixture for a path and an event loop to run coroutines
 * on. Opening a pool touches no file, so tests that want a working pool first create the file with
 * a direct Connection. The last tests use in-memory databases to pin how column values are read
 * and parameters bound.
 */
#include "store/database.h"

#include <gtest/gtest.h>

#include <fstream>

#include "store/pool.h"
#include "store_fixture.h"

namespace kovraplus::store {
namespace {

namespace fs = std::filesystem;
using testing::run;
using testing::StoreTest;

TEST(DatabaseUrl, FirstStartCreatesTheDirectoryButNotTheFile) {
  test::AppDirs dirs;
  auto app = testing::make_app();
  auto data = dirs.root() / "data" / "id.quendral.kovra";
  ASSERT_FALSE(fs::exists(data));

  auto url = database_url(app, true);
  ASSERT_TRUE(url) << url.error().message;
  EXPECT_EQ(*url, "sqlite://" + data.string() + "/kovraplus.db");
  EXPECT_TRUE(fs::is_directory(data));
  EXPECT_FALSE(fs::exists(data / "kovraplus.db"));

  auto path = database_url(app, false);
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, data.string() + "/kovraplus.db");
  EXPECT_EQ(*database_url(app, true), *url) << "an existing directory is used as it is";
}

TEST(DatabaseUrl, FailuresCarryTheirFixedTexts) {
  test::TempDir tmp;
  // A regular file stands where a parent directory is needed, so creating the directory below it
  // must fail. The bytes FF FE in the third case never occur in UTF-8, so that path cannot be
  // written as text.
  std::ofstream(tmp.path() / "a-file") << "x";
  struct Case {
    fs::path dir;
    const char* error;
  } cases[] = {
      {fs::path(), "No App path was found!"},
      {tmp.path() / "a-file" / "id.quendral.kovra", "Failed to create SQLite data directory"},
      {tmp.path() / "bad\xff\xfe", "Problem creating fully qualified path to Database file!"},
  };
  for (const auto& c : cases) {
    auto url = database_url_in(c.dir, true);
    ASSERT_FALSE(url) << c.dir;
    EXPECT_EQ(url.error().message, c.error) << c.dir;
  }
}

// The URL is decoded when a pool opens it, so a directory with "%" or "?" in its name must still
// name the same file.
TEST(DatabaseUrl, ADirectoryWithUrlCharactersStillNamesItsFile) {
  test::TempDir tmp;
  // Put into the URL unescaped, "%25" would decode to "%" and "?x=1" would be cut off as a query,
  // naming "100% sure" instead.
  auto dir = tmp.path() / "100%25 sure?x=1";
  auto url = database_url_in(dir, true);
  ASSERT_TRUE(url);
  auto file = database_path_from_url(*url);
  ASSERT_TRUE(file) << file.error().message;
  EXPECT_EQ(*file, dir / "kovraplus.db");
}

TEST(DatabaseUrl, UrlToFile) {
  struct Case {
    const char* url;
    const char* file;
  } cases[] = {
      {"sqlite:///data/kovraplus.db", "/data/kovraplus.db"},
      {"sqlite:/data/kovraplus.db", "/data/kovraplus.db"},
      {"sqlite:///data/kovraplus.db?mode=rwc", "/data/kovraplus.db"},
      {"sqlite:///data/a%20b.db", "/data/a b.db"},
      {"sqlite:///data/100%.db", "/data/100%.db"},  // not an escape: kept
      {"/plain/path.db", "/plain/path.db"},
  };
  for (const auto& c : cases) {
    auto file = database_path_from_url(c.url);
    ASSERT_TRUE(file) << c.url;
    EXPECT_EQ(file->string(), c.file) << c.url;
  }
  // %FF is a well-formed escape, but the byte it yields is not UTF-8, so the URL is refused,
  // unlike the lone "%" above, which is kept.
  auto bad = database_path_from_url("sqlite:///data/%FF.db");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message.starts_with("Error connecting to the database: ")) << bad.error().message;
}

TEST_F(StoreTest, APoolOpensNothingUntilItsFirstStatementWhichNeedsTheFile) {
  auto pool = run(open_database_pool(app()));
  ASSERT_TRUE(pool) << pool.error().message;
  auto r = run(pool->execute("SELECT 1"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "unable to open database file");
  EXPECT_FALSE(fs::exists(db_path())) << "a connection never creates the file";
}

TEST_F(StoreTest, ConnectionsEnforceForeignKeysAndWaitFiveSecondsOnALock) {
  // Pool connections do not create the file, so a temporary connection does it here and is closed
  // again at once.
  ASSERT_TRUE(Connection::open(db_path(), Connection::Mode::CreateIfMissing));
  auto pool = Pool::open(url());
  ASSERT_TRUE(pool);
  // SQLite keeps this setting per connection and leaves it off by default, so it has to be read
  // through the pool and not through a separate connection.
  auto fk = run(pool->fetch_optional("PRAGMA foreign_keys"));
  ASSERT_TRUE(fk && *fk) << (fk ? "" : fk.error().message);
  EXPECT_EQ(testing::show((*fk)->values()[0]), "1");
  auto busy = run(pool->fetch_optional("PRAGMA busy_timeout"));
  ASSERT_TRUE(busy && *busy);
  EXPECT_EQ(testing::show((*busy)->values()[0]), "5000");
}

TEST_F(StoreTest, APoolLendsAtMostItsConnectionsAndTakesThemBack) {
  ASSERT_TRUE(Connection::open(db_path(), Connection::Mode::CreateIfMissing));
  auto pool =
      Pool::open(url(), PoolSettings{.max_connections = 3, .acquire_timeout = std::chrono::seconds(1)});
  ASSERT_TRUE(pool);
  // Holding the lent objects keeps all three slots taken. The fourth acquire then gives up after
  // the one-second limit instead of waiting for ever.
  std::vector<PooledConnection> lent;
  for (int i = 0; i < 3; ++i) {
    auto c = pool->acquire();
    ASSERT_TRUE(c) << c.error().message;
    lent.push_back(std::move(*c));
  }
  auto refused = pool->acquire();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "pool timed out while waiting for an open connection");

  // Destroying a PooledConnection is what returns it, so this frees one slot.
  lent.pop_back();
  auto again = pool->acquire();
  ASSERT_TRUE(again) << "a returned connection is lent again";
  EXPECT_TRUE((*again)->execute("SELECT 1"));
}

TEST(SessionContent, ReadsTextNullAndRefusesOtherShapes) {
  auto c = Connection::open(":memory:", Connection::Mode::CreateIfMissing);
  ASSERT_TRUE(c);
  struct Case {
    const char* select;
    // An empty optional stands for SQL NULL, which must stay distinct from the empty string in the
    // second case.
    std::optional<std::string> content;  // expected when no error
    const char* error;                   // expected error, or nullptr
  } cases[] = {
      {"SELECT 'abc' AS content", "abc", nullptr},
      {"SELECT '' AS content", "", nullptr},
      {"SELECT NULL AS content", std::nullopt, nullptr},
      {"SELECT x'00ff' AS content", std::nullopt,
       "mismatched types; column `content` holds BLOB, expected TEXT"},
      {"SELECT 'abc' AS other", std::nullopt, "no column found for name: content"},
  };
  for (const auto& k : cases) {
    auto row = c->fetch_optional(k.select);
    ASSERT_TRUE(row && *row) << k.select;
    auto content = read_session_content(**row);
    if (k.error) {
      ASSERT_FALSE(content) << k.select;
      EXPECT_EQ(content.error().message, k.error);
    } else {
      ASSERT_TRUE(content) << content.error().message;
      EXPECT_EQ(*content, k.content) << k.select;
    }
  }
}

TEST(Connection, ValuesAreBoundNeverSpliced) {
  auto c = Connection::open(":memory:", Connection::Mode::CreateIfMissing);
  ASSERT_TRUE(c);
  ASSERT_TRUE(c->execute_batch("CREATE TABLE t (name TEXT, n INTEGER);"));
  // Spliced into the statement, this text would close the VALUES list and drop the table. Bound,
  // it comes back unchanged as the single row.
  const std::string hostile = "x'); DROP TABLE t; --";
  std::vector<Value> params{hostile, std::int64_t{7}};
  ASSERT_TRUE(c->execute("INSERT INTO t (name, n) VALUES ($1, $2);", params));
  auto rows = c->fetch_all("SELECT name, n FROM t");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(*(*rows)[0].text("name"), hostile);
  EXPECT_EQ(*(*rows)[0].int64("n"), 7);

  // SQLite treats an unbound parameter as NULL, so without a count check this insert would quietly
  // store a row with no n.
  std::vector<Value> too_few{std::string("a")};
  auto r = c->execute("INSERT INTO t (name, n) VALUES ($1, $2);", too_few);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "statement takes 2 parameters, 1 given");
}

}  // namespace
}  // namespace kovraplus::store
