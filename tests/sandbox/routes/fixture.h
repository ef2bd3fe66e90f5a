// What the sandbox route tests share: the gateway over real HTTPS (libcurl trusting only the test
// chain's bundle), the answers as the program reads them, and a suite fixture with the application
// token and the sign-in at hand.
#pragma once

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <boost/describe/class.hpp>
#include <boost/json/value.hpp>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gateway.h"
#include "brokerage/desk.h"
#include "market/simulator.h"
#include "common/base64.h"
#include "context/deployment.h"
#include "https_client.h"
#include "json/json.h"
#include "pki/pki.h"
#include "features/trading_rules/records.h"
#include "records.h"
#include "state.h"

namespace kovraplus::sandbox::test_records {

// The answers as the program reads them: every member the client requires, strictly typed.
struct AppTokenResponse {
  std::string access_token;
  std::string scope;
  std::string token_type;
  std::int32_t expires_in;
};
// Boost.Describe exposes just the members listed here, so a field added to a struct must be added
// to its list as well.
BOOST_DESCRIBE_STRUCT(AppTokenResponse, (), (access_token, scope, token_type, expires_in))

struct LoginResponseOkData {
  std::string access_token;
  std::int64_t expires_in;
  std::int64_t refresh_expires_in;
  std::string refresh_token;
  std::string token_type;
  std::string user_email;
  std::string reg_step;
  std::optional<std::string> user_phone;
  std::vector<std::string> list_acc;
  std::string user_kovra;
  std::string user_cif;
  std::int64_t need_chg_pass;
  std::int64_t new_user;
  std::string mi_delay_status;
  std::int64_t sku_adv_order_status;
  std::string sku_adv_order_url;
  std::optional<std::string> check_sum;
  std::optional<std::string> hashed_user_kovra;
  std::optional<bool> is_vip;
  std::string device_status;
};
BOOST_DESCRIBE_STRUCT(LoginResponseOkData, (),
                      (access_token, expires_in, refresh_expires_in, refresh_token, token_type, user_email,
                       reg_step, user_phone, list_acc, user_kovra, user_cif, need_chg_pass, new_user,
                       mi_delay_status, sku_adv_order_status, sku_adv_order_url, check_sum, hashed_user_kovra,
                       is_vip, device_status))

struct LoginResponseOk {
  std::int64_t status;
  std::string message;
  std::int64_t length;
  LoginResponseOkData data;
};
BOOST_DESCRIBE_STRUCT(LoginResponseOk, (), (status, message, length, data))

// LoginResponseFailure and RenewTokenErrorResponse have the same shape.
struct FailureRecord {
  std::int64_t status;
  std::string message;
  // Kept as a raw JSON value, so the record puts no demand on the shape of a failure's data.
  boost::json::value data;
  bool error;
};
BOOST_DESCRIBE_STRUCT(FailureRecord, (), (status, message, data, error))

struct RenewTokenData {
  std::string access_token;
  std::string refresh_token;
  std::int64_t expires_in;
  std::int64_t refresh_expires_in;
  std::string token_type;
  // The JSON key has hyphens, which a C++ name cannot have; the rename below the struct ties the
  // two together.
  std::optional<std::int64_t> not_before_policy;
  std::optional<std::string> session_state;
  std::optional<std::string> scope;
};
BOOST_DESCRIBE_STRUCT(RenewTokenData, (),
                      (access_token, refresh_token, expires_in, refresh_expires_in, token_type,
                       not_before_policy, session_state, scope))
KOVRAPLUS_JSON_RENAME(RenewTokenData, (not_before_policy, "not-before-policy"))

struct RenewTokenResponse {
  std::int64_t status;
  std::string message;
  std::int64_t length;
  RenewTokenData data;
};
BOOST_DESCRIBE_STRUCT(RenewTokenResponse, (), (status, message, length, data))

}  // namespace kovraplus::sandbox::test_records

namespace kovraplus::sandbox::route_tests {

using namespace kovraplus;
using namespace kovraplus::sandbox;
using namespace kovraplus::sandbox::test_records;
using test::HttpsReply;
using test::HttpsRequest;

// A 200 answer read as the client's record R (an empty R, after the failure, when it does not fit).
template <class R>
R read_as(const HttpsReply& reply) {
  // Expectations are used because GoogleTest's ASSERT macros work just in functions returning
  // void. The calling test therefore runs on after a failure with an empty R, and must check sizes
  // and optionals before it uses them. R needs a default constructor.
  EXPECT_EQ(reply.status, 200) << reply.body;
  auto decoded = json::decode<R>(reply.body);
  EXPECT_TRUE(decoded) << reply.body << ": " << (decoded ? "" : decoded.error().message);
  return decoded ? *decoded : R{};
}

inline constexpr const char* LOGIN = "/kp-account-auth/v4/auth/login";
inline constexpr const char* REFRESH = "/kp-account-auth/v4/auth/refresh";
inline constexpr const char* STOCK_INIT = "/kp-stock-util/v1/stockinit?seq=1";
inline constexpr const char* FRAKSI = "/kp-equity-mi/v3/marketinfo/fraksi";

// Made on the first call and then shared by the whole process. The gateway's certificate and the
// roots the client trusts must come from the same chain, or the TLS handshake fails.
inline const pki::Chain& test_chain() {
  static const pki::Chain chain = [] {
    // The names must cover the host in the gateway's base address, since the client checks the
    // certificate against it.
    auto made = pki::make_chain("Sandbox Test", {"localhost", "127.0.0.1"});
    // When the initialiser throws, the static stays unset and the next call tries again.
    if (!made) throw std::runtime_error(made.error().message);
    return std::move(*made);
  }();
  return chain;
}

// The gateway with the built-in users; with `state_file`, keeping its state there across restarts.
inline std::unique_ptr<Gateway> start_broker(const std::optional<std::filesystem::path>& state_file = std::nullopt) {
  // A gateway that cannot start throws here, so callers never get a null pointer.
  GatewaySettings settings;
  settings.certificate_chain_pem = test_chain().server_chain_pem();
  settings.private_key_pem = test_chain().leaf_key_pem;
  settings.config = built_in_config(context::built_in_deployment());
  // Without a path, the built-in configuration's own setting for the state file stays as it is.
  if (state_file) settings.config.state_file = *state_file;
  auto broker = Gateway::start(std::move(settings));
  if (!broker) throw std::runtime_error(broker.error().message);
  return std::move(*broker);
}

inline std::string basic(const context::ClientCredentials& pair) {
  // HTTP Basic joins the id and the secret with a colon and encodes the result in Base64: the id
  // "a" with the secret "b" gives "a:b", sent as "YTpi". The id itself must hold no colon, since
  // the first one ends it.
  return "authorization: Basic " + base64_encode(pair.id + ":" + pair.secret);
}

// The body is built as a JSON object and not pasted together, so a name or password with quotes in
// it is escaped properly. The device fields are fixed; just the name and password vary.
inline std::string login_body(std::string_view username, std::string_view password) {
  boost::json::object body;
  body["username"] = username;
  body["password"] = password;
  body["deviceId"] = "0123456789abcdef0123456789abcdef";
  body["appVersion"] = "1.12.0";
  body["firebaseId"] = "";
  body["deviceSeries"] = "Sandbox Test Machine";
  body["deviceType"] = "DESKTOP";
  body["fingerFlag"] = 0;
  return json::write(body);
}

// Reads the claims from the middle part of a token without checking its signature. For
// "aaa.bbb.ccc" the dots are at 3 and 7, so substr(4, 3) takes "bbb". A malformed token is
// reported as a failure, and a payload that is not a JSON object comes back as an empty object.
inline boost::json::object jwt_claims(const std::string& token) {
  const auto first = token.find('.');
  const auto second = token.find('.', first + 1);
  EXPECT_NE(second, std::string::npos) << token;
  // A signed token has exactly three parts, so a third dot is an error.
  EXPECT_EQ(token.find('.', second + 1), std::string::npos) << token;
  auto payload = base64_decode_lenient(token.substr(first + 1, second - first - 1));
  EXPECT_TRUE(payload);
  auto value = json::parse(payload.value_or(""));
  EXPECT_TRUE(value && value->is_object());
  return value && value->is_object() ? value->as_object() : boost::json::object{};
}

// A value of another type becomes a marked text, for example 5 gives "<not text: 5>", so a
// comparison fails with a readable message where as_string would throw.
inline std::string text_of(const boost::json::value& v) {
  return v.is_string() ? std::string(v.as_string()) : "<not text: " + json::write(v) + ">";
}

// A signed-in user's calls to one gateway: the application token and the user's access token on
// every request.
class UserCalls {
 public:
  // The tokens are issued directly from the gateway's state, with no login request, so these calls
  // do not depend on the login route. The username must be one the state knows, because the result
  // of the lookup is dereferenced unchecked, and the configuration must have at least one client.
  UserCalls(const Gateway& gateway, const char* username) : gateway_(gateway) {
    const SandboxState& state = gateway.state();
    const auto now = Clock::now();
    headers_ = {"authorization: Bearer " + state.issue_app_token(state.config().clients.front(), now),
                "content-type: application/json",
                "accessToken: " + state.issue_user_tokens(*state.find_user(username), now).access_token};
  }

  // The target is a path with its query, appended to the gateway's base address. The same headers
  // go with every call, including the JSON content type when the body is empty.
  HttpsReply raw(const char* method, const std::string& target, const std::string& body = {}) const {
    return test::https_fetch(HttpsRequest{.method = method,
                                          .url = gateway_.base() + target,
                                          .roots_pem = test_chain().bundle_pem(),
                                          .headers = headers_,
                                          .body = body});
  }

 private:
  // Held by reference, so the gateway must outlive this object.
  const Gateway& gateway_;
  std::vector<std::string> headers_;
};

// Starts one gateway for a whole suite and gives its tests the plain HTTPS calls. Whatever one
// test changes in the gateway's state is still there for the next test of the suite.
class SandboxRoutes : public ::testing::Test {
 protected:
  // Ownership passes from the unique_ptr to the static raw pointer here and ends with the delete
  // in TearDownTestSuite.
  static void SetUpTestSuite() { broker_ = start_broker().release(); }
  static void TearDownTestSuite() {
    delete broker_;
    broker_ = nullptr;
  }

  // Adds no headers of its own, so a test can leave out a token to see the refusal. The arguments
  // are taken by value because they are moved into the request.
  static HttpsReply send(std::string method, const std::string& target, std::vector<std::string> headers = {},
                         std::string body = {}) {
    return test::https_fetch(HttpsRequest{.method = std::move(method),
                                          .url = broker_->base() + target,
                                          .roots_pem = test_chain().bundle_pem(),
                                          .headers = std::move(headers),
                                          .body = std::move(body)});
  }

  // Each call asks the gateway for a token over HTTPS. If the answer cannot be read, the failure
  // is recorded and an empty string returned, so the requests that follow carry no usable token.
  static std::string app_token() {
    const HttpsReply reply = send("POST", "/token?grant_type=client_credentials",
                                  {basic(context::built_in_deployment().app_client_credentials.dev),
                                   "content-type: application/x-www-form-urlencoded"},
                                  "grant_type=client_credentials");
    auto token = json::decode<AppTokenResponse>(reply.body);
    EXPECT_TRUE(token) << reply.body;
    return token ? token->access_token : std::string();
  }

  static std::string bearer(const std::string& token) { return "authorization: Bearer " + token; }

  // Makes two requests: one for an application token, which the login has to carry, and then the
  // login itself. The reply is returned unread, so that tests can look at refusals too.
  static HttpsReply login(std::string_view username, std::string_view password) {
    return send("POST", LOGIN, {bearer(app_token()), "content-type: application/json"},
                login_body(username, password));
  }

  // Static, because GoogleTest makes a new fixture object for each test while the gateway has to
  // last for the suite. It is null outside the time between set-up and tear-down, and suites
  // derived from this class share it one after another.
  static inline Gateway* broker_ = nullptr;
};

}  // namespace kovraplus::sandbox::route_tests
