/*
 * Forwards the page's sign-in, sign-out and token requests to the auth functions and shapes what
 * they return. Records are encoded as JSON values, while a failed Result carries its error on.
 */
#include "command/authentication.h"

#include "auth/app_token.h"
#include "auth/login.h"
#include "auth/logout.h"
#include "auth/renewal.h"
#include "json/json.h"

namespace kovraplus::command::authentication {

asio::awaitable<Result<Answer>> login(Ctx& ctx, std::string username, std::string password) {
  auto outcome = co_await auth::login_user(ctx.app(), std::move(username), std::move(password));
  // Only a failed Result becomes an error here; a failure recorded inside the outcome is encoded
  // below as a value.
  if (!outcome) co_return fail(std::move(outcome).error());
  co_return Answer::value_json(auth::encode_outcome(*outcome));
}

asio::awaitable<Result<std::string>> logout(Ctx& ctx) {
  co_return co_await auth::clean_session(ctx.app());
}

asio::awaitable<Result<>> revalidate_session_tokens(Ctx& ctx) {
  co_return co_await auth::revalidate_session(ctx.app());
}

asio::awaitable<Result<Answer>> fetch_app_access_token(Ctx& ctx) {
  auth::AppTokenOutcome outcome = co_await auth::fetch_app_access_token(ctx.app());
  // Text is the only alternative that becomes an error. The final std::get relies on both earlier
  // checks having ruled out the other alternatives; it throws on a mismatch.
  if (auto* error = std::get_if<std::string>(&outcome)) co_return fail(*error);
  if (auto* token = std::get_if<auth::AppTokenResponse>(&outcome)) co_return Answer::value_json(json::encode(*token));
  co_return Answer::value_json(json::encode(std::get<auth::AppTokenFailure>(outcome)));
}

}  // namespace kovraplus::command::authentication
