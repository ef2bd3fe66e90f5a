// Signing the user out on this machine.
// Threads: any coroutine; the window closing is posted to the main thread.
#pragma once

#include <string>

#include <boost/asio/awaitable.hpp>

#include "common/result.h"
#include "framework/app.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::auth {

// "Deleted <n> rows", or the text of the step that ended it.
asio::awaitable<Result<std::string>> clean_session(framework::App app);

}  // namespace kovraplus::auth
