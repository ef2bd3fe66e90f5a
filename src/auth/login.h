// Signing in at the broker's authentication service and making the new session effective.
// Threads: any coroutine.
#pragma once

#include <string>

#include <boost/asio/awaitable.hpp>

#include "auth/login_records.h"
#include "common/result.h"
#include "framework/app.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::auth {

inline constexpr int LOGIN_REQUEST_TIMEOUT_SECS = 10;

// The page's outcome record, or an error text for internal failures.
asio::awaitable<Result<LoginOutcome>> login_user(framework::App app, std::string username, std::string password);

}  // namespace kovraplus::auth
