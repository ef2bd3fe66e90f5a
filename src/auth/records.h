// The wire records of the broker's authentication service: application token, login and user-token
// renewal. Shared by the client and the sandbox broker. Light: plain described structs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>
#include <boost/json/value.hpp>

#include "api/envelope.h"
#include "json/attributes.h"

namespace kovraplus::auth {

struct AppTokenResponse {
  std::string access_token;
  std::string scope;
  std::string token_type;
  std::int32_t expires_in = 0;
};
BOOST_DESCRIBE_STRUCT(AppTokenResponse, (), (access_token, scope, token_type, expires_in))

struct AppTokenFailure {
  // The HTTP status as a number; message repeats it together with its phrase.
  std::uint16_t status_code = 0;
  std::string message;       // "401 Unauthorized"
  boost::json::value reason;  // the body as JSON, null when it is not
};
BOOST_DESCRIBE_STRUCT(AppTokenFailure, (), (status_code, message, reason))

struct LoginRequest {
  // Member names serve as the JSON keys, so the camelCase here is the wire's spelling and a rename
  // would change the request.
  std::string username;
  std::string password;
  std::string deviceId;
  std::string appVersion;
  std::string firebaseId;
  std::string deviceSeries;
  // The login code sets neither this nor fingerFlag, so the defaults go out.
  std::string deviceType = "DESKTOP";
  std::int8_t fingerFlag = 0;
};
BOOST_DESCRIBE_STRUCT(LoginRequest, (),
                      (username, password, deviceId, appVersion, firebaseId, deviceSeries, deviceType, fingerFlag))

struct LoginResponseOkData {
  std::string access_token;
  std::int64_t expires_in = 0;
  std::int64_t refresh_expires_in = 0;
  std::string refresh_token;
  std::string token_type;
  std::string user_email;
  std::string reg_step;
  std::optional<std::string> user_phone;
  std::vector<std::string> list_acc;
  std::string user_kovra;
  std::string user_cif;
  // 1 makes the login end in a failure record before the tokens are stored; other values let it go
  // on.
  std::int64_t need_chg_pass = 0;
  std::int64_t new_user = 0;
  std::string mi_delay_status;
  std::int64_t sku_adv_order_status = 0;
  std::string sku_adv_order_url;
  // The scrambled PIN-check key. It may be absent, and the login then stores an empty key.
  std::optional<std::string> check_sum;
  std::optional<std::string> hashed_user_kovra;
  std::optional<bool> is_vip;
  std::string device_status;
};
BOOST_DESCRIBE_STRUCT(LoginResponseOkData, (),
                      (access_token, expires_in, refresh_expires_in, refresh_token, token_type, user_email, reg_step,
                       user_phone, list_acc, user_kovra, user_cif, need_chg_pass, new_user, mi_delay_status,
                       sku_adv_order_status, sku_adv_order_url, check_sum, hashed_user_kovra, is_vip, device_status))

struct LoginResponseOk : api::Envelope<LoginResponseOkData> {};
// The envelope is listed as a described base; without that, its members would not show up in this
// type's description.
BOOST_DESCRIBE_STRUCT(LoginResponseOk, (api::Envelope<LoginResponseOkData>), ())

struct LoginResponseFailure {
  // Also built by the login itself, not just decoded: a required password change uses status 0 and
  // no data.
  std::int64_t status = 0;
  std::string message;
  std::optional<boost::json::value> data;
  bool error = true;
};
BOOST_DESCRIBE_STRUCT(LoginResponseFailure, (), (status, message, data, error))

struct LoginErrorData {
  std::string error;
  std::string error_description;
};
BOOST_DESCRIBE_STRUCT(LoginErrorData, (), (error, error_description))

struct LoginError {
  // Built by the program for outcomes that do not come from a decoded body: -1 for a 500, 422 for
  // a failed stock load.
  std::int64_t status = 0;
  std::string message;
  std::optional<LoginErrorData> data;
  bool error = true;
};
BOOST_DESCRIBE_STRUCT(LoginError, (), (status, message, data, error))

// The answer of the PIN check and of the advanced-order terms acceptance. `data` must be present
// (null allowed).
struct ValidatePinResponse {
  std::int64_t status = 0;
  std::string message;
  std::optional<std::int64_t> length;
  boost::json::value data;
};
BOOST_DESCRIBE_STRUCT(ValidatePinResponse, (), (status, message, length, data))

struct RenewTokenData {
  std::string access_token;
  std::string refresh_token;
  std::int64_t expires_in = 0;
  std::int64_t refresh_expires_in = 0;
  std::string token_type;
  // The key on the wire is "not-before-policy", which cannot be a C++ name, so the rename below
  // maps it.
  std::optional<std::int64_t> not_before_policy;
  std::optional<std::string> session_state;
  std::optional<std::string> scope;
};
BOOST_DESCRIBE_STRUCT(RenewTokenData, (),
                      (access_token, refresh_token, expires_in, refresh_expires_in, token_type, not_before_policy,
                       session_state, scope))
KOVRAPLUS_JSON_RENAME(RenewTokenData, (not_before_policy, "not-before-policy"))

struct RenewTokenResponse : api::Envelope<RenewTokenData> {};
BOOST_DESCRIBE_STRUCT(RenewTokenResponse, (api::Envelope<RenewTokenData>), ())

struct RenewTokenErrorResponse {
  std::int64_t status = 0;
  std::string message;
  std::optional<boost::json::value> data;
  // Defaults to false here, unlike in LoginResponseFailure and LoginError, where it is true.
  bool error = false;
};
BOOST_DESCRIBE_STRUCT(RenewTokenErrorResponse, (), (status, message, data, error))

struct RenewTokenRequest {
  std::string refreshToken;
};
BOOST_DESCRIBE_STRUCT(RenewTokenRequest, (), (refreshToken))

}  // namespace kovraplus::auth
