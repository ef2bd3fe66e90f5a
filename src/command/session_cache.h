// Commands that hand the page the session's tokens from the session cache.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <string>

#include "command/ctx.h"
#include "common/result.h"

namespace kovraplus::command::session_cache {

boost::asio::awaitable<Result<std::string>> get_app_access_token(Ctx& ctx);
boost::asio::awaitable<Result<std::string>> get_user_access_token(Ctx& ctx);
boost::asio::awaitable<Result<std::string>> get_user_refresh_token(Ctx& ctx);

}  // namespace kovraplus::command::session_cache
