// The sandbox broker's routes over real HTTPS (libcurl trusting only the test chain's bundle): the
// application token, each demo user's login branch, token renewal, the stock list, and the bearer
// rule on every route.
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <boost/describe/class.hpp>
#include <boost/json/value.hpp>
#include <algorithm>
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
#include "features/order_lists/records.h"
#include "records.h"
#include "state.h"

namespace kovraplus::sandbox::test_records {

// The answers as the program reads them: every member the client requires, strictly typed.
struct AppTokenResponse {
  std::string access_token;
  std::string scope;
  std::string token_type;
  // In seconds: the token test expects 3600, and a token issued two hours back must be refused.
  std::int32_t expires_in;
};
// Boost.Describe sees only the members named here, so a new field must be added both to the struct
// and to this list, or code that works from the description misses it.
BOOST_DESCRIBE_STRUCT(AppTokenResponse, (), (access_token, scope, token_type, expires_in))

struct LoginResponseOkData {
  std::string access_token;
  // In seconds, and equal to the access token's exp claim minus its iat claim, 900 in the tests.
  std::int64_t expires_in;
  std::int64_t refresh_expires_in;
  std::string refresh_token;
  std::string token_type;
  std::string user_email;
  std::string reg_step;
  std::optional<std::string> user_phone;
  // The last letter of an entry tells the account's kind, and the claims test compares the entries
  // in their order.
  std::vector<std::string> list_acc;
  std::string user_kovra;
  std::string user_cif;
  // 1 for the user chgpass in the login table and 0 for the other users who get in.
  std::int64_t need_chg_pass;
  std::int64_t new_user;
  std::string mi_delay_status;
  std::int64_t sku_adv_order_status;
  std::string sku_adv_order_url;
  // Base64 of a scrambled public key text; the pin key test undoes both layers.
  std::optional<std::string> check_sum;
  std::optional<std::string> hashed_user_kovra;
  std::optional<bool> is_vip;
  // The login table expects TRUSTED, REGISTERED, BYPASS or NOT_IMPLEMENTED.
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
  // Kept as a raw JSON value since its shape varies: an object holding "error" for a wrong
  // password, null for the user named update.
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
  // On the wire the name is "not-before-policy", which a C++ identifier cannot spell; the rename
  // after the description maps the two.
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

namespace {

using namespace kovraplus;
using namespace kovraplus::sandbox;
using namespace kovraplus::sandbox::test_records;
using test::HttpsReply;
using test::HttpsRequest;

constexpr const char* LOGIN = "/kp-account-auth/v4/auth/login";
constexpr const char* REFRESH = "/kp-account-auth/v4/auth/refresh";
constexpr const char* STOCK_INIT = "/kp-stock-util/v1/stockinit?seq=1";
constexpr const char* FRAKSI = "/kp-equity-mi/v3/marketinfo/fraksi";

// The chain is made at the first call and kept for the whole run, so each gateway started here
// presents a certificate from the one bundle that send() trusts. A chain per gateway would break
// that.
const pki::Chain& test_chain() {
  static const pki::Chain chain = [] {
    // The names must cover the host in the gateway's base address, or the HTTPS client refuses the
    // connection.
    auto made = pki::make_chain("Sandbox Test", {"localhost", "127.0.0.1"});
    // ASSERT cannot be used in a function with a result, so a failure is thrown, which ends the
    // suite's set-up or the calling test.
    if (!made) throw std::runtime_error(made.error().message);
    return std::move(*made);
  }();
  return chain;
}

// Starts a separate gateway at each call, with the same certificate and the same client
// credentials. The tests use a second one to show that a token holds only for the run that issued
// it.
std::unique_ptr<Gateway> start_broker() {
  GatewaySettings settings;
  settings.certificate_chain_pem = test_chain().server_chain_pem();
  settings.private_key_pem = test_chain().leaf_key_pem;
  settings.config = built_in_config(context::built_in_deployment().app_client_credentials);
  auto broker = Gateway::start(std::move(settings));
  if (!broker) throw std::runtime_error(broker.error().message);
  return std::move(*broker);
}

// HTTP Basic: id and secret are joined by a colon and then base64 encoded; "id" and "secret" give
// aWQ6c2VjcmV0.
std::string basic(const context::ClientCredentials& pair) {
  return "authorization: Basic " + base64_encode(pair.id + ":" + pair.secret);
}

// The device fields are constant, so the outcome of a login in these tests depends on the username
// and password alone.
std::string login_body(std::string_view username, std::string_view password) {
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

// Takes the middle part of header.payload.signature: for "a.b.c" first is 1, second is 3, and the
// part is the one character at index 2. The signature is not checked here.
boost::json::object jwt_claims(const std::string& token) {
  const auto first = token.find('.');
  const auto second = token.find('.', first + 1);
  EXPECT_NE(second, std::string::npos) << token;
  EXPECT_EQ(token.find('.', second + 1), std::string::npos) << token;
  // JWT parts are base64url without padding, hence the lenient decoder.
  auto payload = base64_decode_lenient(token.substr(first + 1, second - first - 1));
  EXPECT_TRUE(payload);
  auto value = json::parse(payload.value_or(""));
  EXPECT_TRUE(value && value->is_object());
  // A token that cannot be read gives an empty object, so a lookup by [] yields null and fails the
  // caller's own check.
  return value && value->is_object() ? value->as_object() : boost::json::object{};
}

// A value that is no string comes back marked and written out, so a comparison fails with the
// value in its message where as_string would throw.
std::string text(const boost::json::value& v) {
  return v.is_string() ? std::string(v.as_string()) : "<not text: " + json::write(v) + ">";
}

class SandboxRoutes : public ::testing::Test {
 protected:
  // One gateway serves all tests of the suite, so state such as orders carries over from one test
  // to the next. release() hands ownership to the raw pointer, which TearDownTestSuite deletes.
  static void SetUpTestSuite() { broker_ = start_broker().release(); }
  static void TearDownTestSuite() {
    delete broker_;
    broker_ = nullptr;
  }

  // Sends one request to the shared gateway, trusting just the test chain. A failed transfer shows
  // in reply.transferred and reply.error, apart from the HTTP status.
  static HttpsReply send(std::string method, const std::string& target, std::vector<std::string> headers = {},
                         std::string body = {}) {
    return test::https_fetch(HttpsRequest{.method = std::move(method),
                                          .url = broker_->base() + target,
                                          .roots_pem = test_chain().bundle_pem(),
                                          .headers = std::move(headers),
                                          .body = std::move(body)});
  }

  // Asks for a new token at each call with the dev pair. On a failure it returns empty text, and
  // requests made with that are answered with 401.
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

  // Gets its own application token first, so the 401 for a bad password comes from the login
  // itself.
  static HttpsReply login(std::string_view username, std::string_view password) {
    return send("POST", LOGIN, {bearer(app_token()), "content-type: application/json"},
                login_body(username, password));
  }

  static Gateway* broker_;
};

Gateway* SandboxRoutes::broker_ = nullptr;

// Each row pairs credentials with a form body. A bad pair or header gives 401, while good
// credentials with another grant type give 400.
TEST_F(SandboxRoutes, TokenGrantsEachDeploymentPairAndRefusesAnyOther) {
  const auto pairs = context::built_in_deployment().app_client_credentials;
  ASSERT_FALSE(pairs.prod.id.empty());
  const std::string form = "content-type: application/x-www-form-urlencoded";
  const std::string grant = "grant_type=client_credentials";
  struct Case {
    const char* name;
    const char* target;
    std::vector<std::string> headers;
    std::string body;
    long status;
  } cases[] = {
      {"prod pair, /token/jwt", "/token/jwt", {basic(pairs.prod), form}, grant, 200},
      {"dev pair, /token with the query",
       "/token?grant_type=client_credentials",
       {basic(pairs.dev), form},
       grant,
       200},
      {"mock pair", "/token?grant_type=client_credentials", {basic(pairs.mock), form}, grant, 200},
      {"id of one pair, secret of another",
       "/token?grant_type=client_credentials",
       {basic({pairs.dev.id, pairs.mock.secret}), form},
       grant,
       401},
      {"secret cut short",
       "/token/jwt",
       {basic({pairs.prod.id, pairs.prod.secret.substr(1)}), form},
       grant,
       401},
      {"no authorization", "/token/jwt", {form}, grant, 401},
      {"bearer in place of basic", "/token/jwt", {"authorization: Bearer x", form}, grant, 401},
      {"basic value not base64", "/token/jwt", {"authorization: Basic !!!", form}, grant, 401},
      {"another grant", "/token/jwt", {basic(pairs.prod), form}, "grant_type=password", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpsReply reply = send("POST", c.target, c.headers, c.body);
    // Tells a failed connection or handshake from an HTTP refusal, and ends the test, since no
    // status or body can then be judged.
    ASSERT_TRUE(reply.transferred) << reply.error;
    EXPECT_EQ(reply.status, c.status) << reply.body;
    EXPECT_EQ(reply.content_type, "application/json");
    if (c.status == 200) {
      auto token = json::decode<AppTokenResponse>(reply.body);
      ASSERT_TRUE(token) << token.error().message;
      EXPECT_EQ(token->token_type, "Bearer");
      EXPECT_EQ(token->expires_in, 3600);
      // The token is what the other routes accept.
      EXPECT_EQ(send("GET", STOCK_INIT, {bearer(token->access_token)}).status, 200);
    } else {
      auto body = json::parse(reply.body);
      // An error of the token routes is checked for an "error" member, not for the failure record
      // of the login and renewal routes.
      ASSERT_TRUE(body && body->is_object()) << reply.body;
      EXPECT_TRUE(body->as_object().contains("error"));
    }
  }
}

TEST_F(SandboxRoutes, EveryRouteWantsACurrentApplicationTokenOfThisRun) {
  const auto now = Clock::now();
  const GatewayClient& client = broker_->state().config().clients.front();
  // A second gateway with the same configuration: its token is well formed and unexpired, so what
  // is refused is the run it came from.
  auto other = start_broker();
  const std::string other_run = other->state().issue_app_token(client, now);
  // Application tokens last 3600 seconds, so one issued two hours ago ran out an hour ago.
  const std::string expired = broker_->state().issue_app_token(client, now - std::chrono::hours(2));
  const std::string current = app_token();
  // A user token is no application token.
  const std::string user_token =
      broker_->state().issue_user_tokens(*broker_->state().find_user("demo"), now).access_token;
  // The refresh token is valid, so on the renewal route a 401 is due to the bearer header and the
  // row "current" can reach 200.
  const std::string refresh_body =
      R"({"refreshToken":")" +
      broker_->state().issue_user_tokens(*broker_->state().find_user("demo"), now).refresh_token + R"("})";

  // Each route gets a body that it would accept, which leaves the application token as the one
  // thing that varies.
  struct Route {
    const char* method;
    const char* target;
    std::string body;
  } routes[] = {{"POST", LOGIN, login_body("demo", "demo123")},
                {"POST", REFRESH, refresh_body},
                {"GET", STOCK_INIT, ""},
                {"GET", FRAKSI, ""}};
  // Seven credentials on four routes make 28 requests, and only "current" may pass.
  struct Credential {
    const char* name;
    std::optional<std::string> header;
    long status;
  } credentials[] = {
      {"none", std::nullopt, 401},
      {"empty bearer", "authorization: Bearer ", 401},
      {"garbage", bearer("not-a-token"), 401},
      {"expired", bearer(expired), 401},
      {"from another run", bearer(other_run), 401},
      {"a user access token", bearer(user_token), 401},
      {"current", bearer(current), 200},
  };
  for (const Route& route : routes) {
    for (const Credential& credential : credentials) {
      SCOPED_TRACE(std::string(route.target) + " with " + credential.name);
      std::vector<std::string> headers{"content-type: application/json"};
      // nullopt sends no authorization header at all, which differs from the "empty bearer" row.
      if (credential.header) headers.push_back(*credential.header);
      const HttpsReply reply = send(route.method, route.target, headers, route.body);
      ASSERT_TRUE(reply.transferred) << reply.error;
      EXPECT_EQ(reply.status, credential.status) << reply.body;
      if (reply.status == 401) {
        // The record the program decodes for a refused login or renewal.
        auto failure = json::decode<FailureRecord>(reply.body);
        ASSERT_TRUE(failure) << failure.error().message;
        EXPECT_EQ(failure->status, 401);
        EXPECT_TRUE(failure->error);
      }
    }
  }
}

// Success rows check the flags and the device status, failure rows the message and data. The rows
// with demo12 and Demo show that the password is compared in full and the username by exact case.
TEST_F(SandboxRoutes, LoginAnswersEachDemoUserBranch) {
  struct Case {
    const char* username;
    const char* password;
    long status;
    const char* message;     // of the failure record; nullptr for a success
    const char* data_error;  // "data"."error" of the failure record
    std::int64_t need_chg_pass;
    std::int64_t new_user;
    const char* device_status;
  } cases[] = {
      {"demo", "demo123", 200, nullptr, nullptr, 0, 0, "TRUSTED"},
      {"newpin", "demo123", 200, nullptr, nullptr, 0, 1, "REGISTERED"},
      {"vip", "demo123", 200, nullptr, nullptr, 0, 0, "BYPASS"},
      {"notrusted", "demo123", 200, nullptr, nullptr, 0, 0, "NOT_IMPLEMENTED"},
      {"chgpass", "demo123", 200, nullptr, nullptr, 1, 0, "TRUSTED"},
      {"newdevice", "demo123", 202, "Perangkat perlu diverifikasi", "REGISTER", 0, 0, nullptr},
      {"retrylimit", "demo123", 400, "Batas percobaan verifikasi tercapai", "LIMIT_REGISTER_RETRY", 0, 0,
       nullptr},
      {"devicelimit", "demo123", 400, "Perangkat terdaftar sudah penuh", "LIMIT_DEVICES", 0, 0, nullptr},
      {"locked", "demo123", 429, "Akun terkunci", "ACCOUNT_LOCKED", 0, 0, nullptr},
      {"update", "demo123", 503, "Force update", nullptr, 0, 0, nullptr},
      {"demo", "wrong", 401, "Username atau password salah", "invalid_grant", 0, 0, nullptr},
      {"demo", "", 401, "Username atau password salah", "invalid_grant", 0, 0, nullptr},
      // The device branches need the right password too.
      {"newdevice", "demo12", 401, "Username atau password salah", "invalid_grant", 0, 0, nullptr},
      {"nobody", "demo123", 401, "Username atau password salah", "invalid_grant", 0, 0, nullptr},
      {"Demo", "demo123", 401, "Username atau password salah", "invalid_grant", 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.username) + "/" + c.password);
    const HttpsReply reply = login(c.username, c.password);
    ASSERT_TRUE(reply.transferred) << reply.error;
    ASSERT_EQ(reply.status, c.status) << reply.body;
    // Compared with 200 and not with the whole 2xx range: newdevice answers 202 with a failure
    // record.
    if (c.status == 200) {
      auto ok = json::decode<LoginResponseOk>(reply.body);
      ASSERT_TRUE(ok) << ok.error().message;
      EXPECT_EQ(ok->data.need_chg_pass, c.need_chg_pass);
      EXPECT_EQ(ok->data.new_user, c.new_user);
      EXPECT_EQ(ok->data.device_status, c.device_status);
      EXPECT_EQ(text(jwt_claims(ok->data.access_token)["preferred_username"]), c.username);
      continue;
    }
    auto failure = json::decode<FailureRecord>(reply.body);
    ASSERT_TRUE(failure) << failure.error().message;
    EXPECT_EQ(failure->status, c.status);
    EXPECT_EQ(failure->message, c.message);
    EXPECT_TRUE(failure->error);
    // A null data_error means that data itself must be null, as for the user update, whose answer
    // has the message alone.
    if (c.data_error) {
      ASSERT_TRUE(failure->data.is_object()) << reply.body;
      EXPECT_EQ(text(failure->data.as_object().at("error")), c.data_error);
    } else {
      EXPECT_TRUE(failure->data.is_null()) << reply.body;
    }
  }

  // The device screens read the model and the countdown.
  auto device = json::decode<FailureRecord>(login("newdevice", "demo123").body);
  ASSERT_TRUE(device);
  EXPECT_EQ(text(device->data.at_pointer("/additional_data/deviceModel")), "Pixel 8");
  auto retry = json::decode<FailureRecord>(login("retrylimit", "demo123").body);
  ASSERT_TRUE(retry);
  EXPECT_EQ(retry->data.at_pointer("/additional_data/countdown"), 3723000);

  // Carries a good application token, so the 400 is for the body: form text where JSON is wanted.
  // The answer must still be a readable failure record.
  const HttpsReply not_json = send("POST", LOGIN, {bearer(app_token())}, "username=demo&password=demo123");
  EXPECT_EQ(not_json.status, 400);
  EXPECT_TRUE(json::decode<FailureRecord>(not_json.body)) << not_json.body;
}

// Compares the answer with the gateway's own profile of demo, first the plain fields, then the
// claims in the token, and last unpacks the key from check_sum.
TEST_F(SandboxRoutes, SuccessfulLoginCarriesTheClaimsThePageReadsAndThePinKey) {
  const HttpsReply reply = login("demo", "demo123");
  ASSERT_EQ(reply.status, 200) << reply.body;
  auto ok = json::decode<LoginResponseOk>(reply.body);
  ASSERT_TRUE(ok) << ok.error().message;
  // Needs demo to exist and to have a profile, as a user with status 200 must.
  const UserProfile& profile = *broker_->state().find_user("demo")->profile;
  const LoginResponseOkData& data = ok->data;
  EXPECT_EQ(data.token_type, "Bearer");
  EXPECT_EQ(data.expires_in, 900);
  EXPECT_EQ(data.list_acc, profile.list_acc);
  EXPECT_EQ(data.user_cif, profile.user_cif);
  EXPECT_EQ(data.hashed_user_kovra.value_or("").size(), 64u);

  auto claims = jwt_claims(data.access_token);
  EXPECT_EQ(text(claims["preferred_username"]), "demo");
  EXPECT_EQ(text(claims["user_cif"]), profile.user_cif);
  EXPECT_EQ(text(claims["name"]), profile.name);
  EXPECT_EQ(text(claims["email"]), profile.email);
  EXPECT_EQ(claims["email_verified"], true);
  EXPECT_EQ(text(claims["user_phone"]), profile.user_phone.value());
  boost::json::array accounts;
  for (const auto& a : profile.list_acc) accounts.emplace_back(a);
  EXPECT_EQ(claims["list_acc"], accounts);
  // as_int64 throws on another kind of value, so the type of exp is settled first.
  ASSERT_TRUE(claims["exp"].is_int64());
  EXPECT_EQ(claims["exp"].as_int64() - claims["iat"].as_int64(), 900);
  // The account kinds the page tells apart by the last letter.
  std::string kinds;
  // Joins the last letters: four accounts ending in T, M, F and B, in that order, give "TMFB".
  for (const auto& a : profile.list_acc) kinds += a.back();
  EXPECT_EQ(kinds, "TMFB");

  // check_sum: standard base64; dropping every fifth byte gives the base64 of a DER RSA public key.
  ASSERT_TRUE(data.check_sum);
  auto scrambled = base64_decode_strict(*data.check_sum);
  ASSERT_TRUE(scrambled);
  std::string key_text;
  for (std::size_t i = 0; i < scrambled->size(); ++i) {
    // Indexes 4, 9, 14 and so on hold the filler: "abcd#efgh#" becomes "abcdefgh".
    if (i % 5 != 4) key_text += (*scrambled)[i];
  }
  EXPECT_EQ(key_text, broker_->state().public_key_base64());
  auto der = base64_decode_strict(key_text);
  ASSERT_TRUE(der);
  // d2i_PUBKEY moves the pointer it is given past the key, so it gets p and not der's own; der
  // must stay alive meanwhile.
  const auto* p = reinterpret_cast<const unsigned char*>(der->data());
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      d2i_PUBKEY(nullptr, &p, static_cast<long>(der->size())), &EVP_PKEY_free);
  ASSERT_TRUE(key);
  EXPECT_EQ(EVP_PKEY_get_base_id(key.get()), EVP_PKEY_RSA);
  EXPECT_EQ(EVP_PKEY_get_bits(key.get()), 2048);
}

TEST_F(SandboxRoutes, RefreshRenewsOnlyTokensThisRunIssuedAndStillValid) {
  auto ok = json::decode<LoginResponseOk>(login("demo", "demo123").body);
  ASSERT_TRUE(ok);
  const std::string app = bearer(app_token());
  // Copied out of the temporary claims, to be compared after each renewal.
  const auto session = jwt_claims(ok->data.access_token)["session_state"];

  // A renewed pair renews again; the session stays the same.
  std::string refresh_token = ok->data.refresh_token;
  // The second round sends the token from the first, so a renewed token is itself put to use.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const HttpsReply reply = send("POST", REFRESH, {app, "content-type: application/json"},
                                  R"({"refreshToken":")" + refresh_token + R"("})");
    ASSERT_EQ(reply.status, 200) << reply.body;
    auto renewed = json::decode<RenewTokenResponse>(reply.body);
    ASSERT_TRUE(renewed) << renewed.error().message;
    EXPECT_EQ(renewed->data.token_type, "Bearer");
    EXPECT_EQ(renewed->data.not_before_policy, 0);
    // Looks at the raw text for the hyphenated name, since the decoded record shows only the C++
    // name.
    EXPECT_TRUE(reply.body.find("\"not-before-policy\":0") != std::string::npos) << reply.body;
    auto claims = jwt_claims(renewed->data.access_token);
    EXPECT_EQ(claims["session_state"], session);
    EXPECT_EQ(text(claims["preferred_username"]), "demo");
    EXPECT_EQ(claims["list_acc"], jwt_claims(ok->data.access_token)["list_acc"]);
    refresh_token = renewed->data.refresh_token;
  }

  const auto now = Clock::now();
  const DemoUser& demo = *broker_->state().find_user("demo");
  auto other = start_broker();
  std::string tampered = ok->data.refresh_token;
  // The dot ends the header, so +5 is the fifth payload character; ^ 1 flips its lowest bit, as
  // from 'b' to 'c'. The signature stays as it was and no longer fits the payload.
  tampered[tampered.find('.') + 5] ^= 1;  // one payload character changed
  // A token that is read but not accepted gives 401, the empty string included; a body without a
  // refreshToken member, or not JSON, gives 400. The expired row needs refresh tokens to live no
  // longer than an hour.
  struct Case {
    const char* name;
    std::string body;
    long status;
  } cases[] = {
      {"issued by another run",
       R"({"refreshToken":")" + other->state().issue_user_tokens(demo, now).refresh_token + R"("})", 401},
      {"expired",
       R"({"refreshToken":")" +
           broker_->state().issue_user_tokens(demo, now - std::chrono::hours(1)).refresh_token + R"("})",
       401},
      {"an access token", R"({"refreshToken":")" + ok->data.access_token + R"("})", 401},
      {"tampered", R"({"refreshToken":")" + tampered + R"("})", 401},
      {"unsigned", R"({"refreshToken":"eyJhbGciOiJub25lIn0.e30."})", 401},
      {"empty", R"({"refreshToken":""})", 401},
      {"no refreshToken", R"({"refresh_token":"x"})", 400},
      {"not JSON", "refreshToken=x", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpsReply reply = send("POST", REFRESH, {app, "content-type: application/json"}, c.body);
    ASSERT_TRUE(reply.transferred) << reply.error;
    EXPECT_EQ(reply.status, c.status) << reply.body;
    // RenewTokenErrorResponse
    auto failure = json::decode<FailureRecord>(reply.body);
    ASSERT_TRUE(failure) << failure.error().message;
    EXPECT_EQ(failure->status, c.status);
    EXPECT_TRUE(failure->error);
  }
}

// The reply is plain text with one stock per line and its fields parted by '|'. An empty field
// must keep its place, or the checks by index would read the wrong one.
TEST_F(SandboxRoutes, StockInitServesTheListedStocksAsLines) {
  const HttpsReply reply = send("GET", STOCK_INIT, {bearer(app_token())});
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.content_type.rfind("text/plain", 0), 0u) << reply.content_type;
  ASSERT_FALSE(reply.body.empty());
  EXPECT_NE(reply.body.back(), '\n');  // no empty last line

  std::vector<std::string> codes;
  std::size_t start = 0;
  // Runs once per line: "a\nb" gives starts 0 and 2, then 4, which is past the size of 3. A
  // closing newline would add a run with an empty line.
  while (start <= reply.body.size()) {
    const auto end = std::min(reply.body.find('\n', start), reply.body.size());
    const std::string line = reply.body.substr(start, end - start);
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (;;) {
      const auto bar = line.find('|', from);
      // With bar at npos the length is larger than what is left, and substr stops at the end of
      // the line.
      fields.push_back(line.substr(from, bar - from));
      if (bar == std::string::npos) break;
      from = bar + 1;
    }
    SCOPED_TRACE(line);
    // The reads of fields 0 to 10 below depend on this, so it ends the test.
    ASSERT_GE(fields.size(), 17u);
    codes.push_back(fields[0]);
    for (std::size_t flag : {4, 5, 10}) EXPECT_TRUE(fields[flag] == "Y" || fields[flag] == "N");
    EXPECT_EQ(fields[9], "100");           // lot size
    EXPECT_GT(std::stod(fields[8]), 0.0);  // reference price
    start = end + 1;
  }
  EXPECT_GE(codes.size(), 30u);
  for (const char* code : {"BBCA", "BBRI", "TLKM", "ASII"}) {
    // Exactly one: zero means the stock is missing, two that it is listed twice.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), code), 1) << code;
  }
}

// A filler follows each full group of four and none follows a shorter rest: ten bytes become
// twelve, with '#' at indexes 4 and 9.
TEST(SandboxKeys, ScrambleAddsOneFillerAfterEveryFourKeyBytes) {
  struct Case {
    const char* key;
    const char* scrambled;
  } cases[] = {
      {"", ""}, {"abc", "abc"}, {"abcd", "abcd#"}, {"abcdefgh", "abcd#efgh#"}, {"abcdefghij", "abcd#efgh#ij"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string scrambled = scramble_key(c.key, "#");
    EXPECT_EQ(scrambled, c.scrambled);
    std::string kept;
    for (std::size_t i = 0; i < scrambled.size(); ++i) {
      // The same inverse that the pin key test applies; it must give back the key for each length
      // in the table.
      if (i % 5 != 4) kept += scrambled[i];
    }
    EXPECT_EQ(kept, c.key);
  }
  // A longer filler text is used one character per group: X after the first, Y after the second.
  EXPECT_EQ(scramble_key("abcdefgh", "XY"), "abcdXefghY");
}

TEST(SandboxData, BuiltInDataLoadsAndBrokenUserFilesAreRefused) {
  EXPECT_GE(built_in_users().size(), 9u);
  // A user with status 200 needs a profile; any other needs a failure record whose status repeats
  // the user's own, so that body and answer agree.
  for (const auto& user : built_in_users()) {
    SCOPED_TRACE(user.username);
    if (user.status == 200) {
      ASSERT_TRUE(user.profile);
    } else {
      // The failure record the program decodes, with the answer's own status.
      auto failure = json::decode<FailureRecord>(user.failure);
      ASSERT_TRUE(failure) << failure.error().message;
      EXPECT_EQ(failure->status, user.status);
    }
  }

  // Leaves out user_phone, and the row "one good user" shows that the text is accepted, so the row
  // "listed twice" does not fail because of the profile.
  const std::string profile =
      R"({"name":"n","email":"e","email_verified":true,"user_cif":"c","user_kovra":"k","list_acc":["1T"],)"
      R"("reg_step":"r","need_chg_pass":0,"new_user":0,"mi_delay_status":"m","sku_adv_order_status":0,)"
      R"("sku_adv_order_url":"","device_status":"TRUSTED"})";
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  } cases[] = {
      {"one good user", R"([{"username":"a","password":"p","status":200,"profile":)" + profile + "}]", true},
      {"listed twice",
       R"([{"username":"a","password":"p","status":200,"profile":)" + profile +
           R"(},{"username":"a","password":"q","status":503,"failure":{"status":503}}])",
       false},
      {"200 without profile", R"([{"username":"a","password":"p","status":200}])", false},
      {"failure not an object", R"([{"username":"a","password":"p","status":401,"failure":"x"}])", false},
      {"not a status", R"([{"username":"a","password":"p","status":42,"failure":{}}])", false},
      {"no username", R"([{"username":"","password":"p","status":503,"failure":{}}])", false},
      {"not a list", R"({"username":"a"})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto users = parse_demo_users(c.text);
    EXPECT_EQ(users.ok(), c.ok) << (users ? std::string() : users.error().message);
  }
}

TEST_F(SandboxRoutes, OrderListsServeThePriceStepsAndNameWhatTheSandboxCannotAnswer) {
  const std::string token = bearer(app_token());
  const HttpsReply fraksi = send("GET", FRAKSI, {token});
  ASSERT_EQ(fraksi.status, 200) << fraksi.body;
  auto bands = json::decode<order_lists::FraksiResponse>(fraksi.body);
  ASSERT_TRUE(bands) << bands.error().message;
  ASSERT_FALSE(bands->data.empty());
  EXPECT_EQ(bands->length, static_cast<std::int64_t>(bands->data.size()));
  // The bands cover the prices from 1 up without a gap, each with its step.
  std::int64_t next = 1;
  // next holds the lowest price not covered so far; after a band from 1 to 200 the next must begin
  // at 201, so gaps and overlaps both fail.
  for (const auto& band : bands->data) {
    EXPECT_EQ(band.minPrice, next);
    ASSERT_TRUE(band.maxPrice && band.fraction);
    EXPECT_GT(*band.fraction, 0);
    next = *band.maxPrice + 1;
  }

  // The first text is the path sent, the second the name expected in the message, where the
  // account and stock give way to {clientCode} and {stockCode}.
  const std::pair<const char*, const char*> unserved[] = {
      {"/kp-order-stock/v3/list/market/0010001T", "GET /kp-order-stock/v3/list/market/{clientCode}"},
      {"/kp-order-stock/v3/split-smart/list/0010001T", "GET /kp-order-stock/v3/split-smart/list/{clientCode}"},
      {"/kp-order-stock/v3/advanced/list-all/0010001T", "GET /kp-order-stock/v3/advanced/list-all/{clientCode}"},
      {"/kp-order-stock/v3/bpStock/0010001T/BBCA", "GET /kp-order-stock/v3/bpStock/{clientCode}/{stockCode}"},
  };
  for (const auto& [target, route] : unserved) {
    const HttpsReply reply = send("GET", target, {token});
    EXPECT_EQ(reply.status, 501) << target;
    auto failure = json::decode<FailureRecord>(reply.body);
    ASSERT_TRUE(failure) << reply.body;
    EXPECT_EQ(failure->message, std::string("The sandbox does not serve ") + route);
    // Without a token the answer is 401 and not 501, so the token is asked for before the route is
    // called unserved.
    EXPECT_EQ(send("GET", target).status, 401) << target;
  }
  // These paths have no variable part, so the path itself is the name in the message.
  for (const char* target : {"/kp-order-stock/v3/split", "/kp-order-stock/v3/market", "/kp-order-stock/v3/advanced/stop"}) {
    const HttpsReply reply = send("POST", target, {token}, "{}");
    EXPECT_EQ(reply.status, 501) << target;
    auto failure = json::decode<FailureRecord>(reply.body);
    ASSERT_TRUE(failure) << reply.body;
    EXPECT_EQ(failure->message, std::string("The sandbox does not serve POST ") + target);
  }
}

TEST_F(SandboxRoutes, TradingRulesAnswerInTheClientsRecords) {
  const std::string token = bearer(app_token());
  const HttpsReply status = send("GET", "/kp-equity-mi/v3/marketinfo/tradeStatus", {token});
  ASSERT_EQ(status.status, 200) << status.body;
  auto trade_status = json::decode<order_lists::TradeStatusResponse>(status.body);
  ASSERT_TRUE(trade_status) << trade_status.error().message;
  ASSERT_TRUE(trade_status->time && trade_status->status && trade_status->active);
  EXPECT_EQ(trade_status->time->size(), 19u) << *trade_status->time;  // "YYYY-MM-DD HH:MM:SS"

  // With a "type" pair the same path gives the trading session the page reads `state` and `ntime` of.
  const HttpsReply session = send("GET", "/kp-equity-mi/v3/marketinfo/tradeStatus?type=tradingsession", {token});
  ASSERT_EQ(session.status, 200) << session.body;
  auto trading_session = json::decode<order_lists::TradingSessionResponse>(session.body);
  ASSERT_TRUE(trading_session) << trading_session.error().message << ": " << session.body;
  EXPECT_FALSE(trading_session->state.empty());
  EXPECT_GE(trading_session->ntime, 0);
  EXPECT_LT(trading_session->ntime, 240000);

  // For WSKT an empty notation gives M and E, while notation=E narrows it to E; BBCA and NOPE give
  // an empty list and still 200.
  struct Case {
    const char* query;
    std::vector<std::string> keys;
  } cases[] = {
      {"?notation=&stock=BBCA", {}},
      {"?notation=&stock=NOPE", {}},
      {"?notation=&stock=WSKT", {"M", "E"}},
      {"?notation=E&stock=WSKT", {"E"}},
      {"?notation=&stock=BREN", {"X"}},
  };
  for (const Case& c : cases) {
    const HttpsReply reply = send("GET", std::string("/kp-stock-util/v1/stocknotation") + c.query, {token});
    ASSERT_EQ(reply.status, 200) << reply.body;
    auto notation = json::decode<order_lists::StockNotationResponse>(reply.body);
    ASSERT_TRUE(notation) << notation.error().message;
    std::vector<std::string> keys;
    for (const auto& entry : notation->description) {
      keys.push_back(entry.key);
      EXPECT_FALSE(entry.description.empty());
    }
    EXPECT_EQ(keys, c.keys) << c.query;
  }
  EXPECT_EQ(send("GET", "/kp-stock-util/v1/stocknotation?notation=&stock=BBCA").status, 401);
}

// The order routes as the two demo users use them: a buy that rests, a sell of the other user that
// crosses it, the lists that show both, and the refusals, with the notices each change queues.
TEST_F(SandboxRoutes, OrdersRestFillAndShowInTheLists) {
  const auto now = Clock::now();
  const std::string app = bearer(app_token());
  // The order routes want two tokens: the application's in authorization and the user's in
  // accessToken. The latter is issued directly by the gateway's state, without a login.
  auto user_headers = [&](const char* username) {
    return std::vector<std::string>{
        app, "content-type: application/json",
        "accessToken: " + broker_->state().issue_user_tokens(*broker_->state().find_user(username), now).access_token};
  };
  const auto demo = user_headers("demo");
  const auto demo2 = user_headers("demo2");
  (void)broker_->state().desk().take_notices();
  // Side, account, price and quantity vary; the rest is fixed, so both users trade TLKM.
  auto order_body = [](const char* side, const char* account, std::int64_t price, std::int64_t quantity) {
    boost::json::object o{{"buySell", side},      {"clOrderRef", "REF"},   {"clientCode", account},
                          {"insvtType", "I"},     {"ordPrice", price},     {"ordQty", quantity},
                          {"orderPeriod", 0},     {"slPrice", 0},          {"stockCode", "TLKM"},
                          {"stopLimit", "0"},     {"timeInForce", "0"}};
    return json::write(o);
  };
  // An order refused for lack of shares still comes with HTTP 200; the outcome is in the body's
  // status, 0 for done and -1 for refused.
  auto answer_of = [](const HttpsReply& reply) {
    EXPECT_EQ(reply.status, 200) << reply.body;
    auto value = json::parse(reply.body);
    EXPECT_TRUE(value && value->is_object()) << reply.body;
    return value && value->is_object() ? value->as_object() : boost::json::object{};
  };
  // Orders are placed at the bare prefix; amend and cancel add their word to it.
  const char* PLACE = "/kp-order-stock/v3/";

  // demo2 holds no TLKM: a sell is refused with the reason; demo buys 300 at 1000, which rests.
  auto refused = answer_of(send("POST", PLACE, demo2, order_body("S", "0010006T", 1000, 100)));
  EXPECT_EQ(refused["status"].as_int64(), -1);
  EXPECT_EQ(text(refused["data"].as_object()["rejectReason"]), "Insufficient shares");
  auto buy = answer_of(send("POST", PLACE, demo, order_body("B", "0010001T", 1000, 300)));
  ASSERT_EQ(buy["status"].as_int64(), 0) << json::write(buy);
  // The amendment and the withdrawals of demo's order below name it by this id.
  const std::string buy_id = text(buy["data"].as_object()["orderID"]);
  // "O" is an order at rest; later checks meet "P" for partly filled, "M" for filled and "W" for
  // withdrawn.
  EXPECT_EQ(text(buy["data"].as_object()["status"]), "O");

  // The amendment lowers it to 200 shares at 1010; demo2 then buys 100 of its own.
  boost::json::object amend{{"clientCode", "0010001T"}, {"newCliOrderRef", "REF2"}, {"newOrdPeriod", 0},
                            {"newPrice", 1010},         {"newQty", 200},            {"newTimeInForce", "0"},
                            {"oldCliOrderRef", "REF"},  {"orderID", buy_id},        {"parent", false}};
  auto amended = answer_of(send("POST", "/kp-order-stock/v3/amend", demo, json::write(amend)));
  ASSERT_EQ(amended["status"].as_int64(), 0) << json::write(amended);
  EXPECT_EQ(amended["data"].as_object()["newPrice"].as_int64(), 1010);

  // Another user's account is not the caller's to trade; without a user token there is no caller;
  // a body that is not an order is refused.
  EXPECT_EQ(send("POST", PLACE, demo2, order_body("B", "0010001T", 1000, 100)).status, 400);
  // The application token alone gets past the first check but names no user.
  EXPECT_EQ(send("POST", PLACE, {app}, order_body("B", "0010001T", 1000, 100)).status, 401);
  EXPECT_EQ(send("POST", PLACE, demo, "{\"buySell\":\"B\"}").status, 400);

  auto demo2_buy = answer_of(send("POST", PLACE, demo2, order_body("B", "0010006T", 1020, 100)));
  ASSERT_EQ(demo2_buy["status"].as_int64(), 0);
  // demo2's buy at 1020 does not cross demo's buy; nothing filled yet.
  auto active = answer_of(send("GET", "/kp-order-stock/v4/active/0010001T", demo));
  // One order: the refused calls for this account left nothing behind. Its quantity of 200 is the
  // amended one.
  ASSERT_EQ(active["data"].as_array().size(), 1u);
  EXPECT_EQ(active["data"].as_array()[0].as_object().at("ordQty").as_int64(), 200);

  // The market trades 200 TLKM at 1005, crossing demo2's buy first (the better price): 100 fill
  // there, the other 100 fill demo's order at its own 1010, which leaves it half matched.
  const auto time = brokerage::trading_time(now);
  {
    // A market of its own, with one trade put in by hand, makes the expected fills exact.
    kovraplus::sandbox::market::Market market(kovraplus::sandbox::market::built_in_listings());
    kovraplus::sandbox::market::Tick tick;
    const auto* tlkm = market.find("TLKM");
    ASSERT_NE(tlkm, nullptr);
    // The trade names its stock by position, taken as the distance from the first stock, and its
    // size in lots: with 100 shares to a lot, 200 / 100 is 2.
    tick.trades.push_back({time.seconds, static_cast<std::size_t>(tlkm - market.stocks().data()), 1005,
                           200 / tlkm->listing.lot_size});
    // Handed straight to the desk; the requests below expect the fills to be in place.
    broker_->state().desk().market_tick(market, tick, time);
  }
  auto trades = answer_of(send("GET", "/kp-order-stock/v3/list/tradebyperiod/0010001T?dateFrom=&dateTo=&limit=10&page=1", demo));
  ASSERT_EQ(trades["data"].as_array().size(), 1u) << json::write(trades);
  const auto& trade = trades["data"].as_array()[0].as_object();
  EXPECT_EQ(trade.at("tradePrice").as_int64(), 1010);
  EXPECT_EQ(trade.at("tradeQty").as_int64(), 100);
  EXPECT_EQ(text(trade.at("buySell")), "B");
  // Worked out with the brokerage's own date functions from the same time, so no date is written
  // into the test.
  EXPECT_EQ(text(trade.at("settlementDate")), brokerage::date_text(brokerage::settlement_date(time.date)));
  auto today = answer_of(send("GET", "/kp-order-stock/v3/list/0010001T", demo));
  ASSERT_EQ(today["data"].as_array().size(), 1u);
  EXPECT_EQ(text(today["data"].as_array()[0].as_object().at("status")), "P");
  // 200 ordered less 100 filled.
  EXPECT_EQ(today["data"].as_array()[0].as_object().at("remainQty").as_int64(), 100);

  // demo2's filled buy cannot be withdrawn; demo's half-matched one can, once.
  auto cancel = [&](const std::string& id, const char* account, const std::vector<std::string>& headers) {
    boost::json::object body{{"orderID", id}, {"clientCode", account}, {"oldCliOrderRef", "REF"}, {"newCliOrderRef", "REF3"}};
    return answer_of(send("POST", "/kp-order-stock/v3/cancel", headers, json::write(body)));
  };
  auto filled = cancel(text(demo2_buy["data"].as_object()["orderID"]), "0010006T", demo2);
  EXPECT_EQ(filled["status"].as_int64(), -1);
  // A refused withdrawal still reports the order's state.
  EXPECT_EQ(text(filled["data"].as_object()["status"]), "M");
  auto withdrawn = cancel(buy_id, "0010001T", demo);
  EXPECT_EQ(withdrawn["status"].as_int64(), 0) << json::write(withdrawn);
  EXPECT_EQ(text(withdrawn["data"].as_object()["status"]), "W");
  // The 100 already matched stay matched; only the rest is withdrawn.
  EXPECT_EQ(withdrawn["data"].as_object()["mqty"].as_int64(), 100);
  EXPECT_EQ(cancel(buy_id, "0010001T", demo)["status"].as_int64(), -1);
  EXPECT_TRUE(answer_of(send("GET", "/kp-order-stock/v4/active/0010001T", demo))["data"].as_array().empty());

  // The queue was emptied at the start of the test, so these notices belong to its own orders.
  const auto notices = broker_->state().desk().take_notices();
  std::vector<std::string> subjects;
  for (const auto& m : notices) subjects.push_back(m.subject);
  // Looks for each subject anywhere in the queue; further notices and their order do not matter.
  for (const char* subject : {"kovra.trade.0010001T", "kovra.portfolio.0010001T", "kovra.trade.0010006T"}) {
    EXPECT_NE(std::find(subjects.begin(), subjects.end(), subject), subjects.end()) << subject;
  }
}

}  // namespace
