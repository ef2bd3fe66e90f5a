// The signed-in user's accounts: the "list_acc" claim of the user access token the broker issued at
// sign-in (and again at each renewal), so a restart with a stored session knows them too. Only the
// token's payload is read; its signature is the broker's to check.
// Threads: accounts_of_user_token any; signed_in_accounts from coroutines of the shared runtime.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "framework/app.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::auth {

// The account codes of a user access token. Errors: the token is no three-part JWT, its payload is
// no JSON object, or "list_acc" is missing or not a list of texts.
Result<std::vector<std::string>> accounts_of_user_token(std::string_view token);

// The accounts of the session's user token; "no user is signed in" without one.
asio::awaitable<Result<std::vector<std::string>>> signed_in_accounts(const framework::App& app);

}  // namespace kovraplus::auth
