// The database file of the application and the per-use pool on it.
//
// The file is "kovraplus.db" in the application data directory. Every user of the database opens
// its own pool with open_database_pool when its work begins and drops it when the work ends.
//
// Threads: any thread (database_url touches the file system briefly).
#pragma once

#include <boost/asio/awaitable.hpp>
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"
#include "framework/app.h"
#include "store/pool.h"
#include "store/sqlite.h"

namespace kovraplus::store {

inline constexpr const char* DATABASE_FILE_NAME = "kovraplus.db";
inline constexpr const char* DATABASE_URL_SCHEME = "sqlite://";

// The database URL ("sqlite://" and the file's path) when with_scheme is true, else the plain path.
// Creates the data directory with its parents when it is missing. Failures, which the setup hook
// treats as fatal: "No App path was found!", "Failed to create SQLite data directory",
// "Problem creating fully qualified path to Database file!", and the refusal of a database file that
// is a symbolic link (refuse_linked_file).
Result<std::string> database_url(const framework::App& app, bool with_scheme);
Result<std::string> database_url_in(const std::filesystem::path& data_dir, bool with_scheme);

// A pool on the database file. Opens no connection; a statement run before the file exists fails
// with "unable to open database file".
asio::awaitable<Result<Pool>> open_database_pool(const framework::App& app);

// The column "content" of a session-table row: absent when NULL.
Result<std::optional<std::string>> read_session_content(const Row& row);

}  // namespace kovraplus::store
