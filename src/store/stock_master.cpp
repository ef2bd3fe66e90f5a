/*
 * Keeps the local table all_stock in step with a fetched list of "|"-separated lines. The
 * freshness check looks for a signed-in user, reads the mark in the session table and goes on to a
 * reload when the mark is absent or too old. A reload fetches, splits and parses the text before
 * it touches the table, then swaps the rows and writes the mark in one transaction, so the mark
 * belongs to the rows beside it. Answers that cannot be used end the reload early, with the old
 * rows and the old mark still in place.
 */
#include "store/stock_master.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "log/log.h"
#include "store/database.h"
#include "store/session_cache.h"
#include "store/session_table.h"
#include "store/store_log.h"

namespace kovraplus::store {

namespace {

using StockRow = std::array<std::string, STOCK_INIT_FIELDS>;

// Values are bound by position, so these 18 columns must stay in the order of the fields in
// StockRow; a column added here also needs a change of STOCK_INIT_FIELDS.
constexpr const char* INSERT_HEAD =
    "INSERT INTO all_stock (stockcode, marketid, stockname, haircut, is_margin, is_short_sell, sector, "
    "listed_date, reff_price, lot_size, is_syariah, seq_no, status, stock_type, remarks, notation, "
    "is_accellrt, notation_code) VALUES ";

// Field positions that hold Y/N flags.
constexpr std::size_t FLAG_FIELDS[] = {4, 5, 10};

// Whole seconds since the Unix epoch, the unit in which the freshness check compares ages.
std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Empty pieces are kept, so "a||b" gives three parts and an empty text gives one empty part; the
// result is never empty. The parts are views into the text, whose storage must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    auto at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

// For two rows this yields two groups of 18 placeholders. It needs at least one row, since VALUES
// with no group after it is not valid SQL.
std::string insert_sql(std::size_t rows) {
  std::string one = "(";
  for (std::size_t i = 0; i < STOCK_INIT_FIELDS; ++i) one += i == 0 ? "?" : ", ?";
  one += ")";
  std::string sql = INSERT_HEAD;
  for (std::size_t r = 0; r < rows; ++r) {
    if (r > 0) sql += ", ";
    sql += one;
  }
  sql += ";";
  return sql;
}

// Delete, insert in chunks within SQLite's parameter limit, and mark, as one transaction.
Result<> replace_stock_rows(Connection& c, const std::vector<StockRow>& rows) {
  auto replaced = c.transaction([&]() -> Result<> {
    if (auto r = c.execute("DELETE FROM all_stock;"); !r)
      return fail("Error cleaning table: " + r.error().message);
    // With a limit of 999 parameters, 999 / 18 gives 55 rows per statement. A negative limit is
    // raised to 0 before the cast, which would otherwise turn it into a huge count, and the outer
    // maximum of 1 keeps the loop below advancing.
    const std::size_t per_statement = std::max<std::size_t>(
        1, static_cast<std::size_t>(std::max(c.parameter_limit(), 0)) / STOCK_INIT_FIELDS);
    std::vector<Value> params;
    // At 55 rows per statement, 120 rows go out as 55, 55 and 10.
    for (std::size_t first = 0; first < rows.size(); first += per_statement) {
      const std::size_t count = std::min(per_statement, rows.size() - first);
      params.clear();
      params.reserve(count * STOCK_INIT_FIELDS);
      for (std::size_t i = first; i < first + count; ++i) {
        for (const auto& field : rows[i]) params.emplace_back(field);
      }
      if (auto r = c.execute(insert_sql(count), params); !r) return fail(std::move(r).error());
    }
    // REPLACE removes a conflicting old row first, so the columns not named here, among them the
    // timestamp that the freshness check reads, take the defaults of the table.
    std::vector<Value> mark{std::string(SESSION_ALL_STOCK), unix_now()};
    if (auto r = c.execute("INSERT OR REPLACE INTO session (name, content) VALUES ($1, $2);", mark); !r) {
      return fail("Error inserting into database: " + r.error().message);
    }
    return {};
  });
  // SQLite refuses VACUUM inside an open transaction, so it has to wait until the swap has ended.
  if (!replaced) return replaced;
  // Reclaims the space of the old rows; the new list is in place whatever it does.
  if (auto r = c.execute("VACUUM;"); !r) store_log().warn("Error cleaning table: {}", r.error().message);
  return {};
}

}  // namespace

std::optional<StockRow> parse_stock_init_line(std::string_view line) {
  auto fields = split(line, '|');
  // The last field may be missing: a line of 17 fields leaves notation_code as an empty string.
  // Fields beyond the 18th are ignored.
  if (fields.size() < STOCK_INIT_FIELDS - 1) return std::nullopt;
  StockRow row;
  for (std::size_t i = 0; i < STOCK_INIT_FIELDS; ++i) {
    if (i < fields.size()) row[i] = std::string(fields[i]);
  }
// GCC 12 reports an overlapping copy (at -O3) or one beyond the largest object (at -O2, as its
// inlining falls) inside the inlined assignment of a one-character literal to a string (its bug
// 105329, a false positive): the literal is one character and never overlaps the string.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
  // Positions 4, 5 and 10 are is_margin, is_short_sell and is_syariah. The test is exact, so "y"
  // and an empty field both become "0".
  for (std::size_t i : FLAG_FIELDS) row[i] = row[i] == "Y" ? "1" : "0";
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  return row;
}

namespace {
// A bad line costs only itself. A newline at the end of the answer leaves an empty last piece,
// which counts as one field and is skipped with a warning.
std::vector<StockRow> parse_stock_rows(const std::vector<std::string_view>& lines) {
  std::vector<StockRow> rows;
  rows.reserve(lines.size());
  for (auto line : lines) {
    if (auto row = parse_stock_init_line(line)) {
      rows.push_back(std::move(*row));
    } else {
      store_log().warn("Unexpected number of stock_init fields: {}", split(line, '|').size());
    }
  }
  return rows;
}
}  // namespace

// The limit itself is still fresh: a mark of 1000 holds up to 87400 and is stale at 87401.
bool stock_master_is_fresh(std::int64_t marked_at, std::int64_t now) {
  return now - marked_at <= STOCK_MASTER_MAX_AGE_SECS;
}

asio::awaitable<Result<>> refresh_all_stock(const framework::App& app, const StockInitFetch& fetch) {
  // This failure stands when no fetch function was given; calling an empty std::function would
  // throw.
  Result<std::string> answer = fail("no stock list source");
  if (fetch) answer = co_await fetch(app);
  auto pool = co_await open_database_pool(app);
  if (!pool) co_return fail(std::move(pool).error());
  // The mark is not renewed here, so a stale list is found stale again at the next check and the
  // request is repeated.
  if (!answer) {
    store_log().warn("Error update_local_all_stock: {}", answer.error().message);
    co_return Result<>{};
  }
  auto lines = split(*answer, '\n');
  // An empty answer still splits into one piece, so it ends here.
  if (lines.size() < 2) {
    store_log().debug("Unexpected number of stock_init lines {}", lines.size());
    co_return Result<>{};
  }
  std::vector<Value> table_name{std::string("all_stock")};
  auto table = co_await pool->fetch_optional(
      "SELECT name FROM sqlite_master WHERE type='table' AND name = ?;", std::move(table_name));
  if (!table) co_return fail("Error finding table: " + table.error().message);
  // The outer result tells whether the query ran, the inner one whether it found a row.
  if (!*table) {
    store_log().warn("Table 'all_stock' does not exists.");
    co_return Result<>{};
  }
  auto rows = parse_stock_rows(lines);
  // Checked before the DELETE, since an answer without one valid line would otherwise empty the
  // table.
  if (rows.empty()) {
    store_log().warn("No valid stock data to insert, skipping update.");
    co_return Result<>{};
  }
  // Capturing by reference works because this coroutine, which owns the rows, stays suspended
  // until with_connection has finished.
  std::function<Result<>(Connection&)> replace = [&rows](Connection& c) {
    return replace_stock_rows(c, rows);
  };
  co_return co_await pool->with_connection(std::move(replace));
}

namespace {
asio::awaitable<Result<>> reload(const framework::App& app, const StockInitFetch& fetch) {
  auto r = co_await refresh_all_stock(app, fetch);
  if (!r) co_return fail("Failed updating local all_stock: " + r.error().message);
  co_return Result<>{};
}
}  // namespace

asio::awaitable<Result<std::string>> refresh_stock_master_if_stale(const framework::App& app,
                                                                   const StockInitFetch& fetch) {
  if (auto token = co_await get_user_access_token(app); !token) co_return std::string(STOCK_UNAUTHENTICATED);
  auto pool = co_await open_database_pool(app);
  if (!pool) co_return fail(std::move(pool).error());
  std::vector<Value> key{std::string(SESSION_ALL_STOCK)};
  auto rows = co_await pool->fetch_all("SELECT timestamp FROM session WHERE name = $1;", std::move(key));
  if (!rows) co_return fail("Error querying database: " + rows.error().message);

  // Without a mark there is no age to test, so the list is reloaded at once.
  if (rows->empty()) {
    if (auto r = co_await reload(app, fetch); !r) co_return fail(std::move(r).error());
    co_return std::string(STOCK_NO_MARK);
  }
  auto marked_at = rows->front().int64("timestamp");
  if (!marked_at) {
    std::string text = "Error extracting value from the database: " + marked_at.error().message;
    store_log().info("{}", text);
    co_return fail(std::move(text));
  }
  if (stock_master_is_fresh(*marked_at, unix_now())) co_return std::string(STOCK_KEPT);
  if (auto r = co_await reload(app, fetch); !r) co_return fail(std::move(r).error());
  co_return std::string(STOCK_UPDATED);
}

}  // namespace kovraplus::store
