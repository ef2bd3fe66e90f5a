/*
 * Runs login_user against scripted gateway answers and checks what comes out on each side: the
 * JSON for the page, the request on the wire, the cached session, the database rows and the event.
 * The fixture scripts the app token answer, which a login fetches before it calls the login
 * endpoint; each test then scripts the login answer itself. Stock reload, message connection and
 * push are replaced by small lambdas in SessionServices, which must be installed before the login
 * that should use them. The decoding of the PIN check key is also tested alone, without gateway or
 * database.
 */
#include "auth_fixture.h"
#include "context/deployment.h"
#include "common/base64.h"

namespace kovraplus::auth::testing {
namespace {

constexpr const char* LOGIN = "/kp-account-auth/v4/auth/login";
constexpr const char* APP_TOKEN_OK = R"({"access_token":"app-tok","scope":"s","token_type":"Bearer","expires_in":3600})";

// extra_data is pasted inside the data object after the last member, so it must begin with a
// comma. The member "unknown" is there to show that unexpected members do not reach the page.
std::string ok_body(const std::string& extra_data = "", std::int64_t need_chg_pass = 0, std::int64_t expires_in = 3600) {
  return R"({"status":1,"message":"ok","length":1,"data":{"access_token":"user-acc","expires_in":)" +
         std::to_string(expires_in) +
         R"(,"refresh_expires_in":7200,"refresh_token":"user-ref","token_type":"Bearer","user_email":"a@b.c","reg_step":"done","list_acc":["T001"],"user_kovra":"K1","user_cif":"C1","need_chg_pass":)" +
         std::to_string(need_chg_pass) +
         R"(,"new_user":0,"mi_delay_status":"N","sku_adv_order_status":3,"sku_adv_order_url":"https://terms","device_status":"TRUSTED","unknown":1)" +
         extra_data + "}}";
}

class LoginTest : public AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    // Only a default: a test that registers POST /token again replaces this answer.
    gateway.on("POST", "/token", FakeResponse::json(200, APP_TOKEN_OK));
  }
  Result<LoginOutcome> login(const std::string& user = "demo", const std::string& password = "s3cret-pass") {
    return run(login_user(*app, user, password));
  }
};

TEST_F(LoginTest, SuccessStoresTheSessionAndRestartsTheLoops) {
  // The key bytes "KEY!" + filler "x" + "AB", with the deployment's one hidden position 4.
  context::Deployment deployment = *context::deployment(*app);
  deployment.pin_check_hidden_positions = {4};
  context::install_deployment(*app, deployment);
  std::string check_sum = base64_encode(std::string("KEY!xAB"));
  gateway.on("POST", LOGIN, FakeResponse::json(200, ok_body(R"(,"check_sum":")" + check_sum + "\"")));
  std::atomic<int> reloads = 0, connects = 0, disconnects = 0;
  SessionServices services;
  services.refresh_all_stock = [&reloads](framework::App) -> asio::awaitable<Result<>> {
    ++reloads;
    co_return Result<>{};
  };
  services.connect_nats = [&connects](framework::App) -> asio::awaitable<Result<>> {
    ++connects;
    co_return fail("nats is down");  // only logged
  };
  services.disconnect_nats = [&disconnects](framework::App) -> asio::awaitable<void> {
    ++disconnects;
    co_return;
  };
  install_session_services(*app, services);

  auto outcome = login();
  ASSERT_TRUE(outcome) << outcome.error().message;
  std::string page = encode_outcome(*outcome);
  // The answer's own status was 1, but the page is told 200. Members the answer lacks, such as
  // user_phone, are written as null instead of being left out.
  EXPECT_TRUE(page.starts_with(R"({"status":200,"message":"ok","length":1,"data":{"access_token":"user-acc")")) << page;
  EXPECT_NE(page.find(R"("user_phone":null)"), std::string::npos);
  EXPECT_NE(page.find(R"("is_vip":null)"), std::string::npos);
  EXPECT_EQ(page.find("unknown"), std::string::npos);

  // Request 0 is the app token fetch, so the login is request 1.
  auto request = gateway.requests().at(1);
  EXPECT_EQ(request.path(), LOGIN);
  EXPECT_EQ(request.header("authorization"), "Bearer app-tok");
  EXPECT_EQ(request.header("content-type"), "application/json");
  auto body = json::parse(request.body);
  ASSERT_TRUE(body);
  EXPECT_TRUE(request.body.starts_with(R"({"username":"demo","password":"s3cret-pass","deviceId":")"));
  // No register_push service is installed here, so the login goes out with an empty firebaseId.
  EXPECT_NE(request.body.find(R"("appVersion":"1.12.0","firebaseId":"")"), std::string::npos);
  EXPECT_NE(request.body.find(R"("deviceType":"DESKTOP","fingerFlag":0})"), std::string::npos);

  store::Session s = session();
  EXPECT_EQ(s.user_access_token, "user-acc");
  EXPECT_EQ(s.user_refresh_token, "user-ref");
  // The answer grants 3600 s but 2700 is kept, so a renewal falls due 900 s before the token
  // itself ends.
  EXPECT_EQ(s.expires_in, 2700);
  EXPECT_EQ(*decrypt_from_storage(*row("user_access_token")), "user-acc");
  EXPECT_EQ(*decrypt_from_storage(*row("user_refresh_token")), "user-ref");
  auto auth_session = decrypt_from_storage(*row("auth_session"));
  ASSERT_TRUE(auth_session);
  // The stored copy keeps the answer's status 1, unlike the page's 200.
  EXPECT_TRUE(auth_session->starts_with(R"({"status":1,)")) << *auth_session;
  EXPECT_EQ(row("auth_session")->find("user-acc"), std::string::npos);
  // These rows are compared without decryption: they are stored as plain text, and the number 3
  // becomes the string "3".
  EXPECT_EQ(row("username"), "demo");
  EXPECT_EQ(row("sku_adv_order_status"), "3");
  EXPECT_EQ(row("sku_adv_order_url"), "https://terms");
  // Counted from zero, position 4 of "KEY!xAB" is the x, which leaves "KEY!AB".
  EXPECT_EQ(token_variable(*app), "KEY!AB");
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(connects, 1);
  EXPECT_EQ(disconnects, 1);
  auto events = heard();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (std::pair<std::string, std::string>{"update_user_tokens_in_db", "\"user-acc\""}));
}

TEST_F(LoginTest, AnswersOtherThanSuccess) {
  // ok means that login_user returned an outcome, which may itself describe an error; false means
  // that the Result failed and only its message is compared.
  struct Case {
    FakeResponse answer;
    bool ok;
    std::string page;  // outcome JSON, or the rejection text
  };
  const std::string failure = R"({"status":401,"message":"wrong","data":{"error":"REGISTER"},"error":true})";
  // With a readable record, 202, 400 and 401 put the HTTP status over the record's own: the body
  // says 401, yet the first case gives 202. A 303 keeps the record's 200. With an unreadable body,
  // 303, 400, 401, 429 and 503 fail with a fixed text, while the HTML 500 still gives an outcome,
  // with status -1. The last case is a 200 whose need_chg_pass is 1: it is turned into an error
  // outcome and its tokens are not kept.
  const Case cases[] = {
      {FakeResponse::json(202, failure), true, R"({"status":202,"message":"wrong","data":{"error":"REGISTER"},"error":true})"},
      {FakeResponse::json(303, R"({"status":200,"message":"see","error":false})"), true,
       R"({"status":200,"message":"see","data":null,"error":false})"},
      {FakeResponse::json(400, failure), true, R"({"status":400,"message":"wrong","data":{"error":"REGISTER"},"error":true})"},
      {FakeResponse::json(401, failure), true, R"({"status":401,"message":"wrong","data":{"error":"REGISTER"},"error":true})"},
      {FakeResponse::json(429, "not a record"), false, "Too Many Request"},
      {FakeResponse::json(303, "x"), false, "See Other"},
      {FakeResponse::json(400, "x"), false, "Bad Request"},
      {FakeResponse::json(401, "x"), false, "Unauthorized"},
      {FakeResponse::json(503, "x"), false, "Service Unavailable"},
      {FakeResponse::json(503, R"({"status":503,"message":"Force update","error":true})"), true,
       R"({"status":503,"message":"Force update","data":null,"error":true})"},
      {FakeResponse::html(500, "<html/>"), true, R"({"status":-1,"message":"Internal Server Error","data":null,"error":true})"},
      {FakeResponse::json(404, "{}"), true, R"({"status":404,"message":"Server Error","data":null,"error":true})"},
      {FakeResponse::json(200, ok_body("", 1)), true,
       R"({"status":0,"message":"Silahkan atur ulang password Anda untuk melanjutkan","data":null,"error":true})"},
  };
  for (const auto& c : cases) {
    gateway.on("POST", LOGIN, c.answer);
    auto outcome = login();
    ASSERT_EQ(outcome.ok(), c.ok) << c.answer.status << " " << c.answer.body;
    EXPECT_EQ(c.ok ? encode_outcome(*outcome) : outcome.error().message, c.page) << c.answer.status;
  }
  // None of them stored a user token.
  EXPECT_EQ(session().user_access_token, "");
  EXPECT_FALSE(row("user_access_token"));

  // An unreadable 202 is a parse error, with no fixed text as for 400 or 401.
  gateway.on("POST", LOGIN, FakeResponse::json(202, "x"));
  EXPECT_TRUE(login().error().message.starts_with("[LOGIN] Error parsing JSON response: "));
  // A success answer that misses a member or has a fractional lifetime is refused.
  for (const std::string& body : {ok_body("", 0, 0).replace(ok_body("", 0, 0).find(R"(,"device_status":"TRUSTED")"), 26, ""),
                                   ok_body("").replace(ok_body("").find("3600"), 4, "1.5")}) {
    // The first body loses the 26 characters of the device_status member with its leading comma;
    // in the second, the first "3600", which is expires_in, becomes 1.5.
    gateway.on("POST", LOGIN, FakeResponse::json(200, body));
    auto refused = login();
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message.starts_with("[LOGIN] Error parsing JSON response: ")) << refused.error().message;
  }
}

TEST_F(LoginTest, RefusedAppTokenStillSendsTheLogin) {
  gateway.on("POST", "/token", FakeResponse::json(401, "{}"));
  gateway.on("POST", LOGIN, FakeResponse::json(401, R"({"status":401,"message":"no","error":true})"));
  auto outcome = login();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(gateway.requests().at(1).header("authorization"), "Bearer");  // "Bearer " on the wire
}

TEST_F(LoginTest, TransportFailureAndStockReloadFailure) {
  // A 200 whose body breaks off is no answer to read.
  FakeResponse cut = FakeResponse::json(200, ok_body());
  cut.reset_after = 10;
  gateway.on("POST", LOGIN, cut);
  // The status line did arrive, so this is reported as a parse error and not as "Error making
  // request".
  EXPECT_TRUE(login().error().message.starts_with("[LOGIN] Error parsing JSON response: "));
  {
    std::string base;
    {
      // The inner gateway is destroyed at the closing brace, after its address was copied out, so
      // nothing listens there any more.
      FakeGateway gone;
      base = gone.base();
    }
    context::install_deployment(*app, deployment_for_gateway(base, dirs.root()));
    EXPECT_EQ(login().error().message, "Error making request");
    context::install_deployment(*app, deployment_for_gateway(gateway.base(), dirs.root()));
  }

  gateway.on("POST", LOGIN, FakeResponse::json(200, ok_body()));
  std::atomic<int> connects = 0;
  SessionServices services;
  services.refresh_all_stock = [](framework::App) -> asio::awaitable<Result<>> { co_return fail("stockinit refused"); };
  services.connect_nats = [&connects](framework::App) -> asio::awaitable<Result<>> {
    ++connects;
    co_return Result<>{};
  };
  install_session_services(*app, services);
  auto outcome = login();
  ASSERT_TRUE(outcome);
  // The stock reload runs after the tokens are stored: its failure gives the page a 422 and skips
  // connect_nats, but the session keeps the new access token.
  EXPECT_EQ(encode_outcome(*outcome),
            R"({"status":422,"message":"Failed initialization stocks, please login again!","data":{"error":"Failed checking all_stock: stockinit refused","error_description":"Failed checking all_stock: stockinit refused"},"error":true})");
  EXPECT_EQ(connects, 0);
  EXPECT_EQ(session().user_access_token, "user-acc");
}

TEST(PinCheckKey, FillerBytesAreDropped) {
  const std::vector<std::uint32_t> series{4, 9, 40};
  // Positions count decoded bytes before anything is removed: X is at 4 and Y at 9, so both go,
  // and 40 lies past the end and has no effect.
  EXPECT_EQ(decode_base64_string(base64_encode(std::string("abcdXefghYij")), series), "abcdefghij");
  // Z at position 4 is dropped. Each remaining byte is taken as one code point and written as
  // UTF-8, so 0xFF becomes C3 BF and 0x80 becomes C2 80.
  EXPECT_EQ(decode_base64_string(base64_encode(std::string("ab\xff\x80" "Zc", 6)), series), "ab\xc3\xbf\xc2\x80" "c");
  EXPECT_EQ(decode_base64_string("not base64!", series), "");
  EXPECT_EQ(decode_base64_string(base64_encode(std::string("a")), series), "");
  EXPECT_EQ(decode_base64_string("YWJj", series), "abc");
  EXPECT_EQ(decode_base64_string("YWJj", {}), "abc");
  EXPECT_EQ(decode_base64_string(base64_encode(std::string("abcdXefghYij")), {}), "abcdXefghYij");
  EXPECT_EQ(decode_base64_string("YWJjZA", series), "");  // padding is required
}

std::size_t count_of(const std::string& text, const std::string& line) {
  std::size_t n = 0;
  // The search resumes one character after each hit, so overlapping hits count too: "aa" is found
  // twice in "aaa".
  for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

TEST_F(LoginTest, TheLoginCarriesThePushTokenAndStartsTheListenerAfter200And202) {
  struct Case {
    FakeResponse answer;
    Result<std::string> token;
    const char* firebase_id;
    int starts;
  };
  const std::string needs_device = R"({"status":202,"message":"verify","data":{"error":"REGISTER"},"error":true})";
  // A failed registration does not stop the login: it sends an empty firebaseId and logs one line.
  // The last case has a record that says 202 under HTTP 401, and the listener stays off, so the
  // HTTP status decides.
  const Case cases[] = {
      {FakeResponse::json(200, ok_body()), std::string("fcm-token-7"), R"("firebaseId":"fcm-token-7")", 1},
      {FakeResponse::json(202, needs_device), std::string("fcm-token-7"), R"("firebaseId":"fcm-token-7")", 1},
      {FakeResponse::json(200, ok_body()), fail("the push service refused"), R"("firebaseId":"")", 1},
      {FakeResponse::json(401, needs_device), std::string("fcm-token-7"), R"("firebaseId":"fcm-token-7")", 0},
  };
  for (const Case& c : cases) {
    std::atomic<int> starts = 0;
    SessionServices services;
    services.register_push = [&c](framework::App) -> asio::awaitable<Result<std::string>> { co_return c.token; };
    services.start_push_listener = [&starts](framework::App) { ++starts; };
    install_session_services(*app, services);
    gateway.on("POST", LOGIN, c.answer);
    // The log keeps growing over the cases, so each one is measured against the count before its
    // login.
    const std::size_t logged = count_of(log_text(), "Failed register fcm");
    const std::size_t before = gateway.requests().size();
    ASSERT_TRUE(login());
    const auto requests = gateway.requests();
    ASSERT_GT(requests.size(), before);
    // The login is the last request of a round, whether or not an app token was fetched before it.
    EXPECT_NE(requests.back().body.find(c.firebase_id), std::string::npos) << requests.back().body;
    EXPECT_EQ(starts, c.starts) << c.answer.status;
    EXPECT_EQ(count_of(log_text(), "Failed register fcm"), logged + (c.token ? 0 : 1)) << c.firebase_id;
  }
}

}  // namespace
}  // namespace kovraplus::auth::testing
