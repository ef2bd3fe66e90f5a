/*
 * Keeps text values in one SQLite table under a feature, an owner and a key. FeatureStores holds
 * the connection and the mutex; a FeatureStore from of() puts its feature's name into each query,
 * so features can use the same keys without meeting. of() and the four operations lock that one
 * mutex, so they run one at a time across all features.
 */
#include "feature_store.h"

namespace kovraplus::sandbox {
namespace {

constexpr std::string_view SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS feature_values (feature TEXT NOT NULL, owner TEXT NOT NULL, key TEXT NOT NULL,
  value TEXT NOT NULL, PRIMARY KEY (feature, owner, key));
)sql";

store::Value text(std::string_view s) {
  return std::string(s);
}

}  // namespace

Result<std::shared_ptr<FeatureStores>> FeatureStores::open(const std::optional<std::filesystem::path>& file) {
  // Without a file the database lives in memory, and its values are gone once the connection
  // closes.
  const std::filesystem::path path = file ? *file : std::filesystem::path(":memory:");
  auto connection = store::Connection::open(path, store::Connection::Mode::CreateIfMissing);
  if (!connection) return fail(path.string() + ": " + connection.error().message);
  if (auto made = connection->execute_batch(SCHEMA); !made) return fail(path.string() + ": " + made.error().message);
  return std::shared_ptr<FeatureStores>(new FeatureStores(std::move(*connection)));
}

// Creates the feature's store at its first use and returns the same one afterwards. The map holds
// pointers, so a reference handed out earlier stays valid when more features are added.
FeatureStore& FeatureStores::of(std::string_view feature) {
  std::lock_guard lock(mutex_);
  auto it = stores_.find(feature);
  if (it == stores_.end()) {
    it = stores_.emplace(std::string(feature), std::unique_ptr<FeatureStore>(new FeatureStore(*this, std::string(feature))))
             .first;
  }
  return *it->second;
}

Result<std::optional<std::string>> FeatureStore::get(std::string_view owner, std::string_view key) const {
  std::lock_guard lock(stores_->mutex_);
  const store::Value params[] = {text(feature_), text(owner), text(key)};
  auto row = stores_->connection_.fetch_optional(
      "SELECT value FROM feature_values WHERE feature = ? AND owner = ? AND key = ?", params);
  if (!row) return fail(row.error());
  // A key that was never stored is a success with nothing in it, apart from a failed query; a
  // stored empty text is a value.
  if (!*row) return std::optional<std::string>();
  auto value = (*row)->text("value");
  if (!value) return fail(value.error());
  return std::optional<std::string>(std::move(*value));
}

Result<> FeatureStore::put(std::string_view owner, std::string_view key, std::string_view value) {
  std::lock_guard lock(stores_->mutex_);
  const store::Value params[] = {text(feature_), text(owner), text(key), text(value)};
  auto done = stores_->connection_.execute(
      "INSERT INTO feature_values (feature, owner, key, value) VALUES (?, ?, ?, ?) "
      "ON CONFLICT (feature, owner, key) DO UPDATE SET value = excluded.value",
      params);
  if (!done) return fail(done.error());
  return {};
}

// Erasing a key that is not there also succeeds, since a DELETE that matches no row is no error.
Result<> FeatureStore::erase(std::string_view owner, std::string_view key) {
  std::lock_guard lock(stores_->mutex_);
  const store::Value params[] = {text(feature_), text(owner), text(key)};
  auto done =
      stores_->connection_.execute("DELETE FROM feature_values WHERE feature = ? AND owner = ? AND key = ?", params);
  if (!done) return fail(done.error());
  return {};
}

Result<std::vector<std::pair<std::string, std::string>>> FeatureStore::list(std::string_view owner) const {
  std::lock_guard lock(stores_->mutex_);
  const store::Value params[] = {text(feature_), text(owner)};
  auto rows = stores_->connection_.fetch_all(
      "SELECT key, value FROM feature_values WHERE feature = ? AND owner = ? ORDER BY key", params);
  if (!rows) return fail(rows.error());
  std::vector<std::pair<std::string, std::string>> out;
  for (const store::Row& row : *rows) {
    auto key = row.text("key");
    auto value = row.text("value");
    // One unreadable row fails the whole list, so a caller never gets a shortened one as if it
    // were complete.
    if (!key) return fail(key.error());
    if (!value) return fail(value.error());
    out.emplace_back(std::move(*key), std::move(*value));
  }
  return out;
}

}  // namespace kovraplus::sandbox
