// The session table: the client's key-value store session(name, content, timestamp).
//
// Rows are written with INSERT OR REPLACE naming only name and content, so a row's timestamp is
// the time of its latest write (the freshness of local data is read from it).
//
// Threads: from a coroutine of the shared runtime.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"
#include "store/pool.h"

namespace kovraplus::store {

// Keys of the native core.
inline constexpr const char* SESSION_APIM_TOKEN = "apim_token";
inline constexpr const char* SESSION_APP_EXPIRES_IN = "app_expires_in";
inline constexpr const char* SESSION_USER_ACCESS_TOKEN = "user_access_token";
inline constexpr const char* SESSION_USER_REFRESH_TOKEN = "user_refresh_token";
inline constexpr const char* SESSION_AUTH_SESSION = "auth_session";
inline constexpr const char* SESSION_STATE = "session_state";
inline constexpr const char* SESSION_APP_VERSION = "app_version";
inline constexpr const char* SESSION_ALL_STOCK = "all_stock";
// The push registration of each environment (production, development): sealed key material.
inline constexpr const char* SESSION_REGISTRATION_FCM = "registration_fcm";
inline constexpr const char* SESSION_REGISTRATION_FCM_UAT = "registration_fcm_uat";
// The received push message ids of each environment.
inline constexpr const char* SESSION_PERSISTENT_ID = "persistent_id";
inline constexpr const char* SESSION_PERSISTENT_ID_UAT = "persistent_id_uat";

// Rows the page's SQL plugin never reads: key material it has no use for.
inline constexpr const char* PAGE_HIDDEN_SESSION_ROWS[] = {SESSION_REGISTRATION_FCM, SESSION_REGISTRATION_FCM_UAT};

// The page's persisted session state with its expired flag cleared.
inline constexpr const char* FRESH_SESSION_STATE = R"({"state":{"isExpired":false},"version":0})";

// Writes the rows in one statement (one row, or a pair that belongs together).
asio::awaitable<Result<>> write_session_rows(const Pool& pool,
                                             std::vector<std::pair<std::string, std::string>> rows);
asio::awaitable<Result<>> write_session_row(const Pool& pool, std::string name, std::string content);

}  // namespace kovraplus::store
