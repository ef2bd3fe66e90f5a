/*
 * Keeps the received ids as one "|"-joined text in a session row chosen by the API environment.
 * Saving adds one id through a single upsert, reading splits the text again, and resetting writes
 * an empty text. The listener reads the list before it resets it, and the saves made for later
 * messages then fill it anew. Saving logs its failures and swallows them, while reading and
 * resetting also return theirs to the caller.
 */
#include "features/push/persistent_ids.h"

#include "api/environment.h"
#include "features/push/sync_log.h"
#include "store/database.h"
#include "store/session_table.h"

namespace kovraplus::push {

namespace {

// One statement, so concurrent saves never lose one another. instr() compares bytes: no wildcard
// and no case folding, unlike LIKE, so "a%b" does not stand for "aXb" nor "A" for "a".
constexpr const char* SAVE_PERSISTENT_ID =
    "INSERT INTO session (name, content) VALUES ($1, $2) "
    "ON CONFLICT(name) DO UPDATE SET content = CASE "
    "WHEN content IS NULL OR content = '' THEN excluded.content "
    "WHEN instr('|' || content || '|', '|' || excluded.content || '|') > 0 THEN content "
    "ELSE content || '|' || excluded.content END;";

// "a|b" gives "a" and "b", "a|" gives "a" and "", and an empty text gives one empty id, so the
// result is never an empty vector. After a trailing bar start equals the text's size, which substr
// still accepts.
std::vector<std::string> split_ids(const std::string& text) {
  std::vector<std::string> ids;
  std::size_t start = 0;
  for (;;) {
    const auto bar = text.find('|', start);
    ids.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) return ids;
    start = bar + 1;
  }
}

}  // namespace

// 0 selects one row and every other number the second, so environments other than 0 share a list.
const char* persistent_id_row(std::int32_t api_environment) {
  return api_environment == 0 ? store::SESSION_PERSISTENT_ID : store::SESSION_PERSISTENT_ID_UAT;
}

asio::awaitable<void> save_persistent_id(framework::App app, std::optional<std::string> persistent_id) {
  if (!persistent_id) co_return;
  const char* key = persistent_id_row(api::read_api_environment(app));
  auto pool = co_await store::open_database_pool(app);
  if (!pool) {
    sync_log().error("Failed to init db connection: {}", pool.error().message);
    sync_log().error("Failed to set persistent id: {}", pool.error().message);
    co_return;
  }
  std::vector<store::Value> values{std::string(key), std::move(*persistent_id)};
  // With "a|b" stored, saving "b" finds "|b|" inside "|a|b|" and leaves the text alone, while "c"
  // makes it "a|b|c". The bars added on both sides keep "b" from matching inside "ab".
  auto saved = co_await pool->execute(SAVE_PERSISTENT_ID, std::move(values));
  if (!saved) {
    const std::string text = "Error inserting persistent_id into database: " + saved.error().message;
    sync_log().error("{}", text);
    sync_log().error("Failed to set persistent id: {}", text);
  }
}

asio::awaitable<Result<std::vector<std::string>>> get_persistent_ids(framework::App app) {
  auto pool = co_await store::open_database_pool(app);
  if (!pool) {
    sync_log().error("Failed to init db connection: {}", pool.error().message);
    co_return fail(pool.error().message);
  }
  const char* key = persistent_id_row(api::read_api_environment(app));
  std::vector<store::Value> name{std::string(key)};
  auto row = co_await pool->fetch_optional("SELECT content FROM session WHERE name = $1;", std::move(name));
  // Two levels are tested: the result for a failed query here, then the optional inside it for a
  // missing row, which is no error.
  if (!row) {
    std::string text = "Error querying database for " + std::string(key) + ": " + row.error().message;
    sync_log().error("{}", text);
    co_return fail(std::move(text));
  }
  std::string content;
  if (*row) {
    auto read = store::read_session_content(**row);
    if (!read) {
      std::string text = "Error extracting content from database: " + read.error().message;
      sync_log().error("{}", text);
      co_return fail(std::move(text));
    }
    // A row without content reads like an empty text, the same as having no row.
    content = read->value_or("");
  }
  co_return split_ids(content);
}

asio::awaitable<Result<>> reset_persistent_id(framework::App app) {
  const char* key = persistent_id_row(api::read_api_environment(app));
  auto pool = co_await store::open_database_pool(app);
  if (!pool) {
    sync_log().error("Failed to init db connection: {}", pool.error().message);
    co_return fail(pool.error().message);
  }
  // The row stays, with an empty text. The next save takes the content = '' branch and stores the
  // bare id, without a leading bar.
  std::vector<store::Value> row{std::string(key), std::string()};
  auto reset = co_await pool->execute("INSERT OR REPLACE INTO session (name, content) VALUES ($1, $2);", std::move(row));
  if (!reset) {
    sync_log().error("Error resetting persistent_id in database: {}", reset.error().message);
    co_return fail("Error resetting persistent_id into database: " + reset.error().message);
  }
  co_return Result<>{};
}

asio::awaitable<Result<>> reset_persistent_id_command(command::Ctx& ctx) {
  framework::App app = ctx.app();
  co_return co_await reset_persistent_id(std::move(app));
}

}  // namespace kovraplus::push
