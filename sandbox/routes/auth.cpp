// The authentication service: login with the demo users and the renewal of user tokens; and a
// control of the sandbox that makes a user token stale.
#include <openssl/evp.h>

#include <boost/describe/class.hpp>

#include "auth/records.h"
#include "json/json.h"
#include "routes/helpers.h"
#include "routes/push.h"
#include "routes/orders.h"
#include "routes/registry.h"
#include "routes/security.h"

namespace kovraplus::sandbox {
namespace {

using auth::LoginRequest;
using auth::LoginResponseOk;
using auth::LoginResponseOkData;
using auth::RenewTokenData;
using auth::RenewTokenRequest;
using auth::RenewTokenResponse;

constexpr std::string_view TOKEN_TYPE = "Bearer";
constexpr std::string_view SCOPE = "openid email profile";
constexpr std::string_view EXPIRE_USER_TOKEN_PATH = "/sandbox/user-token/expire";

// Builds the JSON text that goes into an error record as its detail. Both values pass through
// json::write, which adds the quotes and escapes, so a decode message that contains quotes still
// gives valid JSON.
std::string detail(std::string_view error, std::string_view description) {
  return "{\"error\":" + json::write(boost::json::value(error)) +
         ",\"error_description\":" + json::write(boost::json::value(description)) + "}";
}

// Writes the high half of a byte first, so the byte 0xAF becomes "af"; the 32 bytes of SHA-256
// give 64 lowercase characters.
std::string sha256_hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    out += DIGITS[digest[i] >> 4];
    out += DIGITS[digest[i] & 15];
  }
  return out;
}

// The login route's answer to a bad application token, with the OAuth-style detail; refresh uses
// the plain unauthorized() instead.
https::Response unauthorized_app() {
  return json_answer(401, error_record(401, "Unauthorized",
                                       detail("invalid_token", "Missing or invalid application token")));
}

// The checks run from the application to the user: app token, body, password, then the user's
// configured status. Tokens are issued only after all of them have passed and the terms status has
// been read, so a failed login leaves none behind.
https::Response login(SandboxState& state, const https::Request& request) {
  if (!has_app_bearer(state, request)) return unauthorized_app();
  auto body = json::decode<LoginRequest>(request.body);
  if (!body)
    return json_answer(400,
                       error_record(400, "Bad Request", detail("invalid_request", body.error().message)));

  const DemoUser* user = state.find_user(body->username);
  // An unknown user gets an empty placeholder, so that a failed result here means only that the
  // password could not be read. The placeholder is never compared, because the next test checks
  // `user` first.
  auto password = user ? current_password(state, *user) : Result<std::string>(std::string());
  if (!password) return json_answer(500, error_record(500, password.error().message));
  if (!user || *password != body->password) {
    // An unknown username and a wrong password get the same answer, so a caller can't tell which
    // of them was wrong.
    return json_answer(401, error_record(401, "Username atau password salah",
                                         detail("invalid_grant", "Invalid user credentials")));
  }
  // The installation's token: the broker's notices to this user go there (a 202 awaits one too).
  remember_push_token(state, user->username, body->firebaseId);
  // Users with another status have no profile, so this return must stay ahead of the dereference
  // below. It comes after the password check: the configured failure is shown only to someone who
  // knows the password.
  if (user->status != 200) return json_answer(user->status, user->failure);

  const UserProfile& profile = *user->profile;
  // This value goes into the answer's sku_adv_order_status in place of the one in the profile.
  auto terms = advanced_terms_status(state, *user);
  if (!terms) return json_answer(500, error_record(500, terms.error().message));
  const UserTokens tokens = state.issue_user_tokens(*user, Clock::now());
  const SandboxConfig& config = state.config();
  LoginResponseOk answer;
  answer.status = 200;
  answer.length = 1;
  answer.message = "Success";
  answer.data = LoginResponseOkData{
      .access_token = tokens.access_token,
      .expires_in = config.access_token_lifetime.count(),
      .refresh_expires_in = config.refresh_token_lifetime.count(),
      .refresh_token = tokens.refresh_token,
      .token_type = std::string(TOKEN_TYPE),
      .user_email = profile.email,
      .reg_step = profile.reg_step,
      .user_phone = profile.user_phone,
      .list_acc = profile.list_acc,
      .user_kovra = profile.user_kovra,
      .user_cif = profile.user_cif,
      .need_chg_pass = profile.need_chg_pass,
      .new_user = profile.new_user,
      .mi_delay_status = profile.mi_delay_status,
      .sku_adv_order_status = *terms,
      .sku_adv_order_url = profile.sku_adv_order_url,
      .check_sum = state.check_sum(),
      .hashed_user_kovra = sha256_hex(profile.user_kovra),
      .is_vip = profile.is_vip,
      .device_status = profile.device_status,
  };
  return json_answer(200, json::encode(answer));
}

// Trades a refresh token for a new pair of tokens. It asks for the application token too, but not
// for the user's access token, which may have expired by then.
https::Response refresh(const SandboxState& state, const https::Request& request) {
  if (!has_app_bearer(state, request)) return unauthorized();
  auto body = json::decode<RenewTokenRequest>(request.body);
  if (!body) return json_answer(400, error_record(400, "Bad Request"));
  // One reading of the clock serves both the check of the old token and the issue of the new ones,
  // so they can't disagree about the time.
  const auto now = Clock::now();
  auto grant = state.refresh_grant(body->refreshToken, now);
  if (!grant) return json_answer(401, error_record(401, "Invalid refresh token"));

  // Passing on the grant's session_state ties the new tokens to the session being renewed; login
  // leaves the argument out.
  const UserTokens tokens = state.issue_user_tokens(*grant->user, now, grant->session_state);
  const SandboxConfig& config = state.config();
  RenewTokenResponse answer;
  answer.status = 200;
  answer.length = 1;
  answer.message = "Success";
  answer.data = RenewTokenData{
      .access_token = tokens.access_token,
      .refresh_token = tokens.refresh_token,
      .expires_in = config.access_token_lifetime.count(),
      .refresh_expires_in = config.refresh_token_lifetime.count(),
      .token_type = std::string(TOKEN_TYPE),
      .not_before_policy = 0,
      .session_state = tokens.session_state,
      .scope = std::string(SCOPE),
  };
  return json_answer(200, json::encode(answer));
}

// The sandbox's own control, for tests: the signed-in caller's access token stops working before
// its time, as a broker that ended the session would have it; its refresh token still renews it.
https::Response expire_user_token(const SandboxState& state, const https::Request& request) {
  // Must come first: the dereference of the accessToken header below counts on a signed-in caller
  // having sent it.
  if (!signed_in_user(state, request)) return unauthorized();
  state.expire_access_token(*request.header("accessToken"));
  return json_answer(200, R"({"status":200,"message":"Success","data":null})");
}

}  // namespace

// The state is taken as a mutable reference because login needs one; the other two handlers see it
// as const. The handlers keep that reference, so the state must outlive the gateway's routes.
void install_auth_routes(const RouteSetup& setup) {
  https::Server& gateway = setup.server;
  SandboxState& state = setup.state;
  add_route(gateway, "POST", "/kp-account-auth/v4/auth/login",
            [&state](const https::Request& r) { return login(state, r); });
  add_route(gateway, "POST", "/kp-account-auth/v4/auth/refresh",
            [&state](const https::Request& r) { return refresh(state, r); });
  add_route(gateway, "POST", std::string(EXPIRE_USER_TOKEN_PATH),
            [&state](const https::Request& r) { return expire_user_token(state, r); });
}

}  // namespace kovraplus::sandbox
