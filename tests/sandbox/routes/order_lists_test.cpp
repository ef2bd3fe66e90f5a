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
  };
  for (const auto& [target, route] : unserved) {
    const HttpsReply reply = send("GET", target, {token});
    EXPECT_EQ(reply.status, 501) << target;
    auto failure = json::decode<FailureRecord>(reply.body);
    ASSERT_TRUE(failure) << reply.body;
    EXPECT_EQ(failure->message, std::string("The sandbox does not serve ") + route);
    EXPECT_EQ(send("GET", target).status, 401) << target;
  }
}

// Page numbers of the paged lists, from the path or the query: a number below 1 is the first page,
// one past the end an empty page, and one whose first row no index can count a refusal.
TEST_F(SandboxRoutes, ListPagesRefuseNumbersBeyondCounting) {
  const std::vector<std::string> demo = {
      bearer(app_token()),
      "accessToken: " + broker_->state().issue_user_tokens(*broker_->state().find_user("demo"), Clock::now()).access_token};
  const std::string list = "/kp-order-stock/v3/list/0010001T/";
  const std::string period = "/kp-order-stock/v3/list/tradebyperiod/0010001T?dateFrom=&dateTo=";
  const std::string history = "/kp-order-stock/v3/list/tradebyhistory/0010001T?dateFrom=&dateTo=&stockCode=BBCA";
  struct Case {
    std::string target;
    long status;
  } cases[] = {
      {list + "1", 200},
      {list + "0", 200},
      {list + "-9223372036854775808", 200},
      {list + "461168601842738791", 200},  // the last page of 20 whose first row can be counted
      {list + "461168601842738792", 400},
      {list + "9223372036854775807", 400},
      {list + "9223372036854775808", 400},
      {list + "two", 400},
      {period + "&limit=20&page=9223372036854775807", 400},
      {period + "&limit=9223372036854775807&page=2", 200},
      {period + "&limit=9223372036854775807&page=3", 400},
      {period + "&limit=-5&page=9223372036854775807", 400},
      {history + "&page=9223372036854775807", 400},
      {history + "&page=1", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const HttpsReply reply = send("GET", c.target, demo);
    ASSERT_TRUE(reply.transferred) << reply.error;
    EXPECT_EQ(reply.status, c.status) << reply.body;
    auto value = json::parse(reply.body);
    ASSERT_TRUE(value && value->is_object()) << reply.body;
    if (c.status == 200) {
      EXPECT_TRUE(value->as_object().at("data").is_array()) << reply.body;
    } else {
      EXPECT_NE(text(value->as_object().at("message")).find("page number"), std::string::npos) << reply.body;
    }
  }
}

}  // namespace
