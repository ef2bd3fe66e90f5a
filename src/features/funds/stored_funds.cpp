/*
 * Reads the persisted fund list back from the session table. The coroutine opens the pool, fetches
 * one row, extracts its content and hands the text to the decoder, which keeps only the document's
 * `state`. Each step returns early with its own error text.
 */
#include "features/funds/stored_funds.h"

#include <string>
#include <utility>
#include <vector>

#include "json/json.h"
#include "store/database.h"

namespace kovraplus::funds {

Result<MutualFundState> decode_stored_funds(std::string_view content) {
  auto decoded = json::decode<AllMutual>(content);
  // The reader's message may quote the stored values; the page gets the fixed text alone.
  if (!decoded) return fail(std::string("Unable to deserialize record to `AllMutual` struct"));
  return std::move(decoded->state);
}

asio::awaitable<Result<MutualFundState>> read_all_mutual_fund(framework::App app) {
  auto pool = co_await store::open_database_pool(app);
  if (!pool) co_return fail(pool.error().message);
  std::string query = "SELECT content FROM session WHERE name = $1 LIMIT 1";
  std::vector<store::Value> key{std::string(MUTUAL_FUND_STORE_ROW)};
  auto row = co_await pool->fetch_optional(std::move(query), std::move(key));
  // The answer has two layers: the outer one fails with the query, the inner one is empty when no
  // row matched. Dereferencing `**row` is valid only after both checks.
  if (!row) co_return fail("Error querying database: " + row.error().message);
  if (!*row) co_return fail(std::string("No row found for `mutual-fund-store` in the database."));
  auto content = store::read_session_content(**row);
  if (!content) co_return fail("Error extracting value from the database: " + content.error().message);
  co_return decode_stored_funds(content->value_or(""));
}

}  // namespace kovraplus::funds
