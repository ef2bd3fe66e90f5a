// The application (gateway) token: the client-credentials grant, its place in SessionCache and in
// the session table.
// Threads: any coroutine.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "auth/records.h"
#include "common/result.h"
#include "framework/app.h"
#include "store/pool.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::auth {

inline constexpr int APP_TOKEN_REQUEST_TIMEOUT_SECS = 10;
inline constexpr std::int32_t FAILED_TOKEN_EXPIRES_IN_SECS = 60;

// A token, a refusal of the gateway, or an error text.
using AppTokenOutcome = std::variant<AppTokenResponse, AppTokenFailure, std::string>;

asio::awaitable<AppTokenOutcome> fetch_app_access_token(framework::App app);

// Rows apim_token (sealed) and app_expires_in, in one statement: "Error inserting into database: ...".
asio::awaitable<Result<>> store_app_token(const store::Pool& pool, const AppTokenResponse& token);

// "401 Unauthorized"; "<code> <unknown status code>" for a status without a standard phrase.
std::string status_line_text(std::uint16_t status);

}  // namespace kovraplus::auth
