// The wire request of every account command: method, raw target and body bytes, one line per
// command.
#include "features/account/commands.h"
#include "support/feature_test.h"

namespace kovraplus::account::testing {
namespace {

using kovraplus::test::WireCase;
using AccountTest = kovraplus::test::FeatureTest<&commands>;

constexpr const char* CASH = R"({"status":"00","description":"ok"})";

const WireCase WIRE[] = {
    {"get_account_info", "{}", "/kp-account-detail/v2/oltuseraccount/info",
     R"({"status":0,"message":"","length":0,"data":[]})"},
    {"get_account_cash_position", R"({"clientCode":"0123T"})", "/kp-account-portfolio/v3/accCashPos/0123T", CASH},
    // A code that holds a path's own characters stays one segment.
    {"get_account_cash_position", R"({"clientCode":"../x?y"})", "/kp-account-portfolio/v3/accCashPos/..%2Fx%3Fy", CASH},
};

TEST_F(AccountTest, EachCommandSendsItsRequest) {
  expect_requests(WIRE);
  for (const auto& r : gateway.requests()) {
    EXPECT_EQ(r.header("authorization"), "Bearer app-token") << r.target;
    EXPECT_EQ(r.header("device-type"), "DESKTOP") << r.target;
  }
}

TEST_F(AccountTest, MistypedArgumentsAreRefusedBeforeAnyRequest) {
  const std::pair<const char*, const char*> refused[] = {
      {"get_account_cash_position", R"({"clientCode":123})"},
      {"get_account_cash_position", "{}"},
  };
  expect_refused_before_any_request(refused);
}

}  // namespace
}  // namespace kovraplus::account::testing
