// The wire request of every trading rules command: method, raw target and body bytes, one line per
// command.
#include "features/trading_rules/commands.h"
#include "support/feature_test.h"

namespace kovraplus::trading_rules::testing {
namespace {

using kovraplus::test::WireCase;
using TradingRulesTest = kovraplus::test::FeatureTest<&commands>;

// Holds all four members of the session, since a reply without ntime does not decode.
constexpr const char* SESSION = R"({"state":"Open","state_id":2,"description":"d","ntime":90000})";

// The two queries escape a blank differently: the notation sends X%20Y, the session type sends
// trading+session. Both escape the ampersand, and the notation also the #, which would otherwise
// cut off the rest. The flag is true for the stock list alone, whose reply is plain text and not
// JSON.
const WireCase WIRE[] = {
    {"stock_init", "{}", "/kp-stock-util/v1/stockinit?seq=1", "BBCA|RG|Bank", true},
    {"stock_notation", R"({"notation":"X Y","stock":"A&B#C"})",
     "/kp-stock-util/v1/stocknotation?notation=X%20Y&stock=A%26B%23C", R"({"status":0,"description":[]})"},
    {"market_status", "{}", "/kp-equity-mi/v3/marketinfo/tradeStatus", "{}"},
    {"get_trading_session", R"({"paramType":"trading session&x"})",
     "/kp-equity-mi/v3/marketinfo/tradeStatus?type=trading+session%26x", SESSION},
    {"get_fraksi", "{}", "/kp-equity-mi/v3/marketinfo/fraksi", R"({"status":0,"message":"","length":0,"data":[]})"},
};

TEST_F(TradingRulesTest, EachCommandSendsItsRequest) {
  expect_requests(WIRE);
}

TEST_F(TradingRulesTest, MistypedArgumentsAreRefusedBeforeAnyRequest) {
  // The type must be a text: the number 1 is refused and not turned into "1", and no request goes
  // out.
  const std::pair<const char*, const char*> refused[] = {
      {"get_trading_session", R"({"paramType":1})"},
  };
  expect_refused_before_any_request(refused);
}

}  // namespace
}  // namespace kovraplus::trading_rules::testing
