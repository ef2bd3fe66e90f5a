// The application version check: records the package version in the session row app_version when
// the version that last ran here differs.
//
// Threads: from coroutines of the shared runtime.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <string>

#include "common/result.h"
#include "framework/app.h"
#include "store/pool.h"

namespace kovraplus::store {

inline constexpr const char* APP_VERSION_UNCHANGED = "Successful";
inline constexpr const char* APP_VERSION_STORED = "App version updated";

// "Successful" when app_version holds the package version; else stores it. Error texts:
// the pool's text, "Error querying database: ...", "Error extracting value from the database: ...",
// and those of store_app_version.
asio::awaitable<Result<std::string>> check_app_version(const framework::App& app);

// Writes app_version and vacuums the file on the same pool, whatever the write did.
// "App version updated", or "Error vacuuming table: ...", or "Error storing app version: ...".
asio::awaitable<Result<std::string>> store_app_version(const Pool& pool, std::string version);

}  // namespace kovraplus::store
