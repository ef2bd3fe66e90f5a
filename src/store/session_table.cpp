/*
 * Builds one multi-row upsert for the session table, so a group of rows is written together or not
 * at all.
 */
#include "store/session_table.h"

namespace kovraplus::store {

asio::awaitable<Result<>> write_session_rows(const Pool& pool,
                                             std::vector<std::pair<std::string, std::string>> rows) {
  // VALUES with no tuple is not valid SQL, so an empty list succeeds here.
  if (rows.empty()) co_return Result<>{};
  std::string sql = "INSERT OR REPLACE INTO session (name, content) VALUES ";
  std::vector<Value> params;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) sql += ", ";
    // Placeholders follow the push order of params: row 0 takes $1 and $2, row 1 takes $3 and $4.
    sql += "($" + std::to_string(2 * i + 1) + ", $" + std::to_string(2 * i + 2) + ")";
    params.emplace_back(std::move(rows[i].first));
    params.emplace_back(std::move(rows[i].second));
  }
  sql += ";";
  auto r = co_await pool.execute(std::move(sql), std::move(params));
  if (!r) co_return fail(std::move(r).error());
  co_return Result<>{};
}

asio::awaitable<Result<>> write_session_row(const Pool& pool, std::string name, std::string content) {
  std::vector<std::pair<std::string, std::string>> rows;
  rows.emplace_back(std::move(name), std::move(content));
  co_return co_await write_session_rows(pool, std::move(rows));
}

}  // namespace kovraplus::store
