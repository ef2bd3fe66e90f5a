/*
 * Each command awaits the store function of the same name with the context's app and passes its
 * result on unchanged, so a failure reaches the caller as the store reported it.
 */
#include "command/session_cache.h"

#include "store/session_cache.h"

namespace kovraplus::command::session_cache {

boost::asio::awaitable<Result<std::string>> get_app_access_token(Ctx& ctx) {
  co_return co_await store::get_app_access_token(ctx.app());
}

boost::asio::awaitable<Result<std::string>> get_user_access_token(Ctx& ctx) {
  co_return co_await store::get_user_access_token(ctx.app());
}

boost::asio::awaitable<Result<std::string>> get_user_refresh_token(Ctx& ctx) {
  co_return co_await store::get_user_refresh_token(ctx.app());
}

}  // namespace kovraplus::command::session_cache
