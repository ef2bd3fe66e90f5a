// The schema migrations: SQL scripts embedded at build time from migrations/, all run at every
// start in file-name order. Each script is written so that running it again changes nothing.
//
// A script whose first line is "-- run-if: <query>" runs only when the query's first column is
// not 0 (for changes SQLite cannot make conditional, such as adding a column).
//
// Threads: run_migrations from a coroutine of the shared runtime; apply_migrations blocks.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "store/sqlite.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::store {

struct MigrationFile {
  std::string_view name;
  std::string_view sql;
};

// The files of migrations/, as embedded in the program.
std::span<const MigrationFile> embedded_migrations();

// A migration is a file named <stem>.sql with a non-empty stem (the extension compared exactly).
bool is_migration_file(std::string_view name);

// The migration files among files, sorted by name (bytes, ascending).
std::vector<MigrationFile> migration_order(std::span<const MigrationFile> files);

// Runs the migrations among files in order on the connection, each script statement by statement
// in autocommit mode; the first failing statement ends the run with its error.
Result<> apply_migrations(Connection& connection, std::span<const MigrationFile> files);

// Opens a pool on the database URL (one connection at once), applies the embedded migrations and
// closes the pool.
asio::awaitable<Result<>> run_migrations(std::string database_url);

}  // namespace kovraplus::store
