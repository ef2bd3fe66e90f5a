// What a declarative REST command puts on the wire beyond the order lists' GETs: method, record
// body, per-command headers (also on the 401 resend), no user token, its own time-out, and a
// request text that does not decode (nothing sent).
#include "api/api_fixture.h"
#include "command/rest.h"

namespace kovraplus::command::rest {
namespace {

using api::testing::ApiTest;
using api::testing::FakeResponse;

// Runs hand-written endpoints through execute() against a fake gateway, then checks both the
// answer and the requests the gateway recorded. Where a reply is needed, a test registers it
// first, executes, and reads the recorded requests last. This table supplies the argument names
// and types; the values come separately and are matched to it by position. An endpoint picks what
// it needs by name, for its path or its body.
const ArgInfo ARGS[] = {{"clientCode", ArgType::text}, {"amount", ArgType::number}, {"requestBody", ArgType::text}};

// clientCode serves twice, in the path and in the record body.
inline constexpr Endpoint POST_TRANSFER{.service = api::ApiService::CashFlowV1,
                                        .method = Method::post,
                                        .path = "transfer/{clientCode}",
                                        .body = {.kind = BodyKind::record, .args = {"clientCode", "amount"}},
                                        .answer = untyped,
                                        .headers = {{"x-channel", "desk"}}};
inline constexpr Endpoint PUT_WITHOUT_USER{.service = api::ApiService::CashFlowV1,
                                           .method = Method::put,
                                           .path = "public",
                                           .answer = plain_text,
                                           .via = Via::plain,
                                           .user_token = false};

// Fails whatever the input and leaves a parser-style message in out. The caller's answer is
// expected to carry a general message in place of this one.
bool refuse_text(std::string_view, std::string& out) {
  out = "expected value at line 1 column 1";
  return false;
}
inline constexpr Endpoint WITH_REQUEST_TEXT{
    .service = api::ApiService::CashFlowV1,
    .method = Method::post,
    .path = "rpcoms?x=0",
    .body = {.kind = BodyKind::json_text, .args = {"requestBody"}, .parse = refuse_text},
    .answer = untyped};

class RestSend : public ApiTest {
 protected:
  Answer execute_with(const Endpoint& e, std::string code, double amount, std::string text = "{}") {
    // The order must follow ARGS: client code, amount, request text. All three are passed even to
    // endpoints that use none of them.
    std::array<Value, 3> values{value_of(code), value_of(amount), value_of(text)};
    return api::testing::run(execute(*app, e, ARGS, values));
  }
};

TEST_F(RestSend, RecordBodyAndOwnHeadersAlsoOnTheResend) {
  std::atomic<int> renewals = 0;
  api::SessionHooks hooks;
  // The hook stores the new token in the session cache before it reports success, so the resend
  // can pick it up from there.
  hooks.revalidate_session = [&renewals](framework::App a) -> asio::awaitable<Result<>> {
    ++renewals;
    co_await a.state<store::SessionCache>().update([](store::Session& s) { s.user_access_token = "renewed"; });
    co_return Result<>{};
  };
  api::install_session_hooks(*app, hooks);
  // The space in "C 1" is percent-encoded in the path, while the body below keeps it as it is. The
  // first reply, a 401, triggers the renewal and the second answers the resend.
  gateway.on_sequence("POST", "/kp-cash-flow/v1/transfer/C%201",
                      {FakeResponse::json(401, "expired"), FakeResponse::json(200, R"({"b":1,"a":2})")});
  Answer answer = execute_with(POST_TRANSFER, "C 1", 2.0);
  EXPECT_TRUE(answer.ok) << answer.json;
  // The gateway sent b before a; the untyped answer comes back with its keys sorted.
  EXPECT_EQ(answer.json, R"({"a":2,"b":1})");
  EXPECT_EQ(renewals, 1);
  auto seen = gateway.requests();
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& r : seen) {
    EXPECT_EQ(r.method, "POST");
    // Members follow the order of the endpoint's args, and a number argument keeps its decimal
    // part, so 2 is written as 2.0.
    EXPECT_EQ(r.body, R"({"clientCode":"C 1","amount":2.0})");
    EXPECT_EQ(r.header("content-type"), "application/json");
    EXPECT_EQ(r.header("content-length"), std::to_string(r.body.size()));
    EXPECT_EQ(r.header("x-channel"), "desk");
  }
  EXPECT_EQ(seen[0].header("accesstoken"), "user-token");
  EXPECT_EQ(seen[1].header("accesstoken"), "renewed");
}

TEST_F(RestSend, WithoutUserTokenAndWithItsOwnTimeOut) {
  gateway.on("PUT", "/kp-cash-flow/v1/public", FakeResponse::text(500, "down"));
  Answer answer = execute_with(PUT_WITHOUT_USER, "", 0);
  EXPECT_TRUE(answer.ok);  // the plain path answers any status's text
  // The plain text is returned as a JSON string, hence the quotes inside the literal.
  EXPECT_EQ(answer.json, R"("down")");
  auto seen = gateway.requests().at(0);
  EXPECT_EQ(seen.method, "PUT");
  EXPECT_FALSE(seen.header("accesstoken"));
  // Dropping the user token leaves the application token in place.
  EXPECT_EQ(seen.header("authorization"), "Bearer app-token");

  // The reply is held back for 3 seconds against a limit of 300 ms, so the endpoint's own time-out
  // ends the call. No method is named, and the request goes out as GET.
  constexpr Endpoint slow_json{.service = api::ApiService::CashFlowV1,
                               .path = "slow",
                               .answer = untyped,
                               .timeout = std::chrono::milliseconds(300)};
  FakeResponse slow = FakeResponse::json(200, "{}");
  slow.delay_before_head = std::chrono::seconds(3);
  gateway.on("GET", "/kp-cash-flow/v1/slow", slow);
  answer = execute_with(slow_json, "", 0);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.json, R"({"message":"The request timed out. Please try again."})");
}

TEST_F(RestSend, ARequestTextThatDoesNotDecodeSendsNothing) {
  Answer answer = execute_with(WITH_REQUEST_TEXT, "", 0, "{\"amount\":");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.json, R"({"message":"Unable to process JSON request"})");
  // The request text is decoded before anything is sent, so a refusal leaves the gateway without a
  // single request.
  EXPECT_TRUE(gateway.requests().empty());
}

}  // namespace
}  // namespace kovraplus::command::rest
