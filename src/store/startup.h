// Start-up of the local database and the session: file creation, migrations, environment flag,
// write-ahead logging, session reset and SessionCache.
//
// Threads: coroutines for the shared runtime; nothing waits for them, so commands may run before
// the file, the tables or the cache exist.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <functional>
#include <string>

#include "common/result.h"
#include "framework/app.h"
#include "runtime/cancellation.h"
#include "store/session_cache.h"

namespace kovraplus::store {

// How the database part of start-up ended, which decides what may start after it.
enum class DatabaseStartup {
  SessionReady,    // the cache is set: the token and periodic tasks may start
  NoDatabaseFile,  // the file could not be created: only what needs no database may start
  Stopped,         // no pool or no cache: nothing more starts
};

// The environment value stored in dev_api_status (row 1); 0 when there is no row. Errors:
// the pool's text, "Error querying database: ...", "Error extracting value from the database: ...".
asio::awaitable<Result<std::int32_t>> load_api_environment(const framework::App& app);

// Deletes the three stored tokens and writes the fresh session state. "Success cleanup db session",
// or "Error getting database pool: ..." or the database's message.
asio::awaitable<Result<std::string>> reset_session_rows(const framework::App& app);

// What start-up needs from the API client and the token storage; either may be missing (then the
// environment value is only read, and the encrypted rows count as absent).
struct StartupServices {
  std::function<void(const framework::App&, std::int32_t)> set_api_environment;
  OpenSessionValue open_session_value;
  // Once the cache is set: the application-token fetch and the token refresh loops.
  std::function<asio::awaitable<void>(framework::App, runtime::CancellationToken)> start_session_tasks;
  // Then the periodic tasks: all of them with a session, only those that need no database without.
  std::function<void(framework::App, runtime::CancellationToken, bool session_ready)> start_periodic_tasks;
};

// Creation, migrations, environment flag, WAL, session reset, SessionCache, in this order.
// Failures are logged and the steps go on where they can.
asio::awaitable<DatabaseStartup> init_database(framework::App app, std::string database_url,
                                               StartupServices services = {});

// The start-up task: init_database, then stays until loop_stop_token is cancelled (testing it
// every 10 s, and waking at once when it is).
asio::awaitable<void> init_database_and_session(framework::App app, std::string database_url,
                                                runtime::CancellationToken loop_stop_token,
                                                StartupServices services = {});

}  // namespace kovraplus::store
