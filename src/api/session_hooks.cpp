/*
 * Passes session calls to the hooks the application holds, looking them up anew on each call. An
 * unset hook is answered here, since calling an empty std::function throws.
 */
#include "api/session_hooks.h"

#include "framework/app_state.h"

namespace kovraplus::api {

void install_session_hooks(const framework::App& app, SessionHooks hooks) {
  framework::install(app, std::move(hooks));
}

asio::awaitable<Result<>> revalidate_session(framework::App app) {
  // The local copy keeps the hook and its captures alive in this coroutine's frame until the
  // awaited call ends.
  auto hooks = framework::installed<SessionHooks>(app);
  if (!hooks.revalidate_session) co_return fail("session renewal is not available");
  co_return co_await hooks.revalidate_session(std::move(app));
}

asio::awaitable<Result<>> clean_session(framework::App app) {
  auto hooks = framework::installed<SessionHooks>(app);
  // Success without a hook lets the 401 handling go on to send "ExpiredLogout".
  if (!hooks.clean_session) co_return Result<>{};
  co_return co_await hooks.clean_session(std::move(app));
}

asio::awaitable<Result<>> fetch_app_access_token(framework::App app) {
  auto hooks = framework::installed<SessionHooks>(app);
  if (!hooks.fetch_app_access_token) co_return Result<>{};
  co_return co_await hooks.fetch_app_access_token(std::move(app));
}

}  // namespace kovraplus::api
