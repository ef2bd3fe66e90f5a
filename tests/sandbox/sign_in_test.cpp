// A user signs in against the sandbox broker through the program's own command path: the
// dispatcher, the session wiring of the program and a real database file.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "api/api_fixture.h"
#include "api/stall_gate.h"
#include "app/commands/table.h"
#include "app/session_wiring.h"
#include "context/deployment.h"
#include "auth/refresh_loops.h"
#include "auth/renewal.h"
#include "auth/storage_crypto.h"
#include "gateway.h"
#include "command/dispatcher.h"
#include "framework/headless/headless_backend.h"
#include "json/json.h"
#include "runtime/main_thread.h"
#include "store/database.h"
#include "store/startup.h"
#include "stream/nats_state.h"
#include "support/headless_app.h"
#include "support/log_capture.h"
#include "support/timing.h"

namespace kovraplus::sandbox {
namespace {

using api::testing::run;
using test::FakeGateway;

class SandboxSignIn : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& chain = FakeGateway::pinned_chain();
    auto d = test::deployment_for_gateway("https://127.0.0.1:1", dirs.root());
    d.app_client_credentials = context::built_in_deployment().app_client_credentials;
    d.pin_check_hidden_positions = context::built_in_deployment().pin_check_hidden_positions;
    auto started = Gateway::start(GatewaySettings{.certificate_chain_pem = chain.server_chain_pem(),
                                                  .private_key_pem = chain.leaf_key_pem,
                                                  .port = 0,
                                                  .config = built_in_config(d)});
    ASSERT_TRUE(started) << started.error().message;
    broker = std::move(*started);
    d.prod_api_base = broker->base();
    d.dev_api_base = broker->base();
    auth::reset_key_cache_for_testing();

    headless = std::make_unique<test::HeadlessApp>(test::HeadlessAppOptions{
        .invoke_handler = command::invoke_handler,
        .configure = [](framework::Builder& builder) { builder.manage(std::make_shared<stream::NatsState>()); },
        .deployment = d,
        .serve_main_thread = true});
    app = &headless->app();
    app::install_session_wiring(*app);
    auth::configure_key_store(auth::KeyStoreSettings{.fallback_file = dirs.root() / "storage.key", .try_keyring = false});
    auto url = store::database_url(*app, true);
    ASSERT_TRUE(url);
    ASSERT_EQ(run(store::init_database(*app, *url, app::startup_services())), store::DatabaseStartup::SessionReady);
  }
  void TearDown() override {
    if (app) auth::cancel_refresh_loops(*app);
  }

  framework::headless::InvokeAnswer invoke(const std::string& command, const std::string& args) {
    auto answer = headless->call(command, args);
    EXPECT_TRUE(answer) << command;
    return answer.value_or(framework::headless::InvokeAnswer{});
  }

  store::Session session() { return run(store::read_session(*app)).value(); }

  // The user tokens' renewal is due: the last one an hour ago.
  void make_renewal_due() {
    run([](framework::App a) -> asio::awaitable<void> {
      co_await a.state<store::SessionCache>().update(
          [](store::Session& s) { s.last_updated_user_access_token -= std::chrono::hours(1); });
    }(*app));
  }

  // Waits (bounded) until the stored refresh token is no longer `token`.
  bool refresh_token_replaced(const std::string& token) {
    const auto deadline = std::chrono::steady_clock::now() + test::scaled(std::chrono::seconds(10));
    while (session().user_refresh_token == token && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return session().user_refresh_token != token;
  }

  test::AppDirs dirs;
  std::unique_ptr<Gateway> broker;
  std::unique_ptr<test::HeadlessApp> headless;
  framework::App* app = nullptr;
};

TEST_F(SandboxSignIn, DemoUserSignsInAndOut) {
  auto login = invoke("login", R"({"username":"demo","password":"demo123"})");
  ASSERT_TRUE(login.ok) << login.json;
  auto outcome = json::parse(login.json);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->at("status").as_int64(), 200);
  EXPECT_FALSE(outcome->at("data").at("list_acc").as_array().empty());

  auto token = invoke("get_user_access_token", "{}");
  ASSERT_TRUE(token.ok) << token.json;
  EXPECT_EQ(std::count(token.json.begin(), token.json.end(), '.'), 2);  // a JWT

  // Sign-in reloaded the stock master list from the broker.
  auto c = store::Connection::open(app->dirs().app_data / store::DATABASE_FILE_NAME);
  ASSERT_TRUE(c);
  auto rows = c->fetch_all("SELECT stockcode FROM all_stock WHERE stockcode = 'BBCA'");
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->size(), 1u);

  auto wrong = invoke("login", R"({"username":"demo","password":"nope"})");
  ASSERT_TRUE(wrong.ok);
  EXPECT_NE(wrong.json.find(R"("status":401)"), std::string::npos) << wrong.json;

  auto logout = invoke("logout", "{}");
  ASSERT_TRUE(logout.ok) << logout.json;
  EXPECT_EQ(logout.json, R"("Deleted 2 rows")");
  EXPECT_FALSE(invoke("get_user_access_token", "{}").ok);
}

// The program's own renewal loop against a broker that takes each refresh token once: every
// renewal presents the newest token, so the session lives on and the spent ones stay spent.
TEST_F(SandboxSignIn, TheRenewalLoopKeepsTheSessionAcrossRenewals) {
  auth::set_refresh_check_interval(*app, std::chrono::milliseconds(20));
  ASSERT_TRUE(invoke("login", R"({"username":"demo","password":"demo123"})").ok);
  std::vector<std::string> spent;
  std::string current = session().user_refresh_token;
  ASSERT_FALSE(current.empty());
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    make_renewal_due();
    ASSERT_TRUE(refresh_token_replaced(current)) << "no renewal";
    spent.push_back(current);
    current = session().user_refresh_token;
  }
  for (const std::string& token : spent) EXPECT_FALSE(broker->state().refresh_grant(token, Clock::now()));

  // The newest pair serves a signed-in call.
  auto orders = invoke("get_order_list_stock", R"({"clientCode":"0010001T"})");
  EXPECT_TRUE(orders.ok) << orders.json;
  EXPECT_FALSE(session().user_access_token.empty());
}

// The loop's renewal waits while another renewal (a request's answer of 401) holds the gate; that
// one spends the token the loop saw, so the loop presents the one stored when its turn comes.
TEST_F(SandboxSignIn, TheRenewalLoopBehindAnotherRenewalPresentsTheNewestToken) {
  test::LogCapture::install({"kovraplus::utils", "kovraplus::command::authentication"});
  test::LogCapture utils("kovraplus::utils");
  test::LogCapture renewals("kovraplus::command::authentication");
  ASSERT_TRUE(invoke("login", R"({"username":"demo","password":"demo123"})").ok);
  const std::string first = session().user_refresh_token;

  std::optional<api::StallGateClosed> other = run(api::close_stall_gate(*app));
  auth::set_refresh_check_interval(*app, std::chrono::milliseconds(20));
  make_renewal_due();
  const auto deadline = std::chrono::steady_clock::now() + test::scaled(std::chrono::seconds(10));
  while (!renewals.has("Reauthenticating user using refresh token") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(renewals.has("Reauthenticating user using refresh token")) << "the loop did not start a renewal";
  // The other renewal, as the 401 path makes it, while the loop waits.
  auto app_token = run(store::get_app_access_token(*app));
  ASSERT_TRUE(app_token);
  auto renewed = run(auth::renew_user_tokens(*app, *app_token, first));
  ASSERT_TRUE(renewed) << renewed.error().message;
  const std::string second = renewed->refresh_token;
  ASSERT_TRUE(run(auth::update_user_tokens_in_db(*app, std::move(renewed->access_token), second)));
  other.reset();

  ASSERT_TRUE(refresh_token_replaced(second)) << "the loop's renewal failed";
  for (const auto& line : utils.lines()) EXPECT_EQ(line.find("Reauthentication error"), std::string::npos) << line;
  EXPECT_FALSE(broker->state().refresh_grant(first, Clock::now()));
  EXPECT_FALSE(broker->state().refresh_grant(second, Clock::now()));
  auto orders = invoke("get_order_list_stock", R"({"clientCode":"0010001T"})");
  EXPECT_TRUE(orders.ok) << orders.json;
}

// The PIN check end to end: the broker signs its answer with the key login hid in check_sum, and
// the program's validate_pin verifies it; a changed PIN takes the old one's place.
TEST_F(SandboxSignIn, ThePinCheckVerifiesTheBrokersSignedAnswer) {
  ASSERT_FALSE(context::deployment(*app)->pin_check_hidden_positions.empty());
  ASSERT_TRUE(invoke("login", R"({"username":"demo","password":"demo123"})").ok);
  auto unlocked = invoke("validate_pin", R"({"username":"demo","pin":"123456"})");
  ASSERT_TRUE(unlocked.ok) << unlocked.json;
  auto answer = json::parse(unlocked.json);
  ASSERT_TRUE(answer) << unlocked.json;
  EXPECT_EQ(answer->at("status"), 200);
  EXPECT_TRUE(answer->at("data").at("altMessage").is_string());

  auto wrong = invoke("validate_pin", R"({"username":"demo","pin":"000000"})");
  EXPECT_FALSE(wrong.ok);
  EXPECT_NE(wrong.json.find(R"("status":"400")"), std::string::npos) << wrong.json;

  auto changed = invoke("change_pin", R"({"oldPin":"123456","newPin":"654321"})");
  ASSERT_TRUE(changed.ok) << changed.json;
  EXPECT_FALSE(invoke("validate_pin", R"({"username":"demo","pin":"123456"})").ok);
  auto again = invoke("validate_pin", R"({"username":"demo","pin":"654321"})");
  EXPECT_TRUE(again.ok) << again.json;

  // A login whose key this program cannot read leaves it refusing every answer.
  context::Deployment other = *context::deployment(*app);
  other.pin_check_hidden_positions = {0};
  context::install_deployment(*app, other);
  ASSERT_TRUE(invoke("login", R"({"username":"demo","password":"demo123"})").ok);
  auto refused = invoke("validate_pin", R"({"username":"demo","pin":"654321"})");
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.json == R"({"message":"Invalid public key Base64"})" ||
              refused.json == R"({"message":"Signature not match"})" ||
              refused.json == R"({"message":"Invalid SPKI public key"})")
      << refused.json;
}

}  // namespace
}  // namespace kovraplus::sandbox
