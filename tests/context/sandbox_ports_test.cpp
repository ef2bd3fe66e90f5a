// The sandbox deployment's loopback ports from the environment, so that two runs side by side can
// each have their own; unset, the deployment's own stand.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "context/deployment.h"
#include "support/scoped_env.h"

namespace {

using namespace kovraplus::context;
using kovraplus::test::ScopedEnv;

std::optional<std::string> port_of(const std::string& url) {
  const auto host = url.find("://");
  const auto path = url.find('/', host + 3);
  const auto colon = url.rfind(':', path == std::string::npos ? url.size() : path);
  // Without a port, rfind lands on the scheme's own colon, which lies before host + 3. An address
  // without "://" makes host + 3 wrap round to 2, so it is turned down here before anything is
  // cut.
  if (host == std::string::npos || colon == std::string::npos || colon < host + 3) return std::nullopt;
  return url.substr(colon + 1, (path == std::string::npos ? url.size() : path) - colon - 1);
}

TEST(SandboxPorts, EachVariableMovesItsAddressesAndOnlyThose) {
  const Deployment plain = built_in_deployment();
  ASSERT_EQ(plain.name, "sandbox") << "the tests' build embeds the sandbox deployment";
  // The five ports all differ, so an address moved by the wrong variable fails its case.
  ScopedEnv gateway(SANDBOX_GATEWAY_PORT_VARIABLE, "18443");
  ScopedEnv market(SANDBOX_MARKET_DATA_PORT_VARIABLE, "28222");
  ScopedEnv push(SANDBOX_PUSH_PORT_VARIABLE, "18446");
  ScopedEnv connection(SANDBOX_PUSH_CONNECTION_PORT_VARIABLE, "15228");
  ScopedEnv chart(SANDBOX_CHART_PORT_VARIABLE, "18445");
  const Deployment moved = built_in_deployment();
  struct Case {
    const char* name;
    std::string before, after, port;
  } cases[] = {
      {"prod API", plain.prod_api_base, moved.prod_api_base, "18443"},
      {"dev API", plain.dev_api_base, moved.dev_api_base, "18443"},
      {"market data", plain.market_data_production_base, moved.market_data_production_base, "28222"},
      {"market data, development", plain.market_data_development_base, moved.market_data_development_base, "28222"},
      {"push check-in", plain.push.endpoints.checkin_url, moved.push.endpoints.checkin_url, "18446"},
      {"push send", plain.push.endpoints.send_base, moved.push.endpoints.send_base, "18446"},
      {"e-IPO site, served by the gateway", plain.ipo_production_origin, moved.ipo_production_origin, "18443"},
      {"e-IPO site, staging", plain.ipo_staging_origin, moved.ipo_staging_origin, "18443"},
      {"chart site", plain.chart_production_origin, moved.chart_production_origin, "18445"},
      {"chart site, development", plain.chart_development_origin, moved.chart_development_origin, "18445"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(port_of(c.after), c.port) << c.after;
    // Nothing but the port changes.
    std::string expected = c.before;
    // The inner searches step over the scheme's two slashes to the path. With no path, rfind
    // starts from the end.
    const auto colon = expected.rfind(':', expected.find('/', expected.find("://") + 3));
    // The old port's length is what gets cut, since 8443 has four digits and 18443 five. Each
    // address in the table must therefore name a port to begin with.
    expected.replace(colon + 1, port_of(c.before)->size(), c.port);
    EXPECT_EQ(c.after, expected);
  }
  // This port is a bare number rather than part of an address, so it is checked outside the table.
  EXPECT_EQ(moved.push.endpoints.connection_port, 15228);
}

TEST(SandboxPorts, AValueThatIsNoPortStopsTheStartNamingTheVariable) {
  // 0 and 65536 lie just outside the range of ports. The others would pass a lenient number parser
  // that stops at a letter, takes a sign or skips a space.
  for (const char* value : {"0", "65536", "84a3", "-1", " 8443"}) {
    SCOPED_TRACE(value);
    ScopedEnv gateway(SANDBOX_GATEWAY_PORT_VARIABLE, value);
    try {
      (void)built_in_deployment();
      ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(SANDBOX_GATEWAY_PORT_VARIABLE), std::string::npos) << e.what();
    }
  }
  ScopedEnv empty(SANDBOX_GATEWAY_PORT_VARIABLE, "");
  EXPECT_EQ(built_in_deployment().prod_api_base, "https://127.0.0.1:8443");
}

}  // namespace
