// Sign-in: each demo user's login branch, the claims of its tokens, and token renewal.
#include "routes/fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/hidden_positions.h"
#include "support/temp_dir.h"

namespace {

using namespace kovraplus::sandbox::route_tests;

// Drives login once per table row and lets the row's expected status pick the shape of the body:
// 200 is decoded as LoginResponseOk, every other status as FailureRecord. The checks after the
// table read single fields that only the two device failures carry, then try a body that is not
// JSON.
TEST_F(SandboxRoutes, LoginAnswersEachDemoUserBranch) {
  // The status decides which of the other fields count. A 200 row leaves message and data_error at
  // nullptr and they are not compared; a failure row leaves need_chg_pass, new_user and
  // device_status at 0, 0 and nullptr, and these are not compared either.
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
    // The password is part of the trace because usernames repeat: "demo" stands in three rows and
    // "newdevice" in two.
    SCOPED_TRACE(std::string(c.username) + "/" + c.password);
    const HttpsReply reply = login(c.username, c.password);
    ASSERT_TRUE(reply.transferred) << reply.error;
    // Has to be an ASSERT: the branch below goes by c.status, so a reply with another status would
    // be decoded as the wrong record. A failed ASSERT also ends the whole test, so the rows after
    // it do not run.
    ASSERT_EQ(reply.status, c.status) << reply.body;
    if (c.status == 200) {
      auto ok = json::decode<LoginResponseOk>(reply.body);
      ASSERT_TRUE(ok) << ok.error().message;
      EXPECT_EQ(ok->data.need_chg_pass, c.need_chg_pass);
      EXPECT_EQ(ok->data.new_user, c.new_user);
      EXPECT_EQ(ok->data.device_status, c.device_status);
      // Read from the token's claims and not from the body, so the token itself is tied to the
      // user who signed in.
      EXPECT_EQ(text_of(jwt_claims(ok->data.access_token)["preferred_username"]), c.username);
      continue;
    }
    auto failure = json::decode<FailureRecord>(reply.body);
    ASSERT_TRUE(failure) << failure.error().message;
    // The record repeats the HTTP status in its body, and the two have to agree.
    EXPECT_EQ(failure->status, c.status);
    EXPECT_EQ(failure->message, c.message);
    EXPECT_TRUE(failure->error);
    // A failure row with a nullptr data_error expects "data" to be JSON null, as "update" does
    // with its 503; the other failure rows expect an object with an "error" text.
    if (c.data_error) {
      ASSERT_TRUE(failure->data.is_object()) << reply.body;
      EXPECT_EQ(text_of(failure->data.as_object().at("error")), c.data_error);
    } else {
      EXPECT_TRUE(failure->data.is_null()) << reply.body;
    }
  }

  // The device screens read the model and the countdown.
  auto device = json::decode<FailureRecord>(login("newdevice", "demo123").body);
  ASSERT_TRUE(device);
  // at_pointer walks the nested objects by path and throws when a step is missing, so a missing
  // deviceModel fails the test as well.
  EXPECT_EQ(text_of(device->data.at_pointer("/additional_data/deviceModel")), "Pixel 8");
  auto retry = json::decode<FailureRecord>(login("retrylimit", "demo123").body);
  ASSERT_TRUE(retry);
  EXPECT_EQ(retry->data.at_pointer("/additional_data/countdown"), 3723000);

  // The application token and the credentials are the ones that work above, but the body is form
  // text. The refusal must still be a FailureRecord, so a client can decode it like other sign-in
  // failures.
  const HttpsReply not_json = send("POST", LOGIN, {bearer(app_token())}, "username=demo&password=demo123");
  EXPECT_EQ(not_json.status, 400);
  EXPECT_TRUE(json::decode<FailureRecord>(not_json.body)) << not_json.body;
}

TEST_F(SandboxRoutes, SuccessfulLoginCarriesTheClaimsThePageReadsAndThePinKey) {
  const HttpsReply reply = login("demo", "demo123");
  ASSERT_EQ(reply.status, 200) << reply.body;
  auto ok = json::decode<LoginResponseOk>(reply.body);
  ASSERT_TRUE(ok) << ok.error().message;
  // Expected values come from the broker's own user record, not from literals, so most edits to
  // the demo profile need no change here. The dereference relies on "demo" being known, which the
  // login above has just shown.
  const UserProfile& profile = *broker_->state().find_user("demo")->profile;
  const LoginResponseOkData& data = ok->data;
  EXPECT_EQ(data.token_type, "Bearer");
  EXPECT_EQ(data.expires_in, 900);
  EXPECT_EQ(data.list_acc, profile.list_acc);
  EXPECT_EQ(data.user_cif, profile.user_cif);
  // value_or turns an absent hash into an empty string, so it fails with size 0 against 64 instead
  // of dereferencing an empty optional.
  EXPECT_EQ(data.hashed_user_kovra.value_or("").size(), 64u);

  auto claims = jwt_claims(data.access_token);
  EXPECT_EQ(text_of(claims["preferred_username"]), "demo");
  EXPECT_EQ(text_of(claims["user_cif"]), profile.user_cif);
  EXPECT_EQ(text_of(claims["name"]), profile.name);
  EXPECT_EQ(text_of(claims["email"]), profile.email);
  EXPECT_EQ(claims["email_verified"], true);
  EXPECT_EQ(text_of(claims["user_phone"]), profile.user_phone.value());
  // Built as a JSON array to compare with the claim as a whole; array equality also covers the
  // order and the number of accounts.
  boost::json::array accounts;
  for (const auto& a : profile.list_acc) accounts.emplace_back(a);
  EXPECT_EQ(claims["list_acc"], accounts);
  ASSERT_TRUE(claims["exp"].is_int64());
  // The token's own lifetime in seconds has to match the expires_in of 900 checked above: a token
  // issued at 1000 expires at 1900.
  EXPECT_EQ(claims["exp"].as_int64() - claims["iat"].as_int64(), 900);
  // The account kinds the page tells apart by the last letter.
  std::string kinds;
  // Takes the last letter of each account in list order, so the demo user needs exactly four
  // accounts ending in T, M, F and B, in that order. Adding or reordering one changes the string.
  // back() needs a non-empty account text.
  for (const auto& a : profile.list_acc) kinds += a.back();
  EXPECT_EQ(kinds, "TMFB");

  // check_sum: standard base64; dropping the bytes at the sandbox deployment's hidden positions
  // gives the base64 of a DER RSA public key.
  ASSERT_TRUE(data.check_sum);
  auto scrambled = base64_decode_strict(*data.check_sum);
  ASSERT_TRUE(scrambled);
  const auto& series = context::built_in_deployment().pin_check_hidden_positions;
  // With no hidden positions the scrambled text would equal the key, and the checks below would
  // pass without showing that anything was removed.
  ASSERT_FALSE(series.empty());
  // Only positions inside the scrambled text add a byte. If the key text had 392 characters and
  // the positions were 3, 10 and 500, the scrambled text would have 394: 3 and 10 lie below 394,
  // 500 does not.
  EXPECT_EQ(scrambled->size(), broker_->state().public_key_base64().size() +
                                   std::ranges::count_if(series, [&](auto p) { return p < scrambled->size(); }));
  std::string key_text = remove_hidden(*scrambled, series);
  EXPECT_EQ(key_text, broker_->state().public_key_base64());
  auto der = base64_decode_strict(key_text);
  ASSERT_TRUE(der);
  // d2i_PUBKEY moves the pointer it is given past the bytes it read, so it gets a separate one.
  // The buffer in der has to live until the call returns.
  const auto* p = reinterpret_cast<const unsigned char*>(der->data());
  // The key belongs to the caller and is released through EVP_PKEY_free. A failed parse gives
  // null, which the ASSERT below catches before the key is used.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      d2i_PUBKEY(nullptr, &p, static_cast<long>(der->size())), &EVP_PKEY_free);
  ASSERT_TRUE(key);
  EXPECT_EQ(EVP_PKEY_get_base_id(key.get()), EVP_PKEY_RSA);
  EXPECT_EQ(EVP_PKEY_get_bits(key.get()), 2048);
}

// The steps depend on their order: two renewals build the list of spent tokens, the table then
// tries tokens that must be refused, and the last call shows that the newest token was not used up
// by those refusals.
TEST_F(SandboxRoutes, RefreshRenewsOnlyUnspentTokensThisRunIssuedAndStillValid) {
  auto ok = json::decode<LoginResponseOk>(login("demo", "demo123").body);
  ASSERT_TRUE(ok);
  const std::string app = bearer(app_token());
  const auto session = jwt_claims(ok->data.access_token)["session_state"];

  // A renewed pair renews again; the session stays the same. Each renewal spends the token it took.
  std::string refresh_token = ok->data.refresh_token;
  std::vector<std::string> spent;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // The token is pasted into the JSON text without escaping, which works as long as it holds no
    // quote or backslash.
    const HttpsReply reply = send("POST", REFRESH, {app, "content-type: application/json"},
                                  R"({"refreshToken":")" + refresh_token + R"("})");
    ASSERT_EQ(reply.status, 200) << reply.body;
    auto renewed = json::decode<RenewTokenResponse>(reply.body);
    ASSERT_TRUE(renewed) << renewed.error().message;
    EXPECT_EQ(renewed->data.token_type, "Bearer");
    EXPECT_EQ(renewed->data.not_before_policy, 0);
    // The raw body is searched as well, because the decoded field name does not show the
    // hyphenated key or that the 0 is really written out.
    EXPECT_TRUE(reply.body.find("\"not-before-policy\":0") != std::string::npos) << reply.body;
    auto claims = jwt_claims(renewed->data.access_token);
    EXPECT_EQ(claims["session_state"], session);
    EXPECT_EQ(text_of(claims["preferred_username"]), "demo");
    EXPECT_EQ(claims["list_acc"], jwt_claims(ok->data.access_token)["list_acc"]);
    // After both rounds spent[0] is the sign-in's refresh token, spent[1] the first renewal's, and
    // refresh_token holds the second renewal's, still unused. The table below relies on these
    // positions.
    spent.push_back(refresh_token);
    refresh_token = renewed->data.refresh_token;
  }

  // One fixed time for the tokens issued directly below. The "expired" row moves it back an hour,
  // so it relies on refresh tokens living for less than that.
  const auto now = Clock::now();
  const DemoUser& demo = *broker_->state().find_user("demo");
  // A second broker signs a token for the same user, so the issuer is what differs in that row.
  auto other = start_broker();
  std::string tampered = ok->data.refresh_token;
  // The first dot ends the header, so with the dot at index 20 this changes index 25, the fifth
  // character of the payload. Flipping the lowest bit keeps the length.
  tampered[tampered.find('.') + 5] ^= 1;  // one payload character changed
  // The rows split by what is wrong: 401 when the body carries a refreshToken text that is not
  // accepted, the empty one included, and 400 when the key is missing or the body is not JSON.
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
      {"the sign-in's, already exchanged", R"({"refreshToken":")" + spent.at(0) + R"("})", 401},
      {"the first renewal's, already exchanged", R"({"refreshToken":")" + spent.at(1) + R"("})", 401},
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
  // The newest one, refused nothing above, still renews.
  EXPECT_EQ(send("POST", REFRESH, {app, "content-type: application/json"},
                 R"({"refreshToken":")" + refresh_token + R"("})")
                .status,
            200);
}

}  // namespace

// A sandbox restarted on the same state file is a broker that restarted: its signed-in users stay
// signed in (their tokens still open their routes and renew in the same session), a refresh token
// exchanged before the restart stays spent, and login hands out the same PIN-check key. The file
// keeps the keys, never a token.
TEST(SandboxSignInState, TokensAndSessionsSurviveARestart) {
  // Declared before the broker and so destroyed after it, which keeps the directory in place while
  // the broker has state.db open.
  kovraplus::test::TempDir dir;
  auto gateway = start_broker(dir.path() / "state.db");
  // Captures gateway by reference, so after the restart the same lambda talks to the new broker at
  // its new base address; it must not be called while gateway is null. An empty body means GET.
  // The method is chosen before body is moved, since the initialisers run in order.
  auto call = [&](const std::string& target, std::vector<std::string> headers, std::string body = {}) {
    return test::https_fetch(HttpsRequest{.method = body.empty() ? "GET" : "POST",
                                          .url = gateway->base() + target,
                                          .roots_pem = test_chain().bundle_pem(),
                                          .headers = std::move(headers),
                                          .body = std::move(body)});
  };
  const HttpsReply issued = call("/token?grant_type=client_credentials",
                                 {basic(context::built_in_deployment().app_client_credentials.dev),
                                  "content-type: application/x-www-form-urlencoded"},
                                 "grant_type=client_credentials");
  auto app_token = json::decode<AppTokenResponse>(issued.body);
  ASSERT_TRUE(app_token) << issued.body;
  // This application token is issued before the restart and used after it too, so it has to
  // survive along with the user's tokens.
  const std::string app = "authorization: Bearer " + app_token->access_token;
  auto signed_in = json::decode<LoginResponseOk>(
      call(LOGIN, {app, "content-type: application/json"}, login_body("demo", "demo123")).body);
  ASSERT_TRUE(signed_in);
  auto renew = [&](const std::string& refresh_token) {
    return call(REFRESH, {app, "content-type: application/json"}, R"({"refreshToken":")" + refresh_token + R"("})");
  };
  const HttpsReply first_renewal = renew(signed_in->data.refresh_token);
  auto renewed = json::decode<RenewTokenResponse>(first_renewal.body);
  ASSERT_TRUE(renewed) << first_renewal.body;
  auto cash_status = [&](const std::string& access_token) {
    return call("/kp-account-portfolio/v3/accCashPos/0010001T", {app, "accessToken: " + access_token}).status;
  };
  ASSERT_EQ(cash_status(renewed->data.access_token), 200);
  // Copied into a string of its own, because the broker it came from is destroyed before the
  // comparison.
  const std::string pin_check_key = gateway->state().public_key_base64();
  const auto session = jwt_claims(renewed->data.access_token)["session_state"];

  // Destroys the old broker first. Assigning directly would start the new one while the old one
  // still had the same state file.
  gateway.reset();
  gateway = start_broker(dir.path() / "state.db");
  EXPECT_EQ(gateway->state().public_key_base64(), pin_check_key);
  // Its refresh token was exchanged before the restart, yet the access token still opens the
  // route: a renewal spends the refresh token and leaves the earlier access token working.
  EXPECT_EQ(cash_status(signed_in->data.access_token), 200) << "the sign-in's access token";
  EXPECT_EQ(cash_status(renewed->data.access_token), 200) << "the renewal's access token";
  EXPECT_EQ(renew(signed_in->data.refresh_token).status, 401) << "spent before the restart";
  const HttpsReply after = renew(renewed->data.refresh_token);
  ASSERT_EQ(after.status, 200) << after.body;
  auto again = json::decode<RenewTokenResponse>(after.body);
  ASSERT_TRUE(again) << after.body;
  EXPECT_EQ(jwt_claims(again->data.access_token)["session_state"], session);
  EXPECT_EQ(cash_status(again->data.access_token), 200);
  EXPECT_EQ(renew(renewed->data.refresh_token).status, 401) << "spent after the restart";

  gateway.reset();
  // Goes through each entry of the directory and not just state.db, so any file left beside it is
  // searched too. The broker is closed by now, so the files are as it leaves them.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const std::string& token : {app_token->access_token, signed_in->data.access_token, signed_in->data.refresh_token,
                                     renewed->data.access_token, renewed->data.refresh_token, again->data.refresh_token}) {
      // Searches for the last dot and what follows, ".s" for a token "h.p.s". The signature
      // differs between tokens, so a hit points to a stored token. A token without a dot would
      // make substr throw.
      EXPECT_EQ(bytes.find(token.substr(token.rfind('.'))), std::string::npos) << entry.path();
    }
  }
}

// The sandbox's control for tests: a signed-in caller's access token goes stale at once, for every
// route that reads it, while its refresh token still renews the session.
TEST_F(SandboxRoutes, AnAccessTokenMadeStaleIsRefusedAndItsRefreshTokenStillRenews) {
  constexpr const char* EXPIRE = "/sandbox/user-token/expire";
  auto ok = json::decode<LoginResponseOk>(login("demo", "demo123").body);
  ASSERT_TRUE(ok);
  const std::string app = bearer(app_token());
  const std::string user = "accessToken: " + ok->data.access_token;
  const DemoUser* demo = broker_->state().find_user("demo");

  EXPECT_EQ(send("POST", EXPIRE, {user}).status, 401) << "not without the application bearer";
  // access_user gives back the same pointer as find_user while the token is good and null when it
  // is not. Here it shows that the refused call above left the token working.
  EXPECT_EQ(broker_->state().access_user(ok->data.access_token, Clock::now()), demo);
  EXPECT_EQ(send("POST", EXPIRE, {app, user}).status, 200);
  EXPECT_EQ(broker_->state().access_user(ok->data.access_token, Clock::now()), nullptr);
  EXPECT_EQ(send("POST", EXPIRE, {app, user}).status, 401) << "a stale token signs nobody in";

  // Sent without the stale accessToken header: the application bearer and the refresh token are
  // enough to renew.
  const HttpsReply reply = send("POST", REFRESH, {app, "content-type: application/json"},
                                R"({"refreshToken":")" + ok->data.refresh_token + R"("})");
  ASSERT_EQ(reply.status, 200) << reply.body;
  auto renewed = json::decode<RenewTokenResponse>(reply.body);
  ASSERT_TRUE(renewed);
  EXPECT_EQ(broker_->state().access_user(renewed->data.access_token, Clock::now()), demo);
}
