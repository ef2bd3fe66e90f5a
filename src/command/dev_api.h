// The page's environment switch: the back end the REST calls go to.
#pragma once

#include <cstdint>

#include <boost/asio/awaitable.hpp>

#include "command/ctx.h"
#include "common/result.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::command::dev_api {

asio::awaitable<std::int32_t> get_is_uat(Ctx& ctx);
asio::awaitable<Result<>> set_is_uat(Ctx& ctx, std::int32_t newValue);

}  // namespace kovraplus::command::dev_api
