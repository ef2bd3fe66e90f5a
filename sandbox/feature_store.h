// What a feature's sandbox routes keep between requests (watchlists, favourites, fund orders,
// workspaces, alerts, PINs): values by owner (a user or an account) and key, each feature in rows of
// its own, in the same SQLite file as the brokerage (--state FILE) or in memory. Every value goes in
// as a bound parameter.
// Threads: every member may be called from any thread.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "store/sqlite.h"

namespace kovraplus::sandbox {

class FeatureStores;

// One feature's rows; another feature's are out of its reach.
class FeatureStore {
 public:
  Result<std::optional<std::string>> get(std::string_view owner, std::string_view key) const;
  Result<> put(std::string_view owner, std::string_view key, std::string_view value);
  Result<> erase(std::string_view owner, std::string_view key);
  // The owner's keys and values, by key.
  Result<std::vector<std::pair<std::string, std::string>>> list(std::string_view owner) const;

 private:
  friend class FeatureStores;
  FeatureStore(FeatureStores& stores, std::string feature) : stores_(&stores), feature_(std::move(feature)) {}
  FeatureStores* stores_;
  std::string feature_;
};

class FeatureStores {
 public:
  // Creates the file and its table when missing; none: memory only.
  static Result<std::shared_ptr<FeatureStores>> open(const std::optional<std::filesystem::path>& file);

  // The same store for the same name, for as long as this lives.
  FeatureStore& of(std::string_view feature);

 private:
  friend class FeatureStore;
  explicit FeatureStores(store::Connection connection) : connection_(std::move(connection)) {}

  mutable std::mutex mutex_;
  store::Connection connection_;
  std::map<std::string, std::unique_ptr<FeatureStore>, std::less<>> stores_;
};

}  // namespace kovraplus::sandbox
