// The brokerage kept in a SQLite file (--state FILE), so that a restarted sandbox finds its
// accounts, positions, orders and trades again. Every value goes in as a bound parameter.
// Threads: one thread at a time.
#pragma once

#include <filesystem>
#include <optional>

#include "brokerage/ledger.h"
#include "common/result.h"
#include "store/sqlite.h"

namespace kovraplus::sandbox::brokerage {

class LedgerStore {
 public:
  // Creates the file and its tables when missing.
  static Result<LedgerStore> open(const std::filesystem::path& file);

  // The stored ledger; nothing for a file that holds none yet.
  Result<std::optional<Ledger>> load();
  // Replaces what is stored with the whole ledger, in one transaction.
  Result<> save(const Ledger& ledger);

 private:
  explicit LedgerStore(store::Connection connection) : connection_(std::move(connection)) {}
  store::Connection connection_;
};

}  // namespace kovraplus::sandbox::brokerage
