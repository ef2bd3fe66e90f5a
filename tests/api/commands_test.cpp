// The API client's commands and their wiring, through the program's command table.
#include "api_fixture.h"
#include "command/dev_api.h"
#include "command/dispatcher.h"
#include "features/trading_rules/stock_master.h"
#include "framework/invocation.h"
#include "store/database.h"
#include "store/startup.h"

namespace kovraplus::api::testing {
namespace {

// stored_environment() reads through the store and not through read_api_environment, which lets a
// test tell the persisted value from the one in use.
class CommandTest : public ApiTest {
 protected:
  // The stored environment value of dev_api_status, through a fresh start-up read.
  std::int32_t stored_environment() { return *run(store::load_api_environment(*app)); }
  kovraplus::test::AppDirs dirs;  // before the application is built in SetUp
};

// Switches from the default to 1 with a token hook that fails, then checks the value in three
// places: the one in use, the one the command reports and the one a start-up read finds in the
// database.
TEST_F(CommandTest, EnvironmentSwitchIsStoredAndSurvivesARestart) {
  auto url = store::database_url(*app, true);
  ASSERT_TRUE(url) << url.error().message;
  ASSERT_EQ(run(store::init_database(*app, *url)), store::DatabaseStartup::Stopped);  // no second cache
  // The hook captures this counter by reference, so it has to outlive every call of the hook.
  std::atomic<int> token_fetches = 0;
  SessionHooks hooks;
  hooks.fetch_app_access_token = [&token_fetches](framework::App) -> asio::awaitable<Result<>> {
    ++token_fetches;
    co_return fail("gateway down");  // ignored by the switch
  };
  install_session_hooks(*app, hooks);

  command::Ctx ctx(*app, nullptr);
  // The context is a parameter and not a capture, so the coroutine's own frame holds the reference
  // and does not depend on the temporary lambda object.
  auto switched = run([](command::Ctx& c) -> asio::awaitable<Result<>> {
    co_return co_await command::dev_api::set_is_uat(c, 1);
  }(ctx));
  ASSERT_TRUE(switched) << switched.error().message;
  EXPECT_EQ(read_api_environment(*app), 1);
  EXPECT_EQ(run(command::dev_api::get_is_uat(ctx)), 1);
  // Exactly one fetch shows that the switch did call the hook, and the success above shows that
  // its failure was not passed on.
  EXPECT_EQ(token_fetches, 1);
  EXPECT_EQ(stored_environment(), 1);
}

// Asks for -1 while the table is absent. The value in use must still be 0 afterwards, so a failed
// write may not leave the running client on an environment that was not stored.
TEST_F(CommandTest, SwitchThatCannotBeStoredChangesNothing) {
  // No migrations ran: dev_api_status does not exist.
  command::Ctx ctx(*app, nullptr);
  auto switched = run([](command::Ctx& c) -> asio::awaitable<Result<>> {
    co_return co_await command::dev_api::set_is_uat(c, -1);
  }(ctx));
  ASSERT_FALSE(switched);
  // Only the prefix is compared, because the rest of the message is the database's own text.
  EXPECT_TRUE(switched.error().message.starts_with("Error inserting into dev_api_status: ")) << switched.error().message;
  EXPECT_EQ(read_api_environment(*app), 0);
}

// The body must come back unparsed, with its separators and final newline, and the request must
// still carry the session's access token.
TEST_F(CommandTest, StockInitGoesThroughThePlainPath) {
  gateway.on("GET", "/kp-stock-util/v1/stockinit", FakeResponse::text(200, "BBCA|RG|Bank\nTLKM|RG|Telkom\n"));
  auto lines = run(trading_rules::request_stock_init(*app));
  ASSERT_TRUE(lines) << lines.error().message;
  EXPECT_EQ(*lines, "BBCA|RG|Bank\nTLKM|RG|Telkom\n");
  auto seen = gateway.requests().at(0);
  EXPECT_EQ(seen.target, "/kp-stock-util/v1/stockinit?seq=1");
  EXPECT_EQ(seen.header("accesstoken"), "user-token");

  // The answer is held back for 5 s against a limit of 300 ms, so the request can only end in the
  // timeout text.
  set_default_request_timeout(*app, std::chrono::milliseconds(300));
  FakeResponse slow = FakeResponse::text(200, "late");
  slow.delay_before_head = std::chrono::seconds(5);
  gateway.on("GET", "/kp-stock-util/v1/stockinit", slow);
  EXPECT_EQ(run(trading_rules::request_stock_init(*app)).error().message, TIMED_OUT_TEXT);
}

}  // namespace
}  // namespace kovraplus::api::testing
