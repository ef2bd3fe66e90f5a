#include "api/session_hooks.h"

#include <mutex>

namespace kovraplus::api {

namespace {

std::mutex hooks_mutex;
SessionHooks installed;

SessionHooks current() {
  std::lock_guard lock(hooks_mutex);
  return installed;
}

}  // namespace

void install_session_hooks(SessionHooks hooks) {
  std::lock_guard lock(hooks_mutex);
  installed = std::move(hooks);
}

asio::awaitable<Result<>> revalidate_session(framework::App app) {
  auto hooks = current();
  if (!hooks.revalidate_session) co_return fail("session renewal is not available");
  co_return co_await hooks.revalidate_session(std::move(app));
}

asio::awaitable<Result<>> clean_session(framework::App app) {
  auto hooks = current();
  if (!hooks.clean_session) co_return Result<>{};
  co_return co_await hooks.clean_session(std::move(app));
}

asio::awaitable<Result<>> fetch_app_access_token(framework::App app) {
  auto hooks = current();
  if (!hooks.fetch_app_access_token) co_return Result<>{};
  co_return co_await hooks.fetch_app_access_token(std::move(app));
}

}  // namespace kovraplus::api
