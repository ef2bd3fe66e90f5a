/*
 * Takes the local database from a possibly missing file to a state the session can start from.
 * init_database runs the steps in sequence, and its outcome tells init_database_and_session which
 * tasks to launch. A linked file, a missing pool or a failed cache ends start-up, while errors in
 * the environment value, the WAL switch or the session reset are logged and passed over. The
 * helpers that read or reset rows open the pool themselves from the app, so they can also be
 * called on their own.
 */
#include "store/startup.h"

#include <cctype>
#include <chrono>
#include <filesystem>

#include "log/log.h"
#include "runtime/runtime.h"
#include "store/database.h"
#include "store/migrations.h"
#include "store/session_table.h"

namespace kovraplus::store {

namespace {

using namespace std::chrono_literals;

spdlog::logger& startup_log() {
  return log::get("kovraplus");
}

constexpr const char* OS_NAME = "linux";
#if defined(__x86_64__)
constexpr const char* CPU_ARCH = "x86_64";
#elif defined(__aarch64__)
constexpr const char* CPU_ARCH = "aarch64";
#else
constexpr const char* CPU_ARCH = "unknown";
#endif

constexpr auto STOP_CHECK_INTERVAL = 10s;

enum class FileCheck { Exists, Absent, Unknown };

// Unknown keeps a path that could not be parsed or examined apart from a file known to be missing;
// only the latter ends start-up as NoDatabaseFile.
FileCheck check_file(const Result<std::filesystem::path>& path) {
  if (!path) return FileCheck::Unknown;
  std::error_code ec;
  bool exists = std::filesystem::exists(*path, ec);
  if (ec) return FileCheck::Unknown;
  return exists ? FileCheck::Exists : FileCheck::Absent;
}

Result<> create_database_file(const Result<std::filesystem::path>& path) {
  if (!path) return fail(path.error());
  // The connection is closed again on return; opening it is enough to make the file, and an
  // existing one is kept.
  auto created = Connection::open(*path, Connection::Mode::CreateIfMissing);
  if (!created) return fail(std::move(created).error());
  return {};
}

std::string lower(std::string s) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative char
  // values.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// SQLite answers the mode it ended in, which is not WAL when the change could not be made.
asio::awaitable<Result<>> enable_wal(const Pool& pool) {
  auto row = co_await pool.fetch_optional("PRAGMA journal_mode=WAL;");
  if (!row) co_return fail(std::move(row).error());
  // The answer is read by position. No row, or a value that is not text, becomes an empty string
  // and is reported as "unknown".
  std::string mode =
      *row && !(*row)->values().empty() && std::holds_alternative<std::string>((*row)->values()[0])
          ? std::get<std::string>((*row)->values()[0])
          : std::string();
  if (lower(mode) != "wal") co_return fail("the journal mode stayed " + (mode.empty() ? "unknown" : mode));
  co_return Result<>{};
}

}  // namespace

asio::awaitable<Result<std::int32_t>> load_api_environment(const framework::App& app) {
  auto pool = co_await open_database_pool(app);
  if (!pool) co_return fail(std::move(pool).error());
  auto row = co_await pool->fetch_optional("SELECT is_uat FROM dev_api_status WHERE id = 1");
  if (!row) co_return fail("Error querying database: " + row.error().message);
  if (!*row) co_return std::int32_t{0};
  // A row that exists must hold an integer: NULL or text in is_uat is an error and does not fall
  // back to 0.
  auto value = (*row)->int32("is_uat");
  if (!value) co_return fail("Error extracting value from the database: " + value.error().message);
  co_return *value;
}

asio::awaitable<Result<std::string>> reset_session_rows(const framework::App& app) {
  auto pool = co_await open_database_pool(app);
  if (!pool) co_return fail("Error getting database pool: " + pool.error().message);
  std::vector<Value> tokens{std::string(SESSION_APIM_TOKEN), std::string(SESSION_USER_ACCESS_TOKEN),
                            std::string(SESSION_USER_REFRESH_TOKEN)};
  auto deleted = co_await pool->execute("DELETE FROM session WHERE name = $1 OR name = $2 OR name = $3;",
                                        std::move(tokens));
  if (!deleted) co_return fail(std::move(deleted).error());
  // Reached only when the delete succeeded; names that were not in the table do not make it fail.
  auto written = co_await write_session_row(*pool, SESSION_STATE, FRESH_SESSION_STATE);
  if (!written) co_return fail(std::move(written).error());
  co_return std::string("Success cleanup db session");
}

asio::awaitable<DatabaseStartup> init_database(framework::App app, std::string database_url,
                                               StartupServices services) {
  startup_log().info("Version {} - Platform: {}-{}", app.package().version, OS_NAME, CPU_ARCH);

  auto path = database_path_from_url(database_url);
  if (path) {
    // Checked before anything is created, as the steps below would otherwise go on after a refused
    // open.
    if (auto linked = refuse_linked_file(*path); !linked) {
      startup_log().error("{}", linked.error().message);
      co_return DatabaseStartup::Stopped;
    }
  }
  if (check_file(path) != FileCheck::Exists) {
    startup_log().info("Database does not exist, creating...");
    // Capturing path by reference works because this coroutine is suspended, with path alive in
    // its frame, until the blocking call has finished.
    auto create = [&path] { return create_database_file(path); };
    auto created = co_await runtime::spawn_blocking(std::move(create));
    if (!created) startup_log().error("Error creating the database: {}", created.error().message);
  }
  // Tested again after the attempt. An Unknown result goes on, leaving it to the pool to show
  // whether the database can be used.
  if (check_file(path) == FileCheck::Absent) co_return DatabaseStartup::NoDatabaseFile;

  startup_log().info("Performing database migrations...");
  // A failed migration does not end start-up; the later steps meet whatever tables are there.
  if (auto migrated = co_await run_migrations(database_url); migrated) {
    startup_log().info("Database migrated successfully");
  }
  // Read once the file and its tables exist: before that every start would log a failed read.
  if (auto environment = co_await load_api_environment(app); !environment) {
    log::get("kovraplus::global").error("Error set UAT Variable {}", environment.error().message);
  } else if (services.set_api_environment) {
    services.set_api_environment(app, *environment);
  }

  auto pool = co_await open_database_pool(app);
  if (!pool) {
    startup_log().error("Error getting database pool: {}", pool.error().message);
    co_return DatabaseStartup::Stopped;
  }
  // Not fatal: the database also works in its former journal mode.
  if (auto wal = co_await enable_wal(*pool); !wal) {
    startup_log().error("Failed to enable WAL Mode: {}", wal.error().message);
  }
  // Runs before init_session_cache, so the old tokens are already deleted when the cache is set
  // up.
  if (auto reset = co_await reset_session_rows(app); !reset) {
    startup_log().error("Error resetting session: {}", reset.error().message);
  }
  if (auto cache = co_await init_session_cache(app, *pool, services.open_session_value); !cache) {
    startup_log().error("{}", cache.error().message);
    co_return DatabaseStartup::Stopped;
  }
  co_return DatabaseStartup::SessionReady;
}

asio::awaitable<void> init_database_and_session(framework::App app, std::string database_url,
                                                runtime::CancellationToken loop_stop_token,
                                                StartupServices services) {
  // Copied out first, because services is moved into init_database and its members cannot be
  // relied on afterwards.
  auto start_session_tasks = services.start_session_tasks;
  auto start_periodic_tasks = services.start_periodic_tasks;
  auto outcome = co_await init_database(app, std::move(database_url), std::move(services));
  if (outcome == DatabaseStartup::Stopped) co_return;
  if (outcome == DatabaseStartup::SessionReady && start_session_tasks) {
    co_await start_session_tasks(app, loop_stop_token);
  }
  // Reached with or without a session, but with one only after start_session_tasks has completed.
  if (start_periodic_tasks) start_periodic_tasks(app, loop_stop_token, outcome == DatabaseStartup::SessionReady);
  // A token that is already cancelled skips the wait altogether.
  while (!loop_stop_token.is_cancelled()) {
    co_await runtime::sleep(STOP_CHECK_INTERVAL, loop_stop_token);
  }
}

}  // namespace kovraplus::store
