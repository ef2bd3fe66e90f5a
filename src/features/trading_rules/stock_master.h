// The local stock master list as the page reaches it, and the request that reloads it.
#pragma once

#include <string>

#include <boost/asio/awaitable.hpp>

#include "command/ctx.h"
#include "common/result.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::trading_rules {

// The broker's stock initialisation lines (GET stockinit?seq=1 on the plain path), or the
// request's error text.
asio::awaitable<Result<std::string>> request_stock_init(const framework::App& app);

asio::awaitable<Result<std::string>> check_all_stock(command::Ctx& ctx);

}  // namespace kovraplus::trading_rules
