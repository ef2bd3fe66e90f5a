/*
 * Splits a token at its two dots, decodes the middle part and copies one array out of the JSON
 * object found there. The coroutine takes the token from the stored session and passes it to the
 * plain function, so session and parsing failures reach the caller through the same Result.
 */
#include "auth/user_accounts.h"

#include <boost/json/value.hpp>

#include "common/base64.h"
#include "json/json.h"
#include "store/session_cache.h"

namespace kovraplus::auth {

Result<std::vector<std::string>> accounts_of_user_token(std::string_view token) {
  const auto first = token.find('.');
  // Without a first dot the search is skipped, since npos + 1 would wrap to 0. For "a.b.c" the
  // dots are at 1 and 3, so the payload is substr(2, 1).
  const auto second = first == std::string_view::npos ? first : token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
    return fail("the user token is not a JWT");
  }
  auto payload = base64url_decode(token.substr(first + 1, second - first - 1));
  if (!payload) return fail("the user token's payload is not base64url text");
  auto claims = json::parse(*payload);
  if (!claims || !claims->is_object()) return fail("the user token's payload is not a JSON object");
  const auto* list = claims->as_object().if_contains("list_acc");
  if (!list || !list->is_array()) return fail("the user token names no accounts");
  std::vector<std::string> accounts;
  for (const auto& account : list->as_array()) {
    // One entry that is no string fails the whole list; an empty array succeeds with no accounts.
    if (!account.is_string()) return fail("the user token's accounts are not all texts");
    accounts.emplace_back(account.as_string());
  }
  return accounts;
}

asio::awaitable<Result<std::vector<std::string>>> signed_in_accounts(const framework::App& app) {
  auto session = co_await store::read_session(app);
  if (!session) co_return fail(std::move(session).error());
  if (session->user_access_token.empty()) co_return fail("no user is signed in");
  co_return accounts_of_user_token(session->user_access_token);
}

}  // namespace kovraplus::auth
