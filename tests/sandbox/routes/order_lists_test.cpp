// The order lists' routes the sandbox keeps no data for answer 501 naming themselves (the lists it
// serves are shown with the orders in orders_test.cpp).
#include "routes/fixture.h"

namespace {

using namespace kovraplus::sandbox::route_tests;

TEST_F(SandboxRoutes, OrderListsNameWhatTheSandboxCannotAnswer) {
  const std::string token = bearer(app_token());
  const std::pair<const char*, const char*> unserved[] = {
      {"/kp-order-stock/v3/list/market/0010001T", "GET /kp-order-stock/v3/list/market/{clientCode}"},
      {"/kp-order-stock/v3/split-smart/list/0010001T", "GET /kp-order-stock/v3/split-smart/list/{clientCode}"},
      {"/kp-order-stock/v3/advanced/list-all/0010001T", "GET /kp-order-stock/v3/advanced/list-all/{clientCode}"},
      {"/kp-order-stock/v3/bpStock/0010001T/BBCA", "GET /kp-order-stock/v3/bpStock/{clientCode}/{stockCode}"},
  };
  for (const auto& [target, route] : unserved) {
    const HttpsReply reply = send("GET", target, {token});
    EXPECT_EQ(reply.status, 501) << target;
    auto failure = json::decode<FailureRecord>(reply.body);
    ASSERT_TRUE(failure) << reply.body;
    EXPECT_EQ(failure->message, std::string("The sandbox does not serve ") + route);
    EXPECT_EQ(send("GET", target).status, 401) << target;
  }
  for (const char* target : {"/kp-order-stock/v3/split", "/kp-order-stock/v3/market", "/kp-order-stock/v3/advanced/stop"}) {
    const HttpsReply reply = send("POST", target, {token}, "{}");
    EXPECT_EQ(reply.status, 501) << target;
    auto failure = json::decode<FailureRecord>(reply.body);
    ASSERT_TRUE(failure) << reply.body;
    EXPECT_EQ(failure->message, std::string("The sandbox does not serve POST ") + target);
  }
}

}  // namespace
