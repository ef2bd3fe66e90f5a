// A user access token as the broker shapes it, for a session signed in with the given accounts: a
// three-part JWT whose payload carries them as "list_acc". Unsigned; the client only reads it.
#pragma once

#include <string>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include "common/base64.h"

namespace kovraplus::test {

inline std::string user_token_with_accounts(const std::vector<std::string>& accounts,
                                            const std::string& username = "demo") {
  boost::json::array list;
  for (const auto& account : accounts) list.emplace_back(account);
  boost::json::object claims{{"preferred_username", username}, {"list_acc", std::move(list)}};
  return base64url_encode(R"({"alg":"HS256","typ":"JWT"})") + "." + base64url_encode(boost::json::serialize(claims)) +
         ".c2lnbmF0dXJl";
}

}  // namespace kovraplus::test
