// Trading the user's refresh token for a new pair, and making the pair effective: SessionCache,
// the session table (sealed) and the page ("update_user_tokens_in_db").
// Threads: any coroutine.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "common/result.h"
#include "framework/app.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::auth {

inline constexpr int REFRESH_REQUEST_TIMEOUT_SECS = 10;

struct UserTokens {
  std::string access_token;
  std::string refresh_token;
};

// One POST to "/kp-account-auth/v4/auth/refresh"; changes no state.
asio::awaitable<Result<UserTokens>> renew_user_tokens(const framework::App& app, std::string app_token,
                                                      std::string refresh_token);

// Cache first, then both rows in one statement, then the event with the plain access token.
asio::awaitable<Result<>> update_user_tokens_in_db(const framework::App& app, std::string access_token,
                                                   std::string refresh_token);

// The whole renewal with the stall gate closed; the gate is open again on every way out.
asio::awaitable<Result<>> revalidate_session(framework::App app);

}  // namespace kovraplus::auth
