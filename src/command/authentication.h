// Sign-in, sign-out and the token commands of the page.
#pragma once

#include <string>

#include <boost/asio/awaitable.hpp>

#include "command/answer.h"
#include "command/ctx.h"
#include "common/result.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::command::authentication {

// The outcome record (success, failure or error) as the page reads it; internal failures as text.
asio::awaitable<Result<Answer>> login(Ctx& ctx, std::string username, std::string password);
asio::awaitable<Result<std::string>> logout(Ctx& ctx);
asio::awaitable<Result<>> revalidate_session_tokens(Ctx& ctx);
// The token record or the gateway's refusal record; the error text otherwise.
asio::awaitable<Result<Answer>> fetch_app_access_token(Ctx& ctx);

}  // namespace kovraplus::command::authentication
