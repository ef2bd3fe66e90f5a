/*
 * These tests drive the local copy of the stock list: parsing one pipe-separated line, judging by
 * a time mark whether the copy is stale, and replacing the table. Most cases call
 * refresh_stock_master_if_stale through check(), which looks at the sign-in, then the mark, then
 * asks the injected fetch for the list. The rest call the parser, the freshness rule or
 * refresh_all_stock directly. The state they share is the database file, with the list in
 * all_stock and the mark in the session row of the same name, plus a counter of requests.
 */
#include "store/stock_master.h"

#include <gtest/gtest.h>

#include <atomic>

#include "store/migrations.h"
#include "store/session_cache.h"
#include "store_fixture.h"

namespace kovraplus::store {
namespace {

using testing::run;
using testing::StoreTest;
using Rows = std::vector<std::vector<std::string>>;

// Whole seconds since the epoch, the unit in which the session table keeps the mark.
std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// One line of the stock initialisation list, with the fields a case changes.
std::string line(const std::string& code, const std::string& name, const std::string& margin = "Y",
                 int fields = 18) {
  // The position of a field decides its column: 0 is the code, 2 the name, 4 the margin flag, 5
  // short selling, 9 the lot size, 10 the syariah flag and 17 the notation code.
  std::vector<std::string> f = {code,   "RG",  name, "0.5", margin, "N", "Finance", "2000-05-31 00:00:00",
                                "9500", "100", "Y",  "1",   "0",    "1", "",        "X",
                                "0",    "NC"};
  // Cuts from the end or pads it. 17 drops "NC", 16 drops the "0" before it as well, and 20 adds
  // two "extra" after "NC".
  f.resize(static_cast<std::size_t>(fields), "extra");
  std::string out;
  for (std::size_t i = 0; i < f.size(); ++i) out += (i ? "|" : "") + f[i];
  return out;
}

TEST(StockInitLine, FieldsFlagsAndLength) {
  auto full = parse_stock_init_line(line("BBCA", "Bank Central Asia"));
  ASSERT_TRUE(full);
  EXPECT_EQ((*full)[0], "BBCA");
  EXPECT_EQ((*full)[4], "1");
  EXPECT_EQ((*full)[5], "0");
  EXPECT_EQ((*full)[10], "1");
  EXPECT_EQ((*full)[17], "NC");

  auto seventeen = parse_stock_init_line(line("BBCA", "B", "Y", 17));
  ASSERT_TRUE(seventeen);
  EXPECT_EQ((*seventeen)[17], "") << "a missing notation code is the empty text";
  EXPECT_FALSE(parse_stock_init_line(line("BBCA", "B", "Y", 16)));
  // Fields past the eighteenth do not make a line invalid, and the first eighteen keep their
  // places.
  auto longer = parse_stock_init_line(line("BBCA", "B", "Y", 20));
  ASSERT_TRUE(longer);
  EXPECT_EQ((*longer)[17], "NC");
  EXPECT_FALSE(parse_stock_init_line(""));

  // Just the exact text "Y" becomes "1". Another case, a longer word or a leading blank gives "0",
  // the same as "N".
  for (const char* flag : {"y", "Yes", "", "N", " Y"}) {
    EXPECT_EQ((*parse_stock_init_line(line("A", "B", flag)))[4], "0") << flag;
  }
}

TEST(StockMasterFreshness, OneDayByTheMark) {
  const std::int64_t now = 1'700'000'000;
  // The limit is inclusive: an age of 86400 seconds is still fresh, one second more is stale.
  EXPECT_TRUE(stock_master_is_fresh(now - 86400, now));
  EXPECT_FALSE(stock_master_is_fresh(now - 86401, now));
  EXPECT_TRUE(stock_master_is_fresh(now + 3600, now)) << "a mark in the future counts as fresh";
}

class StockMaster : public StoreTest {
 protected:
  // The order matters: the file must exist before the migrations open it by URL, and they create
  // the tables the session cache and the tests work on.
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(Connection::open(db_path(), Connection::Mode::CreateIfMissing));
    ASSERT_TRUE(run(run_migrations(url())));
    auto p = Pool::open(url());
    ASSERT_TRUE(run(init_session_cache(app(), *p, {})));
  }

  void sign_in() { ASSERT_TRUE(run(set_user_access_token(app(), "user-token"))); }

  // Answers `body` (or fails with `error`) and counts the requests.
  StockInitFetch fetch(std::string body, std::optional<std::string> error = std::nullopt) {
    // The coroutine reads body and error from the lambda object, so that object must live until
    // the request has ended. The body is returned as a copy, so repeated requests get the same
    // answer.
    return
        [this, body = std::move(body), error](const framework::App&) -> asio::awaitable<Result<std::string>> {
          ++requests;
          if (error) co_return fail(*error);
          co_return body;
        };
  }

  Result<std::string> check(const StockInitFetch& f) { return run(refresh_stock_master_if_stale(app(), f)); }

  // Replaces an earlier mark, so a test can move it back and forth. The number goes in unquoted.
  void mark(std::int64_t at) {
    exec("INSERT OR REPLACE INTO session (name, content, timestamp) VALUES ('all_stock', '" +
         std::to_string(at) + "', " + std::to_string(at) + ");");
  }
  // Needs the row to be there, because the first one is taken without a check.
  std::int64_t marked_at() {
    return std::stoll(query("SELECT timestamp FROM session WHERE name = 'all_stock'")[0][0]);
  }
  // Ordered by id, so the rows come back in the order they were inserted.
  Rows codes() { return query("SELECT stockcode FROM all_stock ORDER BY id"); }

  std::atomic<int> requests{0};
};

TEST_F(StockMaster, NobodySignedInSendsNoRequest) {
  auto r = check(fetch(line("BBCA", "B") + "\n"));
  ASSERT_TRUE(r);
  // The missing sign-in is found before the missing mark, otherwise the answer would be the one
  // about the timestamp.
  EXPECT_EQ(*r, "Unauthenticated. No need to update.");
  EXPECT_EQ(requests, 0);
  EXPECT_TRUE(codes().empty());
}

TEST_F(StockMaster, NoMarkLoadsTheListAsWritten) {
  sign_in();
  // Three lengths in one list: 18 and 17 fields are stored, 16 is skipped with a warning. The
  // quotes in the first name must arrive unchanged.
  auto body = line("BBRI", "Bank Rakyat's \"Indonesia\"") + "\n" + line("TLKM", "Telkom", "N", 17) + "\n" +
              line("SHORT", "x", "Y", 16) + "\n";
  auto r = check(fetch(body));
  ASSERT_TRUE(r) << r.error().message;
  // The text names the reason for the load, the absent mark, although the list was loaded.
  EXPECT_EQ(*r, "No row found for `timestamp` in the database.");
  EXPECT_EQ(requests, 1);
  // typeof shows that the haircut and the lot size are stored as numbers, not as the text they had
  // in the line.
  EXPECT_EQ(
      query("SELECT stockcode, marketid, stockname, typeof(haircut), is_margin, is_short_sell, lot_size, "
            "typeof(lot_size), is_syariah, notation, notation_code FROM all_stock ORDER BY id"),
      (Rows{{"BBRI", "RG", "Bank Rakyat's \"Indonesia\"", "real", "1", "0", "100", "integer", "1", "X", "NC"},
            {"TLKM", "RG", "Telkom", "real", "0", "0", "100", "integer", "1", "X", ""}}));
  EXPECT_LE(std::abs(marked_at() - unix_now()), 5);
  auto log = log_text();
  EXPECT_NE(log.find("[WARN] Unexpected number of stock_init fields: 16"), std::string::npos) << log;
  EXPECT_NE(log.find("[WARN] Unexpected number of stock_init fields: 1"), std::string::npos)
      << "the empty last line";
}

TEST_F(StockMaster, FreshIsKeptAndStaleIsReloaded) {
  sign_in();
  exec("INSERT INTO all_stock (stockcode) VALUES ('OLD');");
  // A minute inside the day, so a slow run does not tip the mark over the limit. The second mark
  // below lies a minute beyond it.
  mark(unix_now() - 86400 + 60);
  auto kept = check(fetch(line("NEW", "n") + "\n"));
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, "Kept same all_stock");
  EXPECT_EQ(requests, 0);
  EXPECT_EQ(codes(), (Rows{{"OLD"}}));

  mark(unix_now() - 86400 - 60);
  auto updated = check(fetch(line("NEW", "n") + "\n"));
  ASSERT_TRUE(updated);
  EXPECT_EQ(*updated, "all_stock updated");
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(codes(), (Rows{{"NEW"}}));
  EXPECT_LE(std::abs(marked_at() - unix_now()), 5) << "the reload moves the mark";
}

TEST_F(StockMaster, AFailedRequestKeepsListAndStaleMarkSoTheNextCheckTriesAgain) {
  sign_in();
  exec("INSERT INTO all_stock (stockcode) VALUES ('OLD');");
  const auto stale = unix_now() - 2 * 86400;
  mark(stale);
  auto r = check(fetch("", "The request timed out. Please try again."));
  ASSERT_TRUE(r);
  // A failed request gives the same text as a reload. The difference shows in the kept rows, the
  // unmoved mark and the log.
  EXPECT_EQ(*r, "all_stock updated");
  EXPECT_EQ(codes(), (Rows{{"OLD"}}));
  EXPECT_EQ(marked_at(), stale);
  EXPECT_NE(log_text().find("[WARN] Error update_local_all_stock: The request timed out. Please try again."),
            std::string::npos);
  (void)check(fetch(line("NEW", "n") + "\n"));
  EXPECT_EQ(requests, 2);
}

TEST_F(StockMaster, UnusableAnswersChangeNothing) {
  exec("INSERT INTO all_stock (stockcode) VALUES ('OLD');");
  struct Case {
    std::string body;
    // Whether the answer replaces the list. The loading case must stay last, since the others
    // expect the old row.
    bool loads;
  } cases[] = {
      {line("ONE", "no line feed"), false},  // one line only
      {"", false},
      {"a|b\nc|d\n", false},  // no valid line
      {line("ONE", "with line feed") + "\n", true},
  };
  // Calls the refresh directly, so neither a sign-in nor a mark is needed.
  for (const auto& c : cases) {
    ASSERT_TRUE(run(refresh_all_stock(app(), fetch(c.body)))) << c.body;
    EXPECT_EQ(codes(), c.loads ? Rows{{"ONE"}} : Rows{{"OLD"}}) << c.body;
  }
}

TEST_F(StockMaster, AMissingTableIsNotAnError) {
  exec("DROP TABLE all_stock;");
  // The refresh succeeds and leaves a log line instead.
  ASSERT_TRUE(run(refresh_all_stock(app(), fetch(line("A", "a") + "\n"))));
  EXPECT_NE(log_text().find("Table 'all_stock' does not exists."), std::string::npos);
}

// More rows than one statement can bind: the insert goes in chunks, all in one replacement.
TEST_F(StockMaster, ALongListIsInsertedInChunks) {
  std::string body;
  const int count = 5000;  // 90000 parameters
  for (int i = 0; i < count; ++i) body += line("S" + std::to_string(i), "Stock " + std::to_string(i)) + "\n";
  auto r = run(refresh_all_stock(app(), fetch(body)));
  ASSERT_TRUE(r) << r.error().message;
  // MAX compares text: "Stock 999" sorts after "Stock 4999" because 9 is greater than 4 at the
  // first digit that differs.
  EXPECT_EQ(query("SELECT COUNT(*), MIN(stockcode), MAX(stockname) FROM all_stock"),
            (Rows{{std::to_string(count), "S0", "Stock 999"}}));
}

// A failing insert rolls the replacement back: the old list stays and so does its mark.
TEST_F(StockMaster, AFailedInsertKeepsTheOldList) {
  sign_in();
  // The trigger refuses the second row, after the old list was cleared and GOOD inserted, so
  // finding OLD alone proves that both steps were undone.
  exec(
      "INSERT INTO all_stock (stockcode) VALUES ('OLD');"
      "CREATE TRIGGER refuse BEFORE INSERT ON all_stock WHEN NEW.stockcode = 'BAD' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  const auto stale = unix_now() - 2 * 86400;
  mark(stale);
  auto r = check(fetch(line("GOOD", "g") + "\n" + line("BAD", "b") + "\n"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "Failed updating local all_stock: refused");
  EXPECT_EQ(codes(), (Rows{{"OLD"}}));
  EXPECT_EQ(marked_at(), stale);
}

TEST_F(StockMaster, AMarkThatIsNoNumberIsAnExtractionError) {
  sign_in();
  // SQLite keeps a text that is no number as text, so the row exists but its timestamp cannot be
  // read as an integer.
  exec("INSERT INTO session (name, content, timestamp) VALUES ('all_stock', 'x', 'soon');");
  auto r = check(fetch(""));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.starts_with("Error extracting value from the database: "))
      << r.error().message;
  // The error ends the check before the list is asked for.
  EXPECT_EQ(requests, 0);
}

}  // namespace
}  // namespace kovraplus::store
