// The token commands read the session cache: before start-up fills it they refuse, after it they
// answer its values (an absent user token is an error, an absent application token is empty).
#include "general_fixture.h"
#include "store/session_cache.h"

namespace kovraplus::command::general::test {
namespace {

using SessionCommands = GeneralTest;

TEST_F(SessionCommands, RefuseBeforeTheSessionIsReadyThenAnswerTheCache) {
  for (const char* name : {"get_app_access_token", "get_user_access_token", "get_user_refresh_token"}) {
    EXPECT_EQ(shown(invoke(name)), R"(error "Session not initialized")") << name;
  }

  app().manage(std::make_shared<store::SessionCache>(store::Session{.user_refresh_token = "r-1"}));
  EXPECT_EQ(shown(invoke("get_app_access_token")), R"(ok "")");
  EXPECT_EQ(shown(invoke("get_user_access_token")), R"(error "`user_access_token` not found in session.")");
  EXPECT_EQ(shown(invoke("get_user_refresh_token")), R"(ok "r-1")");
}

}  // namespace
}  // namespace kovraplus::command::general::test
