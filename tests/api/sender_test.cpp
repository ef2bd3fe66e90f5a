/*
 * Exercises the path from a call to the gateway and back: headers, query and body on the way out,
 * then status codes, renewal of the session, time-outs and certificate trust. The gateway tests
 * script the fake gateway, send through the real client, and compare the typed answer, the
 * recorded requests and the events heard by the page. App state is shared within a test, above all
 * the session cache, the session hooks, the instant of the last renewal and the installed
 * deployment, so the order of sends in a test matters.
 */
#include <atomic>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "api/certificates.h"
#include "api/direct.h"
#include "api/public_roots.h"
#include "api/stall_gate.h"
#include "api_fixture.h"
#include "support/descriptors.h"

namespace kovraplus::api::testing {

// clientCode is required and cash is optional, which the status tests rely on: {"clientCode":"C1"}
// decodes, {"cash":1} does not.
struct Info {
  std::string clientCode;
  std::optional<double> cash;
};
BOOST_DESCRIBE_STRUCT(Info, (), (clientCode, cash))

namespace {

constexpr auto SERVICE = ApiService::AccountDetailV2;

Result<Info, ApiError> send_info(ApiRequest request) {
  return run(send_api_request<Info>(std::move(request)));
}

TEST_F(ApiTest, HeadersGoOutInWireOrderWithTitleCase) {
  gateway.on("GET", route(SERVICE, "info"), FakeResponse::json(200, R"({"clientCode":"C1","cash":1.5})"));
  auto r = send_info(get("info"));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->clientCode, "C1");
  auto seen = gateway.requests().at(0);
  // The whole list is compared, so an added, missing or moved header fails the test. Title case
  // starts a new word after "-" but not after "_", hence Device_id.
  EXPECT_EQ(header_names(seen),
            (std::vector<std::string>{"Host", "Device-Series", "Device_id", "Device-Type", "App-Version", "Source",
                                      "User-Agent", "Accept", "Authorization", "Accesstoken", "Public-Key-Pins",
                                      "Content-Length"}));
  EXPECT_EQ(seen.header("device-type"), "DESKTOP");
  EXPECT_EQ(seen.header("source"), "KPLUS");
  EXPECT_EQ(seen.header("app-version"), "1.12.0");
  EXPECT_EQ(seen.header("accept"), "application/json");
  EXPECT_EQ(seen.header("authorization"), "Bearer app-token");
  EXPECT_EQ(seen.header("accesstoken"), "user-token");
  EXPECT_EQ(seen.header("public-key-pins"), "6lX0Twq22QZCmn7AMvQ7M8mIwCQt5Nenis5VQ5Fxlf0=");
  EXPECT_EQ(seen.header("content-length"), "0");
  EXPECT_TRUE(seen.header("user-agent")->starts_with("Kovra Plus Desktop x86_64 windows kovraplus 1.12.0 "));
}

// The gateway's set around a call's own headers, as the direct calls send it: the device headers
// first (the call's own value where it gives one), then its other headers in their order, then the
// deployment's pins.
TEST_F(ApiTest, DeviceHeadersGoFirstAroundTheCallsOwn) {
  const std::string pins = "6lX0Twq22QZCmn7AMvQ7M8mIwCQt5Nenis5VQ5Fxlf0=";
  HeaderMap none;
  HeaderMap own;
  own.insert("Authorization", "Basic abc");
  own.insert("Device-Type", "OTHER");
  own.insert("x-extra", "1");
  HeaderMap built = run(build_request_headers(*app, true));
  // The caller's pins value is replaced by the deployment's, but the header keeps its place in the
  // caller's set. That is why the "built" case expects Public-Key-Pins before X-Extra, while the
  // other two have it last.
  built.insert("public-key-pins", "mine");
  built.insert("x-extra", "2");
  struct Case {
    const char* name;
    HeaderMap own;
    std::vector<std::string> names;
    std::vector<std::pair<std::string, std::string>> values;
  };
  // A set without an accept header gets curl's own after Host.
  auto with = [](std::vector<std::string> first, std::vector<std::string> rest) {
    for (const char* name : {"Device-Series", "Device_id", "Device-Type", "App-Version", "Source", "User-Agent"}) {
      first.emplace_back(name);
    }
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
  };
  const Case cases[] = {
      {"none", none, with({"Host", "Accept"}, {"Public-Key-Pins"}),
       {{"device-type", "DESKTOP"}, {"public-key-pins", pins}}},
      {"own", own, with({"Host", "Accept"}, {"Authorization", "X-Extra", "Public-Key-Pins"}),
       {{"device-type", "OTHER"}, {"authorization", "Basic abc"}, {"x-extra", "1"}}},
      {"built", built, with({"Host"}, {"Accept", "Authorization", "Accesstoken", "Public-Key-Pins", "X-Extra"}),
       {{"source", "KPLUS"}, {"app-version", "1.12.0"}, {"accesstoken", "user-token"}, {"public-key-pins", pins}}},
  };
  gateway.on("GET", "/direct", FakeResponse::json(200, "{}"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GatewayPeer peer{*app};
    DirectRequest request{.url = gateway.base() + "/direct", .headers = c.own, .timeout = std::chrono::seconds(10)};
    auto answer = run(send_direct(std::move(peer), std::move(request)));
    ASSERT_TRUE(answer) << answer.error().transport.text;
    const auto seen = gateway.requests().back();
    EXPECT_EQ(header_names(seen), c.names);
    for (const auto& [name, value] : c.values) EXPECT_EQ(seen.header(name), value) << name;
    EXPECT_TRUE(seen.header("user-agent")->starts_with("Kovra Plus Desktop x86_64 windows kovraplus 1.12.0 "));
  }
}

TEST_F(ApiTest, WithoutUserTokenNoAccessTokenAndBeforeSignIn) {
  gateway.on("GET", route(SERVICE, "info"), FakeResponse::json(200, R"({"clientCode":"C1"})"));
  ApiRequest request = get("info");
  // Leaves the header out altogether, which differs from the second half of the test, where a
  // token is wanted but none is held.
  request.user_token = false;
  ASSERT_TRUE(send_info(std::move(request)));
  EXPECT_FALSE(gateway.requests().at(0).header("accesstoken"));

  run([](framework::App a) -> asio::awaitable<void> {
    co_await a.state<store::SessionCache>().update([](store::Session& s) {
      s.user_access_token.clear();
      s.apim_token.clear();
    });
  }(*app));
  ASSERT_TRUE(send_info(get("info")));
  auto seen = gateway.requests().at(1);
  EXPECT_EQ(seen.header("authorization"), "Bearer");  // "Bearer " with its blank trimmed on the wire
  // A missing user token does not stop the call: the text saying so travels as the header's value.
  EXPECT_EQ(seen.header("accesstoken"), "Cannot access access token: `user_access_token` not found in session.");
}

TEST_F(ApiTest, BodyAndQueryAndPathSegments) {
  gateway.on("POST", route(SERVICE, "list"), FakeResponse::json(200, R"({"clientCode":"C1"})"));
  ApiRequest request = get("list");
  request.method = http::Method::post;
  request.body = json_body(ListRequest{.allData = true, .list = {"BBCA"}});
  // stock is given twice and the later value wins, so the target ends in ?ops=0&stock=TLKM with no
  // trace of BBCA.
  request.query = QueryPairs{{"stock", std::string("BBCA")}, {"ops", std::int64_t{0}}, {"stock", std::string("TLKM")}};
  ASSERT_TRUE(send_info(std::move(request)));
  auto seen = gateway.requests().at(0);
  EXPECT_EQ(seen.body, R"({"allData":true,"list":["BBCA"]})");
  EXPECT_EQ(seen.header("content-type"), "application/json");
  EXPECT_EQ(seen.header("content-length"), std::to_string(seen.body.size()));
  EXPECT_EQ(seen.target, route(SERVICE, "list") + "?ops=0&stock=TLKM");

  // A client code holding "/", "?", "#" and ".." stays one segment of the path.
  std::string code = "../a/b?c#d";
  // Encoding gives ..%2Fa%2Fb%3Fc%23d. The dots stay as they are; with the slash after them
  // encoded they no longer form a segment of their own that could climb out of info/.
  std::string path = "info/" + encode_path_segment(code);
  gateway.on("DELETE", route(SERVICE, path), FakeResponse::json(200, R"({"clientCode":"C1"})"));
  ApiRequest del = get(path);
  del.method = http::Method::del;
  ASSERT_TRUE(send_info(std::move(del)));
  EXPECT_EQ(gateway.requests().at(1).target, route(SERVICE, "info/..%2Fa%2Fb%3Fc%23d"));
  EXPECT_EQ(gateway.requests().at(1).header("content-length"), "0");
}

TEST_F(ApiTest, StatusHandling) {
  struct Case {
    FakeResponse answer;
    ApiError expected;
  };
  // Only 200 can succeed here: 201 with a body that would decode is still an error. A 200 that
  // does not decode gives status 0, not 200, with a fixed text in place of the body. In the last
  // case the byte e9 is read as ISO-8859-1 and comes back as UTF-8, c3 a9.
  const Case cases[] = {
      {FakeResponse::json(200, R"({"cash":1})"),
       {"Struct Deserialization error", 0, "error decoding response body"}},
      {FakeResponse::json(200, "not json"), {"Struct Deserialization error", 0, "error decoding response body"}},
      {FakeResponse::json(201, R"({"clientCode":"C1"})"),
       {"Something went wrong handling this request", 201, R"({"clientCode":"C1"})"}},
      {FakeResponse::text(204, ""), {"Something went wrong handling this request", 204, ""}},
      {FakeResponse::json(400, R"({"message":"bad"})"), {"There was a problem with your request", 400, R"({"message":"bad"})"}},
      {FakeResponse::text(404, "none"), {"Not found", 404, "none"}},
      {FakeResponse::html(500, "<h1>down</h1>"), {"Internal server error", 500, "<h1>down</h1>"}},
      {FakeResponse::text(502, "caf\xe9", "text/plain; charset=iso-8859-1"),
       {"Something went wrong handling this request", 502, "caf\xc3\xa9"}},
  };
  for (const auto& c : cases) {
    gateway.on("GET", route(SERVICE, "status"), c.answer);
    auto r = send_info(get("status"));
    ASSERT_FALSE(r) << c.answer.status;
    EXPECT_EQ(r.error().message, c.expected.message) << c.answer.status;
    EXPECT_EQ(r.error().status, c.expected.status) << c.answer.status;
    if (c.expected.data) {
      EXPECT_EQ(r.error().data, c.expected.data) << c.answer.status;
    } else {
      EXPECT_TRUE(r.error().data) << c.answer.status;
    }
  }
  EXPECT_TRUE(heard().empty());
  // For the page, status becomes a string of at least three digits, 7 giving "007", and 0 means
  // there is no HTTP status to show, so the key is left out. data goes under the key body and is
  // left out when unset.
  EXPECT_EQ(page_json(ApiError{"Not found", 404, "none"}), R"({"body":"none","message":"Not found","status":"404"})");
  EXPECT_EQ(page_json(ApiError{"Struct Deserialization error", 0, "x"}),
            R"({"body":"x","message":"Struct Deserialization error"})");
  EXPECT_EQ(page_json(ApiError{"Bad gateway", 7, std::nullopt}), R"({"message":"Bad gateway","status":"007"})");
  EXPECT_EQ(page_json(ApiError{"Authentication failed after retry", 0, std::nullopt}),
            R"({"message":"Authentication failed after retry"})");
}

TEST_F(ApiTest, AnyJsonAnswerComesBackAsItIs) {
  gateway.on("GET", route(SERVICE, "any"), FakeResponse::json(200, R"([1,{"b":2,"a":[true,null]}])"));
  // boost::json::value takes any shape, an array here, and keeps "b" before "a", so encoding gives
  // the same text back.
  auto r = run(send_api_request<boost::json::value>(get("any")));
  ASSERT_TRUE(r);
  EXPECT_EQ(json::encode(*r), R"([1,{"b":2,"a":[true,null]}])");
}

TEST_F(ApiTest, ForbiddenAsksForThePinExceptOnPinCalls) {
  // Both calls get a 403 with the same message; the difference is the event. The PIN call's own
  // 403 raises none, the other raises one that asks the page for the PIN form.
  gateway.on("GET", route(ApiService::AccountAuthV4A, "auth/pin/validate"), FakeResponse::json(403, "{}"));
  gateway.on("GET", route(SERVICE, "info"), FakeResponse::json(403, R"({"e":1})"));
  auto pin = send_info(get("auth/pin/validate", ApiService::AccountAuthV4A));
  EXPECT_EQ(pin.error().message, "This endpoint requires a token");
  EXPECT_TRUE(heard().empty());
  auto other = send_info(get("info"));
  EXPECT_EQ(other.error(), (ApiError{"This endpoint requires a token", 403, R"({"e":1})"}));
  EXPECT_EQ(heard(), std::vector<std::string>{"show_pin_form_immediately"});
}

// Renewal that swaps the user token, counting its runs.
SessionHooks renewing_hooks(std::atomic<int>& renewals, std::atomic<int>& cleanups, bool succeed) {
  // Both counters are held by reference and must outlive the sends that use the hooks. They are
  // atomic because the hooks run in coroutines on the runtime, which may use another thread than
  // the test that reads them.
  SessionHooks hooks;
  hooks.revalidate_session = [&renewals, succeed](framework::App app) -> asio::awaitable<Result<>> {
    ++renewals;
    if (!succeed) co_return fail("refresh refused");
    // The resend takes its token from the session cache, so writing it here is what makes
    // "renewed" appear on the wire. The failing variant returns before this and leaves the old
    // token.
    co_await app.state<store::SessionCache>().update([](store::Session& s) { s.user_access_token = "renewed"; });
    co_return Result<>{};
  };
  hooks.clean_session = [&cleanups](framework::App) -> asio::awaitable<Result<>> {
    ++cleanups;
    co_return Result<>{};
  };
  return hooks;
}

TEST_F(ApiTest, UnauthorizedRenewsOnceAndResendsWithTheNewToken) {
  std::atomic<int> renewals = 0, cleanups = 0;
  install_session_hooks(*app, renewing_hooks(renewals, cleanups, true));
  gateway.on_sequence("GET", route(SERVICE, "info"),
                      {FakeResponse::json(401, "expired"), FakeResponse::json(200, R"({"clientCode":"C1"})")});
  auto r = send_info(get("info"));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(renewals, 1);
  ASSERT_EQ(gateway.requests().size(), 2u);
  EXPECT_EQ(gateway.requests()[0].header("accesstoken"), "user-token");
  EXPECT_EQ(gateway.requests()[1].header("accesstoken"), "renewed");

  // Within 30 s of that renewal a 401 resends without renewing; a second 401 ends the call.
  gateway.on("GET", route(SERVICE, "info"), FakeResponse::json(401, "expired"));
  // This end differs from a refused renewal: the error has status 0 and no data, nothing is
  // cleaned up and the page hears nothing.
  auto again = send_info(get("info"));
  EXPECT_EQ(again.error(), (ApiError{"Authentication failed after retry", 0, std::nullopt}));
  EXPECT_EQ(renewals, 1);
  EXPECT_EQ(cleanups, 0);
  EXPECT_TRUE(heard().empty());
}

// The resend after a 401 is the first try again but for the token (renewed by the first case, and
// current for the later ones, which come within the renewal's quiet time): same method, target,
// body, header names in the same order and case, every other value unchanged.
TEST_F(ApiTest, TheResendRepeatsTheFirstTryButForTheToken) {
  std::atomic<int> renewals = 0, cleanups = 0;
  install_session_hooks(*app, renewing_hooks(renewals, cleanups, true));
  struct Case {
    http::Method method;
    const char* wire_method;
    std::optional<std::string> body;
    std::optional<QueryPairs> query;
  };
  const Case cases[] = {
      {http::Method::get, "GET", std::nullopt, std::nullopt},
      {http::Method::post, "POST", json_body(ListRequest{.allData = false, .list = {"BBCA", "TLKM"}}),
       QueryPairs{{"page", std::int64_t{2}}, {"stock", std::string("BB CA")}}},
      {http::Method::put, "PUT", std::string(R"({"a":1})"), std::nullopt},
      {http::Method::del, "DELETE", std::nullopt, QueryPairs{{"id", std::string("7")}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wire_method);
    // Requests pile up over the cases, so each case looks only at the two logged after this point.
    const std::size_t before = gateway.requests().size();
    gateway.on_sequence(c.wire_method, route(SERVICE, "info"),
                        {FakeResponse::json(401, "expired"), FakeResponse::json(200, R"({"clientCode":"C1"})")});
    ApiRequest request = get("info");
    // One header that the gateway's set does not have and one that it does, so that both an added
    // and an overridden header are checked on the resend.
    request.own_headers.insert("X-Channel", "desk");
    request.own_headers.insert("Accept", "text/plain");  // the call's own value of a gateway header
    request.method = c.method;
    request.body = c.body;
    request.query = c.query;
    auto r = send_info(std::move(request));
    ASSERT_TRUE(r) << r.error().message;
    auto all = gateway.requests();
    ASSERT_EQ(all.size(), before + 2);
    const std::vector<RecordedRequest> seen(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    EXPECT_EQ(seen[0].method, c.wire_method);
    EXPECT_EQ(seen[1].method, seen[0].method);
    EXPECT_EQ(seen[1].target, seen[0].target);
    EXPECT_EQ(seen[1].body, seen[0].body);
    EXPECT_EQ(seen[0].body, c.body.value_or(""));
    EXPECT_EQ(header_names(seen[1]), header_names(seen[0]));
    // The bound on both sides is needed because a mismatch of the names above does not stop the
    // test.
    for (std::size_t i = 0; i < seen[0].headers.size() && i < seen[1].headers.size(); ++i) {
      const auto& [name, value] = seen[0].headers[i];
      // In the first case the first try carried "user-token"; in the later ones it already carried
      // "renewed" and got its 401 from the script. The resend has to carry "renewed" in all four.
      if (name == "Accesstoken") {
        EXPECT_EQ(seen[1].headers[i].second, "renewed");
      } else {
        EXPECT_EQ(seen[1].headers[i].second, value) << name;
      }
    }
  }
}

TEST_F(ApiTest, FailedRenewalSignsOutThenTellsThePage) {
  std::atomic<int> renewals = 0, cleanups = 0;
  install_session_hooks(*app, renewing_hooks(renewals, cleanups, false));
  gateway.on("GET", route(SERVICE, "info"), FakeResponse::json(401, "gone"));
  auto r = send_info(get("info"));
  // The error keeps the status and body of the 401 that started the renewal, not the text of the
  // failed renewal.
  EXPECT_EQ(r.error(), (ApiError{"Request unauthorized or token no longer valid", 401, "gone"}));
  EXPECT_EQ(renewals, 1);
  EXPECT_EQ(cleanups, 1);
  EXPECT_EQ(heard(), std::vector<std::string>{"ExpiredLogout"});
  EXPECT_EQ(gateway.requests().size(), 1u);
  // A failed renewal leaves the instant as it was: the next 401 renews again.
  (void)send_info(get("info"));
  EXPECT_EQ(renewals, 2);
}

TEST_F(ApiTest, ConcurrentUnauthorizedCallsRenewOnce) {
  std::atomic<int> renewals = 0, cleanups = 0;
  install_session_hooks(*app, renewing_hooks(renewals, cleanups, true));
  // The answer depends on the token rather than on a sequence, because the order in which three
  // first tries and three resends arrive is not fixed.
  gateway.on_handler("GET", route(SERVICE, "info"), [](const RecordedRequest& r) {
    return r.header("accesstoken") == "renewed" ? FakeResponse::json(200, R"({"clientCode":"C1"})")
                                                : FakeResponse::json(401, "expired");
  });
  constexpr int N = 3;
  // Holds the answers until all three calls have arrived with the old token. Otherwise a slow one
  // could go out after the renewal, carry "renewed" at once and never get a 401, and the count
  // would prove nothing.
  gateway.hold("GET", route(SERVICE, "info"), N);
  std::vector<runtime::JoinHandle<Result<Info, ApiError>>> calls;
  for (int i = 0; i < N; ++i) calls.push_back(runtime::spawn_with_handle(send_api_request<Info>(get("info"))));
  ASSERT_TRUE(gateway.wait_held(N, std::chrono::seconds(10)));
  for (auto& c : calls) {
    auto r = c.get();
    EXPECT_TRUE(r) << r.error().message;
  }
  EXPECT_EQ(renewals, 1);
  // Three first tries and three resends make 6: every call resends, whether it ran the renewal or
  // found it done.
  EXPECT_EQ(gateway.requests().size(), 2u * N);
}

TEST_F(ApiTest, StallGateHoldsRequestsUntilRenewalEnds) {
  gateway.on("GET", route(SERVICE, "info"), FakeResponse::json(200, R"({"clientCode":"C1"})"));
  // The gate stays closed as long as the StallGateClosed object lives. Keeping it in an optional
  // behind a shared pointer lets the coroutine create it and the test destroy it later, at
  // reset().
  auto closed = std::make_shared<std::optional<StallGateClosed>>();
  run([](framework::App a, std::shared_ptr<std::optional<StallGateClosed>> slot) -> asio::awaitable<void> {
    slot->emplace(co_await close_stall_gate(a));
  }(*app, closed));
  EXPECT_TRUE(stall_gate_raised(*app));
  auto first = runtime::spawn_with_handle(send_api_request<Info>(get("info")));
  auto second = runtime::spawn_with_handle(send_api_request<Info>(get("info")));
  // Both calls are already started, so 300 ms without a request shows that they wait at the gate.
  // An absence can only be watched for some time, hence the short limit.
  EXPECT_FALSE(gateway.wait_for_requests(1, std::chrono::milliseconds(300)));
  closed->reset();
  EXPECT_FALSE(stall_gate_raised(*app));
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get());
  EXPECT_EQ(gateway.requests().size(), 2u);
}

TEST_F(ApiTest, TimeOutsAndTransportFailures) {
  // Calls below without a time-out of their own get these 400 ms: the answer delayed by 5 s fails,
  // and so would the one delayed by 800 ms if its request did not allow 5 s itself.
  set_default_request_timeout(*app, std::chrono::milliseconds(400));
  FakeResponse slow = FakeResponse::json(200, R"({"clientCode":"C1"})");
  slow.delay_before_head = std::chrono::seconds(5);
  gateway.on("GET", route(SERVICE, "slow"), slow);
  EXPECT_EQ(send_info(get("slow")).error(), (ApiError{TIMED_OUT_TEXT, 0, std::nullopt}));

  // A request's own time-out wins over the default.
  FakeResponse late = FakeResponse::json(200, R"({"clientCode":"C1"})");
  late.delay_before_head = std::chrono::milliseconds(800);
  gateway.on("GET", route(SERVICE, "late"), late);
  ApiRequest patient = get("late");
  patient.timeout = std::chrono::seconds(5);
  EXPECT_TRUE(send_info(std::move(patient)));

  // A 200 whose body stops after 5 bytes is reported as a decoding error, while a stall in the
  // body of the 500 below is reported as a time-out. The status decides which text the caller
  // sees.
  FakeResponse stalled_ok = FakeResponse::json(200, R"({"clientCode":"C1","cash":12345})");
  stalled_ok.stall_after = 5;
  gateway.on("GET", route(SERVICE, "stalled-ok"), stalled_ok);
  auto r = send_info(get("stalled-ok"));
  EXPECT_EQ(r.error().message, "Struct Deserialization error");
  EXPECT_EQ(r.error().status, 0);

  FakeResponse stalled_error = FakeResponse::json(500, R"({"message":"long"})");
  stalled_error.stall_after = 3;
  gateway.on("GET", route(SERVICE, "stalled-error"), stalled_error);
  EXPECT_EQ(send_info(get("stalled-error")).error(), (ApiError{TIMED_OUT_TEXT, 0, std::nullopt}));

  // A connection reset in the middle of an error body is neither of these: it gives the general
  // failure message.
  FakeResponse reset = FakeResponse::json(500, R"({"message":"long"})");
  reset.reset_after = 2;
  gateway.on("GET", route(SERVICE, "reset"), reset);
  EXPECT_EQ(send_info(get("reset")).error().message, "Something went wrong handling this request");
}

// kept lies in the coroutine's frame until the task ends or is destroyed, so whether it still has
// an owner tells the test whether the frame still exists.
asio::awaitable<void> send_and_keep(ApiRequest request, std::shared_ptr<int> kept) {
  auto answer = co_await send_api_request<Info>(std::move(request));
  *kept += answer ? 1 : 2;
}

// A transfer still waiting for its answer when the runtime shuts down: the task waiting on it is
// destroyed by the shutdown, and the answer that comes afterwards reaches no destroyed runtime;
// the next request goes out on a fresh one.
TEST_F(ApiTest, ShutdownEndsTheTransfersStillWaitingAndTheNextRequestGoesOut) {
  gateway.on("GET", route(SERVICE, "info"), FakeResponse::json(200, R"({"clientCode":"C1"})"));
  // Held for two requests while just one is sent, so the answer stays back until release().
  gateway.hold("GET", route(SERVICE, "info"), 2);
  auto kept = std::make_shared<int>(0);
  std::weak_ptr<int> watch = kept;
  // Moved, not copied: the task must be the sole owner, or watch would not expire when the
  // shutdown destroys it.
  runtime::spawn(send_and_keep(get("info"), std::move(kept)));
  ASSERT_TRUE(gateway.wait_held(1, std::chrono::seconds(10)));
  // The order matters: the request is known to be in flight before the shutdown, and release()
  // comes after it, so the answer arrives when the waiting task is gone.
  runtime::shutdown();
  EXPECT_TRUE(watch.expired());
  gateway.release();
  auto again = send_info(get("info"));
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(again->clientCode, "C1");
}

TEST_F(ApiTest, RefusedConnectionHasNoStatus) {
  std::string base;
  {
    FakeGateway gone;
    base = gone.base();
  }
  auto d = deployment_for_gateway(base, dir.path());
  context::install_deployment(*app, d);
  // The message is the one an unexpected status such as 201 gets; status 0 and the missing data
  // show that no answer came.
  EXPECT_EQ(send_info(get("info")).error(), (ApiError{"Something went wrong handling this request", 0, std::nullopt}));
}

TEST_F(ApiTest, RestTrustsOnlyTheBuiltInChain) {
  FakeGateway other(GatewayTrust::PublicOnly);
  other.on("GET", route(SERVICE, "info"), FakeResponse::json(200, R"({"clientCode":"C1"})"));
  context::install_deployment(*app, deployment_for_gateway(other.base(), dir.path()));
  // Trusted by the system's roots and the public roots, but not through the built-in chain.
  auto r = send_info(get("info"));
  EXPECT_EQ(r.error().message, "Something went wrong handling this request");
  EXPECT_EQ(other.requests().size(), 0u);
  // A connection without a request places the failure in the TLS handshake: the client reached the
  // gateway, refused its certificate and sent nothing.
  EXPECT_GE(other.connections_accepted(), 1u);

  // The authentication client takes the public roots as well.
  auto client = build_pinned_http_client(*context::deployment(*app));
  ASSERT_TRUE(client) << client.error().text;
  auto answer = run(http::send(*client, http::Request{.url = other.base() + route(SERVICE, "info")}));
  ASSERT_TRUE(answer) << answer.error().text;
  EXPECT_EQ(answer->status, 200);
  // And it still takes the built-in chain.
  gateway.on("GET", "/token", FakeResponse::json(200, "{}"));
  auto pinned = run(http::send(*client, http::Request{.url = gateway.base() + "/token"}));
  ASSERT_TRUE(pinned) << pinned.error().text;
}

// The authentication client adds the built-in chain to its public roots; when the deployment names
// one file for those and for the system's roots, nothing of that may reach the system's clients,
// whichever client reads the file first.
TEST_F(ApiTest, EachClientsTrustStandsAloneWhenTwoNameTheSameFile) {
  gateway.on("GET", "/token", FakeResponse::json(200, "{}"));
  for (bool authentication_first : {true, false}) {
    SCOPED_TRACE(authentication_first ? "the authentication client first" : "a system client first");
    // A file of its own per order: a library cache of the first would be keyed by its name.
    auto roots = FakeGateway::write_pem_file(dir.path().string(), authentication_first ? "roots-a.pem" : "roots-b.pem",
                                             FakeGateway::public_chain().old_root_pem);
    auto d = deployment_for_gateway(gateway.base(), dir.path());
    // The file holds the public chain's old root, which does not vouch for the fixture's gateway.
    // A client that accepts the gateway must therefore have the built-in chain as well.
    d.public_roots_file = roots;
    d.system_roots_file = roots;
    context::install_deployment(*app, d);
    auto system_send = [&] {
      return run(http::send(default_http_client(*context::deployment(*app)), http::Request{.url = gateway.base() + "/token"}));
    };
    auto authentication_send = [&] {
      auto client = build_pinned_http_client(*context::deployment(*app));
      EXPECT_TRUE(client) << client.error().text;
      return run(http::send(*client, http::Request{.url = gateway.base() + "/token"}));
    };
    if (!authentication_first) {
      auto refused = system_send();
      EXPECT_FALSE(refused) << "the built-in chain is not among the system's roots";
    }
    auto accepted = authentication_send();
    EXPECT_TRUE(accepted) << accepted.error().text;
    auto refused = system_send();
    ASSERT_FALSE(refused) << "the authentication client's trust reached a system client";
    // The kind tells a refused certificate from a gateway that could not be reached.
    EXPECT_EQ(refused.error().kind, http::FailureKind::tls);
    // The other direction: a system client used in between takes nothing away from the
    // authentication client's trust.
    auto again = authentication_send();
    EXPECT_TRUE(again) << again.error().text;
  }
}

// The web view's helpers and the programs the page starts must not inherit the client's sockets.
TEST_F(ApiTest, ClientSocketsAreNotInheritedByStartedPrograms) {
  gateway.on("GET", "/held", FakeResponse::json(200, "{}"));
  gateway.hold("GET", "/held", 2);
  // run blocks until the answer comes, and that is held back, so the send needs a thread of its
  // own.
  std::thread sender([&] {
    (void)run(http::send(default_http_client(*context::deployment(*app)), http::Request{.url = gateway.base() + "/held"}));
  });
  ASSERT_TRUE(gateway.wait_held(1, std::chrono::seconds(10)));
  auto sockets = test::sockets_on(gateway.port(), false);
  gateway.release();
  sender.join();
  // Finding exactly one open socket shows that the search works; without it, zero inheritable ones
  // would also fit a search that found nothing.
  EXPECT_EQ(sockets.open, 1u);
  EXPECT_EQ(sockets.inheritable, 0u);
  // Nor the HTTP thread's own: its wake-up pair.
  for (int fd : test::open_descriptors(true)) EXPECT_NE(test::socket_family(fd), AF_UNIX) << fd;
}

// The public roots are the distribution's copy of the web's root store, built in: the machine's own
// store (where anyone with root can add an authority) is not read.
TEST(PublicRoots, AreTheBuiltInCopyOfTheDistributionsList) {
  auto built_in = load_pinned_certificates(public_root_certificates());
  ASSERT_TRUE(built_in) << built_in.error().message;
  // Certificates are compared by their DER bytes, so comments and line breaks in the PEM text play
  // no part, and neither does the order.
  std::set<std::string> built_in_der;
  for (const auto& c : *built_in) built_in_der.insert(c.der);
  std::set<std::string> distributed;
  // The directory belongs to the ca-certificates package; where it is missing, the iterator throws
  // and the test fails.
  for (const auto& entry : std::filesystem::directory_iterator("/usr/share/ca-certificates/mozilla")) {
    if (entry.path().extension() != ".crt") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto certs = load_pinned_certificates(pem);
    ASSERT_TRUE(certs && certs->size() == 1) << entry.path();
    distributed.insert(certs->front().der);
  }
  EXPECT_FALSE(distributed.empty());
  EXPECT_EQ(built_in_der, distributed);
  // A set hides repeats, so the equal sets above would not notice a root built in twice.
  EXPECT_EQ(built_in->size(), built_in_der.size()) << "each root once";
}

TEST_F(ApiTest, PlainHttpFailsBeforeAnyConnection) {
  // The port is the gateway's real one, so a client that did try to connect would be counted
  // below. Zero connections then means the scheme itself was refused.
  std::string plain = "http://127.0.0.1:" + std::to_string(gateway.port());
  context::install_deployment(*app, deployment_for_gateway(plain, dir.path()));
  EXPECT_EQ(send_info(get("info")).error().message, "Something went wrong handling this request");
  auto client = build_pinned_http_client(*context::deployment(*app));
  ASSERT_TRUE(client);
  auto answer = run(http::send(*client, http::Request{.url = plain + "/token"}));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, http::FailureKind::invalid_url);
  EXPECT_EQ(gateway.connections_accepted(), 0u);
}

TEST_F(ApiTest, PlainPathReturnsEveryBodyAsText) {
  std::atomic<int> renewals = 0, cleanups = 0;
  // Installed to show that they are not used: a 401 on this path comes back as a successful result
  // holding the body, with no renewal and no resend.
  install_session_hooks(*app, renewing_hooks(renewals, cleanups, true));
  gateway.on("GET", "/kp-mi-util/v1/kovrami", FakeResponse::json(401, "unauthorised text"));
  gateway.on("GET", "/kp-stock-util/v1/stockinit", FakeResponse::html(500, "<html>oops</html>"));
  auto unauthorised = run(send_plain_request(get("", ApiService::MiUtilKovrami)));
  EXPECT_EQ(*unauthorised, "unauthorised text");
  ApiRequest init = get("stockinit", ApiService::StockUtilV1);
  init.query = QueryPairs{{"seq", std::int64_t{1}}};
  EXPECT_EQ(*run(send_plain_request(std::move(init))), "<html>oops</html>");
  EXPECT_EQ(renewals, 0);
  EXPECT_TRUE(heard().empty());
  ASSERT_EQ(gateway.requests().size(), 2u);
  // No content-length for a GET here, where the typed path sends 0.
  EXPECT_FALSE(gateway.requests()[0].header("content-length"));
  EXPECT_EQ(gateway.requests()[1].target, "/kp-stock-util/v1/stockinit?seq=1");

  set_default_request_timeout(*app, std::chrono::milliseconds(300));
  FakeResponse slow = FakeResponse::text(200, "late");
  slow.delay_before_head = std::chrono::seconds(5);
  gateway.on("GET", "/kp-mi-util/v1/kovrami", slow);
  // Whatever the gateway answers counts as a result, but an answer that does not come is still an
  // error, here after 300 ms.
  EXPECT_EQ(run(send_plain_request(get("", ApiService::MiUtilKovrami))).error(),
            (ApiError{TIMED_OUT_TEXT, 0, std::nullopt}));
}

}  // namespace
}  // namespace kovraplus::api::testing
