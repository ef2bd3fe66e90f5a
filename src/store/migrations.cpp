/*
 * Selects the embedded SQL scripts, sorts them and runs them one after another on a single
 * connection. There is no record of what ran before: a script is held back only by its own guard
 * query, so it must tolerate being run again. run_migrations moves the whole job to the blocking
 * pool, because the SQLite calls block.
 */
#include "store/migrations.h"

#include <algorithm>

#include "runtime/runtime.h"
#include "store/pool.h"
#include "store/text.h"

namespace kovraplus::store {

namespace {
constexpr std::string_view RUN_IF = "-- run-if:";

// The guard query of a script, if its first line holds one.
std::string_view guard_of(std::string_view sql) {
  if (!sql.starts_with(RUN_IF)) return {};
  // Without a newline the whole script is the line. Trailing '\r' is cut for CRLF files: "--
  // run-if: SELECT 1\r\n" gives " SELECT 1".
  auto line = sql.substr(0, sql.find('\n'));
  line.remove_prefix(RUN_IF.size());
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
    line.remove_suffix(1);
  return line;
}

Result<bool> guard_allows(Connection& connection, std::string_view guard) {
  auto row = connection.fetch_optional(guard);
  if (!row) return fail(std::move(row).error());
  // No row means "do not run". NULL, text or a real number is an error instead, so a badly written
  // guard stops the run rather than silently skipping its script.
  if (!*row || (*row)->values().empty()) return false;
  const Value& v = (*row)->values().front();
  if (auto* i = std::get_if<std::int64_t>(&v)) return *i != 0;
  return fail("the run-if query of a migration must answer an integer");
}
}  // namespace

bool is_migration_file(std::string_view name) {
  auto dot = name.rfind('.');
  // Only the last dot counts: "a.b.sql" passes, while ".sql" (dot at 0) and "a.SQL" do not.
  return dot != std::string_view::npos && dot > 0 && name.substr(dot + 1) == "sql";
}

std::vector<MigrationFile> migration_order(std::span<const MigrationFile> files) {
  std::vector<MigrationFile> out;
  for (const auto& f : files) {
    if (is_migration_file(f.name)) out.push_back(f);
  }
  // Bytes are compared, not numbers: "10_x.sql" sorts before "2_x.sql", so numeric prefixes need
  // equal width. Equal names keep their given order.
  std::stable_sort(out.begin(), out.end(),
                   [](const MigrationFile& a, const MigrationFile& b) { return a.name < b.name; });
  return out;
}

Result<> apply_migrations(Connection& connection, std::span<const MigrationFile> files) {
  for (const auto& file : migration_order(files)) {
    if (!is_valid_utf8(file.sql)) return fail("migration " + std::string(file.name) + " is not valid UTF-8");
    // The guard is asked just before its script, so it sees what earlier scripts changed. A script
    // with no guard, or a blank one, always runs.
    if (auto guard = guard_of(file.sql); !guard.empty()) {
      auto allowed = guard_allows(connection, guard);
      if (!allowed) return fail(std::move(allowed).error());
      if (!*allowed) continue;
    }
    // Nothing is rolled back here: scripts finished before the failure stay applied and are run
    // again at the next start.
    if (auto r = connection.execute_batch(file.sql); !r) return r;
  }
  return {};
}

asio::awaitable<Result<>> run_migrations(std::string database_url) {
  return runtime::spawn_blocking([url = std::move(database_url)]() -> Result<> {
    auto pool = Pool::connect(url);
    if (!pool) return fail(std::move(pool).error());
    // Takes up the connection that connect has just opened and returned to the pool.
    auto connection = pool->acquire();
    if (!connection) return fail(std::move(connection).error());
    return apply_migrations(**connection, embedded_migrations());
  });
}

}  // namespace kovraplus::store
