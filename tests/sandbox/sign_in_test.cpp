// A user signs in against the sandbox broker through the program's own command path: the
// dispatcher, the session wiring of the program and a real database file.
#include <gtest/gtest.h>

#include "api/api_fixture.h"
#include "app/session_wiring.h"
#include "auth/refresh_loops.h"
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

namespace kovraplus::sandbox {
namespace {

using api::testing::run;
using test::FakeGateway;

TEST(SandboxSignIn, DemoUserSignsInAndOut) {
  test::AppDirs dirs;
  const auto& chain = FakeGateway::pinned_chain();
  auto d = test::deployment_for_gateway("https://127.0.0.1:1", dirs.root());
  d.app_client_credentials = context::built_in_deployment().app_client_credentials;
  auto broker = Gateway::start(GatewaySettings{.certificate_chain_pem = chain.server_chain_pem(),
                                             .private_key_pem = chain.leaf_key_pem,
                                             .port = 0,
                                             .config = built_in_config(d.app_client_credentials)});
  ASSERT_TRUE(broker) << broker.error().message;
  d.prod_api_base = (*broker)->base();
  d.dev_api_base = (*broker)->base();
  auth::reset_key_cache_for_testing();

  test::HeadlessApp headless({.invoke_handler = command::invoke_handler,
                              .configure = [](framework::Builder& builder) {
                                builder.manage(std::make_shared<stream::NatsState>());
                              },
                              .deployment = d,
                              .serve_main_thread = true});
  auto* app = &headless.app();
  app::install_session_wiring(*app);
  auth::configure_key_store(auth::KeyStoreSettings{.fallback_file = dirs.root() / "storage.key", .try_keyring = false});
  auto url = store::database_url(*app, true);
  ASSERT_TRUE(url);
  ASSERT_EQ(run(store::init_database(*app, *url, app::startup_services())), store::DatabaseStartup::SessionReady);

  auto invoke = [&](const std::string& command, const std::string& args) {
    auto answer = headless.call(command, args);
    EXPECT_TRUE(answer) << command;
    return answer.value_or(framework::headless::InvokeAnswer{});
  };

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

  auth::cancel_refresh_loops(*app);
}

}  // namespace
}  // namespace kovraplus::sandbox
