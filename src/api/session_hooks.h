// What the REST client needs of the session subsystem, filled in at start by that subsystem:
// renewing the user tokens after a 401 and signing out when that fails.
// Held by the application (framework/app_state.h): a fresh application has none.
// Threads: install at start, before requests; call from any coroutine.
#pragma once

#include <functional>

#include <boost/asio/awaitable.hpp>

#include "common/result.h"
#include "framework/app.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::api {

struct SessionHooks {
  std::function<asio::awaitable<Result<>>(framework::App)> revalidate_session;
  std::function<asio::awaitable<Result<>>(framework::App)> clean_session;
  std::function<asio::awaitable<Result<>>(framework::App)> fetch_app_access_token;
};

// Unset hooks: revalidation fails ("session renewal is not available"); clean-up and the
// application-token fetch have nothing to do.
void install_session_hooks(const framework::App& app, SessionHooks hooks);
asio::awaitable<Result<>> revalidate_session(framework::App app);
asio::awaitable<Result<>> clean_session(framework::App app);
asio::awaitable<Result<>> fetch_app_access_token(framework::App app);

}  // namespace kovraplus::api
