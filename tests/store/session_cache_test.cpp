/*
 * Checks the in-memory session record that is filled once from the session table and afterwards
 * read and changed through asynchronous getters and setters. Loading passes stored tokens and the
 * login answer through a caller-supplied opener, and whatever cannot be opened or parsed falls
 * back to a default instead of failing the load. The record belongs to the application object and
 * can be set only once, so cases that load again call restart() first. Later changes to the table
 * do not reach the record. One test runs readers and a writer together, and the last covers
 * writing rows to the table itself.
 */
#include "store/session_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>

#include "store/migrations.h"
#include "store/session_table.h"
#include "store_fixture.h"

namespace kovraplus::store {
namespace {

using namespace std::chrono_literals;
using testing::run;
using testing::StoreTest;

TEST(RefreshInterval, ThreeQuartersWithAFloorOfSixty) {
  struct Case {
    std::int64_t seconds, interval;
  } cases[] = {{3600, 2700}, {82, 61}, {81, 60}, {80, 60}, {0, 60}, {-5, 60}, {1800, 1350}};
  for (const auto& c : cases) {
    EXPECT_EQ(app_token_refresh_interval(static_cast<std::int32_t>(c.seconds)), c.interval) << c.seconds;
    EXPECT_EQ(user_token_refresh_interval(c.seconds), c.interval) << c.seconds;
  }
  // The largest lifetimes do not overflow into the floor.
  EXPECT_EQ(app_token_refresh_interval(std::numeric_limits<std::int32_t>::max()), 1610612735);
  // Three times this lifetime does not fit in 64 bits, so multiplying first in the same type would
  // overflow. The exact quotient is 6917529027641081855.25, rounded down.
  EXPECT_EQ(user_token_refresh_interval(std::numeric_limits<std::int64_t>::max()), 6917529027641081855);
}

// The table as start-up leaves it, with the rows a case writes.
class SessionCacheTest : public StoreTest {
 protected:
  // The order matters: neither the migrations nor the pool create the file, and the session table
  // must exist before a test writes to it.
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(Connection::open(db_path(), Connection::Mode::CreateIfMissing));
    ASSERT_TRUE(run(run_migrations(url())));
    auto p = Pool::open(url());
    ASSERT_TRUE(p);
    pool.emplace(std::move(*p));
  }

  // An empty optional stores a row whose content is NULL, which is not the same as having no row.
  // The name is the primary key, so writing it again replaces the earlier row.
  void put(const std::string& name, std::optional<std::string> content) {
    std::vector<Value> params{name, content ? Value(*content) : Value(nullptr)};
    auto c = connect();
    ASSERT_TRUE(c.execute("INSERT OR REPLACE INTO session (name, content) VALUES ($1, $2);", params));
  }

  // Returns a snapshot of the record, so later setter calls do not show in it. Called without an
  // argument it passes an empty opener.
  Session init(const OpenSessionValue& open = {}) {
    auto r = run(init_session_cache(app(), *pool, open));
    EXPECT_TRUE(r) << r.error().message;
    return *run(read_session(app()));
  }

  // Optional only because the pool can be opened no earlier than SetUp, once the file is there.
  std::optional<Pool> pool;
};

// Stands in for the token storage: "sealed:" followed by the value.
Result<std::string> open_sealed(std::string_view stored) {
  // Returning an error is how an opener reports a value it cannot read. The 7 below is the length
  // of "sealed:".
  if (!stored.starts_with("sealed:")) return fail("not sealed here");
  return std::string(stored.substr(7));
}

TEST_F(SessionCacheTest, EmptyTableGivesTheDefaults) {
  auto before = std::chrono::system_clock::now();
  auto s = init(open_sealed);
  EXPECT_EQ(s.apim_token, "");
  EXPECT_EQ(s.user_access_token, "");
  EXPECT_EQ(s.user_refresh_token, "");
  EXPECT_EQ(s.expires_in, 300);
  EXPECT_EQ(s.app_expires_in, 300);
  EXPECT_GE(s.last_updated_api_token, before);
  EXPECT_GE(s.last_updated_user_access_token, before);
}

TEST_F(SessionCacheTest, EncryptedRowsAreOpenedAndUnreadableOnesCountAsAbsent) {
  put("apim_token", "sealed:app-token");
  put("user_access_token", "plain-text-token");  // not sealed: absent
  put("user_refresh_token", std::nullopt);
  // This value would open, but its name is not one the session takes a token from, so it must not
  // show up in any field.
  put("username", "sealed:not-a-token-row");
  auto s = init(open_sealed);
  EXPECT_EQ(s.apim_token, "app-token");
  EXPECT_EQ(s.user_access_token, "");
  EXPECT_EQ(s.user_refresh_token, "");
}

TEST_F(SessionCacheTest, WithoutAnOpenerNoStoredTokenIsTaken) {
  put("apim_token", "sealed:app-token");
  put("auth_session", R"(sealed:{"data":{"expires_in":1800}})");
  // With no opener, the sealed text must not be handed out as if it were the token. The login
  // answer cannot be read either, so its interval stays at the default of 300.
  auto s = init();
  EXPECT_EQ(s.apim_token, "");
  EXPECT_EQ(s.expires_in, 300);
}

TEST_F(SessionCacheTest, IntervalsAreLoadedAsStored) {
  struct Case {
    // The login answer is sealed JSON and must hold an integer at data.expires_in, so a string, a
    // fraction or a missing data object gives 300. The other value is stored in the clear and must
    // be a whole 32-bit number: a sign is accepted, but a leading space, an empty text or
    // 99999999999 gives 300.
    std::optional<std::string> auth_session, app_expires_in;
    std::int64_t expires_in;
    std::int32_t app_interval;
  } cases[] = {
      {R"(sealed:{"data":{"expires_in":1800}})", "+900", 1800, 900},  // no 3/4 rule at load
      {R"(sealed:{"data":{"expires_in":"1800"}})", "abc", 300, 300},
      {R"(sealed:{"data":{"expires_in":1800.5}})", "", 300, 300},
      {R"(sealed:{"expires_in":1800})", "-20", 300, -20},
      {R"(sealed:not json)", "99999999999", 300, 300},
      {"unsealed", std::nullopt, 300, 300},
      {std::nullopt, " 900", 300, 300},
  };
  for (const auto& c : cases) {
    // The record can be set only once per application, so each case needs a new start before
    // init().
    restart();
    put("auth_session", c.auth_session);
    put("app_expires_in", c.app_expires_in);
    auto s = init(open_sealed);
    EXPECT_EQ(s.expires_in, c.expires_in) << c.auth_session.value_or("NULL");
    EXPECT_EQ(s.app_expires_in, c.app_interval) << c.app_expires_in.value_or("NULL");
  }
}

TEST_F(SessionCacheTest, SetOnceAndNotUsableBefore) {
  EXPECT_EQ(run(get_app_access_token(app())).error().message, "Session not initialized");
  EXPECT_EQ(run(set_user_access_token(app(), "t")).error().message, "Session not initialized");
  EXPECT_EQ(run(clear_session_cache(app())).error().message, "Session not initialized");

  put("apim_token", "sealed:first");
  init(open_sealed);
  // Changes the table behind the record. The refused second load and the unchanged getter together
  // show that reads come from memory.
  put("apim_token", "sealed:second");
  auto again = run(init_session_cache(app(), *pool, open_sealed));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "Failed to set session");
  EXPECT_EQ(*run(get_app_access_token(app())), "first") << "the first record stays";
}

TEST_F(SessionCacheTest, AFailingQueryIsFailedToFetchSession) {
  exec("DROP TABLE session;");
  auto r = run(init_session_cache(app(), *pool, open_sealed));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "Failed to fetch session");
  // A failed load must leave the record unset, so callers get a clear error and not a session made
  // of defaults.
  EXPECT_EQ(run(read_session(app())).error().message, "Session not initialized");
}

TEST_F(SessionCacheTest, EachReaderAndWriterRoundTrips) {
  init();
  EXPECT_EQ(*run(get_app_access_token(app())), "") << "no application token is not an error";
  // Unlike the application token, a missing user token is an error, so callers can tell that
  // nobody is logged in.
  EXPECT_EQ(run(get_user_access_token(app())).error().message, "`user_access_token` not found in session.");
  EXPECT_FALSE(run(get_user_refresh_token(app())));

  auto t0 = std::chrono::system_clock::now();
  ASSERT_TRUE(run(set_app_access_token(app(), "app-1")));
  ASSERT_TRUE(run(set_app_token_refresh_interval(app(), 3600)));
  ASSERT_TRUE(run(set_user_access_token(app(), "user-1")));
  ASSERT_TRUE(run(set_user_refresh_token(app(), "refresh-1")));
  // The setters take a lifetime and store the refresh interval: 3600 becomes 2700 and 82 becomes
  // 61. Loading from the table, by contrast, takes the number as it is.
  ASSERT_TRUE(run(set_user_token_refresh_interval(app(), 82)));
  EXPECT_EQ(*run(get_app_access_token(app())), "app-1");
  EXPECT_EQ(*run(get_user_access_token(app())), "user-1");
  EXPECT_EQ(*run(get_user_refresh_token(app())), "refresh-1");
  auto s = *run(read_session(app()));
  EXPECT_EQ(s.app_expires_in, 2700);
  EXPECT_EQ(s.expires_in, 61);
  EXPECT_GE(s.last_updated_api_token, t0);
  EXPECT_GE(s.last_updated_user_access_token, t0);

  ASSERT_TRUE(run(clear_session_cache(app())));
  s = *run(read_session(app()));
  EXPECT_EQ(s.apim_token, "app-1") << "the application token survives logout";
  EXPECT_EQ(s.app_expires_in, 2700);
  EXPECT_EQ(s.user_access_token, "");
  EXPECT_EQ(s.user_refresh_token, "");
  EXPECT_EQ(s.expires_in, 300);
}

// Readers share the lock and a writer gets in between them: every read sees a whole value, and
// no reader sees an older value after a newer one.
TEST_F(SessionCacheTest, ConcurrentReadersAndAWriter) {
  init();
  // Written before any task starts, so no reader meets the "not found" error. With n = 0 there is
  // no padding, which fits the readers' check.
  ASSERT_TRUE(run(set_user_access_token(app(), "token-0")));
  constexpr int READERS = 8, READS = 400, WRITES = 300;
  std::atomic<int> torn{0}, backwards{0}, writes_done{0};

  // The application and the counter references are parameters, so they live in the coroutine's own
  // frame. The counters outlive the tasks because the test joins each one before it returns.
  auto reader = [](framework::App app, std::atomic<int>& torn,
                   std::atomic<int>& backwards) -> asio::awaitable<void> {
    int last = -1;
    for (int i = 0; i < READS; ++i) {
      auto token = co_await get_user_access_token(app);
      if (!token || !token->starts_with("token-")) {
        ++torn;
        continue;
      }
      int n = std::stoi(token->substr(6));
      // The number of trailing dots is n % 7, so 10 must read "token-10...". A mix of two values
      // would have the wrong length for its number, and stoi stops at the first dot.
      if (*token != "token-" + std::to_string(n) + std::string(static_cast<std::size_t>(n % 7), '.')) ++torn;
      if (n < last) ++backwards;
      last = n;
    }
  };
  auto writer = [](framework::App app, std::atomic<int>& done) -> asio::awaitable<void> {
    for (int n = 1; n <= WRITES; ++n) {
      (void)co_await set_user_access_token(
          app, "token-" + std::to_string(n) + std::string(static_cast<std::size_t>(n % 7), '.'));
      ++done;
    }
  };

  // Half the readers start before the writer and half after it, so the writer has to get its turn
  // among readers on both sides.
  std::vector<runtime::JoinHandle<void>> tasks;
  for (int i = 0; i < READERS / 2; ++i)
    tasks.push_back(runtime::spawn_with_handle(reader(app(), torn, backwards)));
  tasks.push_back(runtime::spawn_with_handle(writer(app(), writes_done)));
  for (int i = 0; i < READERS / 2; ++i)
    tasks.push_back(runtime::spawn_with_handle(reader(app(), torn, backwards)));
  // Waits for each task, and only then are the counters final.
  for (auto& t : tasks) t.get();

  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(backwards.load(), 0);
  EXPECT_EQ(writes_done.load(), WRITES);
  EXPECT_EQ(*run(get_user_access_token(app())), "token-300" + std::string(300 % 7, '.'));
}

TEST_F(SessionCacheTest, WritingAKeyAgainMovesItsTimestamp) {
  ASSERT_TRUE(run(write_session_row(*pool, "username", "budi")));
  // Sets an old stamp by hand, since two writes within the same second would otherwise look alike.
  exec("UPDATE session SET timestamp = 1000 WHERE name = 'username';");
  ASSERT_TRUE(run(write_session_rows(*pool, {{"username", "budi"}, {"sku_adv_order_status", "1"}})));
  auto rows = query("SELECT name, content, timestamp FROM session ORDER BY name");
  ASSERT_EQ(rows.size(), 2u);
  auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  for (auto& r : rows) EXPECT_LE(std::abs(std::stoll(r[2]) - now), 5) << r[0];
  // Sorted by name, "sku_adv_order_status" comes first, so index 1 is the username row.
  EXPECT_EQ(rows[1][1], "budi");
}

}  // namespace
}  // namespace kovraplus::store
