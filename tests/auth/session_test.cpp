/*
 * Follows a signed-in session from token renewal to sign-out, starting from tokens put straight
 * into the session instead of a login. renew_user_tokens only talks to the gateway;
 * revalidate_session builds on the renewal, stores the new pair and tells the page. Two triggers
 * lead there: a REST call answered with 401, through the installed hooks, and the refresh loops,
 * by elapsed time. clean_session ends the session, and because it closes windows on the main
 * thread, the tests that reach it must pump that thread while they wait.
 */
#include "api/proxy.h"
#include "api/sender.h"
#include "auth_fixture.h"

namespace kovraplus::auth::testing {
namespace {

constexpr const char* REFRESH = "/kp-account-auth/v4/auth/refresh";

// extra goes inside the data object after token_type, so it must begin with a comma.
std::string renew_body(const std::string& access, const std::string& refresh, const std::string& extra = "") {
  return R"({"status":200,"message":"ok","length":1,"data":{"access_token":")" + access + R"(","refresh_token":")" +
         refresh + R"(","expires_in":300,"refresh_expires_in":1800,"token_type":"Bearer")" + extra + "}}";
}

class SessionTest : public AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    // The seeded values differ from those in the scripted answers, so a check can tell a renewed
    // token from an untouched one.
    set_session([](store::Session& s) {
      s.apim_token = "app-tok";
      s.user_access_token = "old-acc";
      s.user_refresh_token = "old-ref";
    });
  }
  // The program's wiring of the REST client to this subsystem.
  void wire_rest_client() {
    api::SessionHooks hooks;
    hooks.revalidate_session = revalidate_session;
    // clean_session returns a text with the number of deleted rows, while the hook wants a Result
    // without a value; the wrapper drops the text and passes an error on.
    hooks.clean_session = [](framework::App a) -> asio::awaitable<Result<>> {
      auto r = co_await clean_session(std::move(a));
      if (!r) co_return fail(std::move(r).error());
      co_return Result<>{};
    };
    api::install_session_hooks(*app, hooks);
  }
};

TEST_F(SessionTest, RenewalAnswers) {
  struct Case {
    FakeResponse answer;
    std::string error;  // empty: success
  };
  // Only HTTP 200 counts as success. The second case says 401 inside the body and still succeeds;
  // its substr starts at the data object and runs to the end, so it also brings the brace that
  // closes the outer record. The third lacks token_type and is refused. The 201 carries a complete
  // pair, yet it is read as an error answer and fails there.
  const Case cases[] = {
      {FakeResponse::json(200, renew_body("n-acc", "n-ref", R"(,"not-before-policy":null,"scope":null)")), ""},
      {FakeResponse::json(200, R"({"status":401,"message":"x","length":0,"data":)" +
                                   renew_body("n-acc", "n-ref").substr(renew_body("n-acc", "n-ref").find(R"({"access)"))),
       ""},
      {FakeResponse::json(200, R"({"status":200,"message":"ok","length":1,"data":{"access_token":"a","refresh_token":"r","expires_in":1,"refresh_expires_in":1}})"),
       "Error parsing JSON response: "},
      {FakeResponse::json(401, R"({"status":401,"message":"refresh expired","error":true})"),
       "Error renewing tokens. Status code: 401, Message: refresh expired"},
      {FakeResponse::html(500, "<html/>"), "Error parsing JSON error response: "},
      {FakeResponse::json(201, renew_body("n-acc", "n-ref")), "Error parsing JSON error response: "},
  };
  for (const auto& c : cases) {
    gateway.on("POST", REFRESH, c.answer);
    auto r = run(renew_user_tokens(*app, "app-tok", "old-ref"));
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_EQ(r->access_token, "n-acc");
    } else {
      ASSERT_FALSE(r);
      // Only the beginning is compared, because the parse errors continue with the parser's own
      // text.
      EXPECT_TRUE(r.error().message.starts_with(c.error)) << r.error().message;
    }
  }
  // The refresh token travels in the body, while the authorization header carries the app token
  // and not the user's.
  auto seen = gateway.requests().at(0);
  EXPECT_EQ(seen.body, R"({"refreshToken":"old-ref"})");
  EXPECT_EQ(seen.header("authorization"), "Bearer app-tok");
  EXPECT_EQ(seen.header("content-type"), "application/json");
  EXPECT_EQ(session().user_access_token, "old-acc");  // renewing alone changes nothing
}

TEST_F(SessionTest, RevalidationStoresTheNewPairAndTellsThePage) {
  gateway.on("POST", REFRESH, FakeResponse::json(200, renew_body("n-acc", "n-ref")));
  ASSERT_TRUE(run(revalidate_session(*app)));
  // The gate has to be down when revalidation returns; the end of this test checks the same for
  // the path that fails before sending anything.
  EXPECT_FALSE(api::stall_gate_raised(*app));
  EXPECT_EQ(session().user_access_token, "n-acc");
  EXPECT_EQ(session().user_refresh_token, "n-ref");
  EXPECT_EQ(*decrypt_from_storage(*row("user_refresh_token")), "n-ref");
  EXPECT_EQ(heard(), (std::vector<std::pair<std::string, std::string>>{{"update_user_tokens_in_db", "\"n-acc\""}}));

  // An empty new access token: success, nothing stored, no event.
  gateway.on("POST", REFRESH, FakeResponse::json(200, renew_body("", "x")));
  ASSERT_TRUE(run(revalidate_session(*app)));
  EXPECT_EQ(session().user_access_token, "n-acc");
  // The count still includes the event of the first renewal, so 1 means that no second one was
  // sent.
  EXPECT_EQ(heard().size(), 1u);

  // Nobody signed in: no request, gate open again.
  set_session([](store::Session& s) { s.user_refresh_token.clear(); });
  std::size_t before = gateway.requests().size();
  EXPECT_EQ(run(revalidate_session(*app)).error().message, "`user_refresh_token` in session.");
  EXPECT_EQ(gateway.requests().size(), before);
  EXPECT_FALSE(api::stall_gate_raised(*app));
}

TEST_F(SessionTest, ConcurrentUnauthorizedCallsRenewOnceThroughTheGateway) {
  wire_rest_client();
  gateway.on("POST", REFRESH, FakeResponse::json(200, renew_body("n-acc", "n-ref")));
  const std::string path = "/kp-account-detail/v2/info";
  // The answer depends on the token sent: the old one gets a 401 and the renewed one a 200, so a
  // call can succeed only after a renewal.
  gateway.on_handler("GET", path, [](const RecordedRequest& r) {
    return r.header("accesstoken") == "n-acc" ? FakeResponse::json(200, "{}") : FakeResponse::json(401, "expired");
  });
  constexpr int N = 4;
  // Holding the answers until all four calls have arrived makes sure each was sent with the old
  // token. Otherwise the first could finish its renewal early, and the others would start with
  // n-acc and never meet a 401.
  gateway.hold("GET", path, N);
  std::vector<runtime::JoinHandle<Result<boost::json::value, api::ApiError>>> calls;
  for (int i = 0; i < N; ++i) {
    calls.push_back(runtime::spawn_with_handle(api::send_api_request<boost::json::value>(api::ApiRequest{
        .service = api::ApiService::AccountDetailV2, .path = "info", .app = *app})));
  }
  ASSERT_TRUE(gateway.wait_held(N, std::chrono::seconds(10)));
  for (auto& c : calls) EXPECT_TRUE(c.get());
  std::size_t renewals = 0, resends = 0;
  for (const auto& r : gateway.requests()) {
    if (r.path() == REFRESH) ++renewals;
    if (r.path() == path && r.header("accesstoken") == "n-acc") ++resends;
  }
  // Four calls get a 401, one renewal serves them all, and each call is then sent once more with
  // n-acc, which makes one refresh and four resends.
  EXPECT_EQ(renewals, 1u);
  EXPECT_EQ(resends, static_cast<std::size_t>(N));
}

TEST_F(SessionTest, FailedRenewalSignsOutAndExpiresThePage) {
  wire_rest_client();
  gateway.on("POST", REFRESH, FakeResponse::json(401, R"({"status":401,"message":"gone","error":true})"));
  gateway.on("GET", "/kp-account-detail/v2/info", FakeResponse::json(401, "expired"));
  // The chain is a 401 for the call, a 401 for the renewal, then the sign-out hook, which needs
  // the main thread; hence run_pumping.
  auto r = run_pumping(api::send_api_request<boost::json::value>(api::ApiRequest{
      .service = api::ApiService::AccountDetailV2, .path = "info", .app = *app}));
  // The caller sees the 401 and body of its own request, not the answer to the failed renewal.
  EXPECT_EQ(r.error(), (api::ApiError{"Request unauthorized or token no longer valid", 401, "expired"}));
  EXPECT_EQ(session().user_access_token, "");
  // Sign-out puts the lifetime back to 300 s.
  EXPECT_EQ(session().expires_in, 300);
  auto events = heard();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().first, "ExpiredLogout");
}

TEST_F(SessionTest, UserLoopRenewsWhenDueAndStopsOnCancel) {
  set_refresh_check_interval(*app, std::chrono::milliseconds(50));
  gateway.on("POST", REFRESH, FakeResponse::json(200, renew_body("loop-acc", "loop-ref")));
  // The user token has a lifetime of 60 s and was updated 60 s ago, so it is due at once. The app
  // token was updated just now and has 2700 s, so the first request can only be the user renewal.
  set_session([](store::Session& s) {
    s.expires_in = 60;
    s.last_updated_user_access_token = std::chrono::system_clock::now() - std::chrono::seconds(60);
    s.app_expires_in = 2700;
    s.last_updated_api_token = std::chrono::system_clock::now();
  });
  runtime::CancellationToken stop;
  // Two tokens go in: stop belongs to the caller, and the other is the one that
  // cancel_refresh_loops cancels further down.
  start_token_refresh_loops(*app, stop, reset_refresh_cancel_token(*app));
  ASSERT_TRUE(gateway.wait_for_requests(1, std::chrono::seconds(10)));
  // The renewal set the update time to now: no second renewal within the 60 s interval.
  for (int i = 0; i < 100 && session().user_access_token != "loop-acc"; ++i) {
    // The gateway sees the request before the new pair is stored, so the test polls the session
    // for up to 100 rounds of 20 ms, about 2 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(session().user_access_token, "loop-acc");
  // With a check every 50 ms, the 300 ms wait spans about six checks. The number 2 is a total that
  // includes the renewal already seen.
  EXPECT_FALSE(gateway.wait_for_requests(2, std::chrono::milliseconds(300)));
  EXPECT_EQ(gateway.requests().at(0).path(), REFRESH);

  // Due again, but the loops are cancelled first: nothing more goes out.
  cancel_refresh_loops(*app);
  // Moving the update time back by 120 s makes the token due again. This comes after the cancel,
  // since a running loop could otherwise send a renewal in between.
  set_session([](store::Session& s) { s.last_updated_user_access_token -= std::chrono::seconds(120); });
  EXPECT_FALSE(gateway.wait_for_requests(2, std::chrono::milliseconds(300)));
}

TEST_F(SessionTest, AppLoopRefetchesWhenDue) {
  set_refresh_check_interval(*app, std::chrono::milliseconds(50));
  gateway.on("POST", "/token", FakeResponse::json(200, R"({"access_token":"app-2","scope":"s","token_type":"B","expires_in":3600})"));
  set_session([](store::Session& s) {
    s.user_refresh_token.clear();  // the user loop has nothing to do
    s.app_expires_in = 60;
    // 61 s have passed of a 60 s lifetime, so the app token is due at the first check.
    s.last_updated_api_token = std::chrono::system_clock::now() - std::chrono::seconds(61);
  });
  runtime::CancellationToken stop;
  start_token_refresh_loops(*app, stop, reset_refresh_cancel_token(*app));
  ASSERT_TRUE(gateway.wait_for_requests(1, std::chrono::seconds(10)));
  EXPECT_EQ(gateway.requests().at(0).path(), "/token");
  // This test ends the loops through the caller's own token; TearDown cancels the other one.
  stop.cancel();
}

TEST_F(SessionTest, LogoutCleansUpAndRunsTwiceHarmlessly) {
  // Writes the two token rows to the database as well; they are the rows counted in "Deleted 2
  // rows" below.
  ASSERT_TRUE(run(update_user_tokens_in_db(*app, "acc", "ref")));
  for (const char* label : {"about", "sub-1"}) {
    framework::WindowConfig config;
    config.label = label;
    // Windows are created on the main thread, so this only queues the work until the first pump.
    // The config is captured by value because the loop variable is gone by then. Posting before
    // the clean-ups start puts the creation ahead of the closing.
    backend_->post_to_main([this, config] { (void)app->create_window(config); });
  }
  framework::WindowConfig main_config;
  main_config.label = "main";
  backend_->post_to_main([this, main_config] { (void)app->create_window(main_config); });
  std::atomic<bool> done = false;
  auto first = runtime::spawn_with_handle(clean_session(*app));
  auto second = runtime::spawn_with_handle(clean_session(*app));
  // The clean-up closes windows on the main thread: pump it while waiting.
  for (int i = 0; i < 500 && !(first.is_finished() && second.is_finished()); ++i) {
    backend_->pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  auto a = first.get();
  auto b = second.get();
  ASSERT_TRUE(a) << a.error().message;
  ASSERT_TRUE(b) << b.error().message;
  // Either task may get to the rows first, so the check only asks that one of the two answers
  // reports them.
  std::set<std::string> answers{*a, *b};
  EXPECT_TRUE(answers.count("Deleted 2 rows")) << *a << " / " << *b;
  EXPECT_FALSE(row("user_access_token"));
  EXPECT_EQ(row("session_state"), R"({"state":{"isExpired":false},"version":0})");
  EXPECT_EQ(session().user_access_token, "");
  EXPECT_EQ(session().expires_in, 300);
  // The app token survives a sign-out; only the user's tokens are cleared.
  EXPECT_EQ(session().apim_token, "app-tok");
  std::vector<std::string> open;
  for (const auto& w : app->windows()) open.push_back(w->label());
  EXPECT_EQ(open, std::vector<std::string>{"main"});
  // A later clean-up with nothing left to delete still succeeds and reports zero rows.
  EXPECT_EQ(*run_pumping(clean_session(*app)), "Deleted 0 rows");
  (void)done;
}

TEST_F(SessionTest, SignOutLeavesNoTokenAtRestNorCookiesAndResetsThePinLock) {
  gateway.on("POST", "/token", FakeResponse::json(200, R"({"access_token":"app-tok-2","scope":"s","token_type":"B","expires_in":3600})"));
  gateway.on("POST", "/kp-account-auth/v4/auth/login",
             FakeResponse::json(200, R"({"status":1,"message":"ok","length":1,"data":{"access_token":"acc-at-login","expires_in":3600,"refresh_expires_in":7200,"refresh_token":"ref-at-login","token_type":"Bearer","user_email":"a@b.c","reg_step":"done","list_acc":["T001"],"user_kovra":"K1","user_cif":"C1","need_chg_pass":0,"new_user":0,"mi_delay_status":"N","sku_adv_order_status":3,"sku_adv_order_url":"u","device_status":"TRUSTED"}})"));
  std::atomic<int> pin_resets = 0;
  install_session_services(*app, {.reset_pin_lock = [&](framework::App) { ++pin_resets; }});
  ASSERT_TRUE(run(login_user(*app, "demo", "pw")));
  ASSERT_TRUE(row("auth_session"));
  // A cookie set during this user's session must not be sent for whoever signs in next.
  api::set_proxy_cookie(*app, "https://ipo.example", "sid", "previous-user");

  auto done = run_pumping(clean_session(*app));
  ASSERT_TRUE(done) << done.error().message;
  // The count is the same as for a session without a login, although the auth_session row is
  // removed as well.
  EXPECT_EQ(*done, "Deleted 2 rows");
  // No stored row opens to a token of the signed-out user: none could be renewed from here.
  auto c = store::Connection::open(app->dirs().app_data / store::DATABASE_FILE_NAME);
  ASSERT_TRUE(c);
  auto rows = c->fetch_all("SELECT name, content FROM session", {});
  ASSERT_TRUE(rows);
  for (const auto& r : *rows) {
    auto* content = std::get_if<std::string>(&r.values()[1]);
    if (!content) continue;
    // Rows stored as plain text do not decrypt, so their raw content is searched instead; a token
    // would be found in either form.
    std::string opened = decrypt_from_storage(*content).value_or(*content);
    for (const char* token : {"ref-at-login", "acc-at-login"}) {
      EXPECT_EQ(opened.find(token), std::string::npos) << std::get<std::string>(r.values()[0]);
    }
  }
  EXPECT_FALSE(row("auth_session"));
  EXPECT_EQ(row("username"), "demo");  // what the next start reads stays
  EXPECT_EQ(api::proxy_cookie_header(*app, "https://ipo.example"), "");
  EXPECT_EQ(pin_resets.load(), 1);
}

TEST_F(SessionTest, NoSecretReachesTheLog) {
  gateway.on("POST", "/token", FakeResponse::json(200, R"({"access_token":"app-secret-tok","scope":"s","token_type":"B","expires_in":3600})"));
  gateway.on("POST", "/kp-account-auth/v4/auth/login",
             FakeResponse::json(200, R"({"status":1,"message":"ok","length":1,"data":{"access_token":"acc-secret-tok","expires_in":3600,"refresh_expires_in":7200,"refresh_token":"ref-secret-tok","token_type":"Bearer","user_email":"a@b.c","reg_step":"done","list_acc":["T001"],"user_kovra":"K1","user_cif":"C1","need_chg_pass":0,"new_user":0,"mi_delay_status":"N","sku_adv_order_status":3,"sku_adv_order_url":"u","device_status":"TRUSTED"}})"));
  gateway.on("POST", REFRESH, FakeResponse::json(200, renew_body("acc-secret-2", "ref-secret-2")));
  // Login, renewal and sign-out run in turn, so both token pairs and the password pass through the
  // code while the log records at debug level.
  ASSERT_TRUE(run(login_user(*app, "demo", "pass-secret-word")));
  ASSERT_TRUE(run(revalidate_session(*app)));
  ASSERT_TRUE(run_pumping(clean_session(*app)));
  std::string text = log_text();
  // Finding a line that must be there shows the log was written and read; on an empty file the
  // searches below would pass without proving anything.
  EXPECT_NE(text.find("Got new access token and refresh token!"), std::string::npos);
  for (const char* secret : {"app-secret-tok", "acc-secret-tok", "ref-secret-tok", "acc-secret-2", "ref-secret-2",
                             "pass-secret-word"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  }
}

TEST_F(SessionTest, SignOutSaysThePushServiceStoppedOnlyWhenOneRan) {
  for (const bool running : {true, false}) {
    std::atomic<int> stops = 0;
    // The returned bool says whether a listener was running. The service is called in both rounds,
    // and only the success line depends on its answer.
    install_session_services(*app, {.stop_push_listener = [&stops, running](framework::App) -> asio::awaitable<bool> {
                                      ++stops;
                                      co_return running;
                                    }});
    const std::string before = log_text();
    ASSERT_TRUE(run_pumping(clean_session(*app)));
    EXPECT_EQ(stops, 1);
    // Cuts off what the log held before this round, so lines from the earlier round cannot satisfy
    // the checks.
    const std::string lines = log_text().substr(before.size());
    EXPECT_NE(lines.find("Trying to stop push service!"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("Success stopping the push service") != std::string::npos, running) << lines;
  }
}

}  // namespace
}  // namespace kovraplus::auth::testing
