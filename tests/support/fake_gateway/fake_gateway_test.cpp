// The fake gateway against a real HTTPS client (libcurl): which roots make its chains verify, what
// it records, how it answers, and that its faults and barriers behave and never outlive stop().
#include "support/fake_gateway/fake_gateway.h"

#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "support/timing.h"

namespace {

using kovraplus::test::FakeGateway;
using kovraplus::test::FakeResponse;
using kovraplus::test::GatewayTrust;
using kovraplus::test::RecordedRequest;
using ::testing::ElementsAre;
using ::testing::Pair;
using namespace std::chrono_literals;

const bool CURL_READY = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;

struct Request {
  std::string url;
  std::string method = "GET";
  std::optional<std::string> ca;       // PEM roots; absent: the system's
  std::optional<std::string> ca_file;  // or a file of them
  std::vector<std::string> headers;
  std::optional<std::string> body;
  long timeout_ms = 10000;
  long expect_100_timeout_ms = 0;  // 0: curl's default
};

struct Reply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
  std::vector<std::string> header_lines;  // raw, without line ends
};

// One easy handle; successive perform() calls may reuse its connection.
class Client {
 public:
  Client() : curl_(curl_easy_init()) {}
  ~Client() { curl_easy_cleanup(curl_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  Reply perform(const Request& request) {
    Reply reply;
    curl_easy_reset(curl_);
    curl_easy_setopt(curl_, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, request.timeout_ms);
    curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    curl_easy_setopt(curl_, CURLOPT_PROXY, "");
    if (request.ca) {
      curl_blob blob{const_cast<char*>(request.ca->data()), request.ca->size(), CURL_BLOB_COPY};
      curl_easy_setopt(curl_, CURLOPT_CAINFO_BLOB, &blob);
    }
    if (request.ca_file) curl_easy_setopt(curl_, CURLOPT_CAINFO, request.ca_file->c_str());
    if (request.expect_100_timeout_ms > 0) {
      curl_easy_setopt(curl_, CURLOPT_EXPECT_100_TIMEOUT_MS, request.expect_100_timeout_ms);
    }
    curl_slist* headers = nullptr;
    for (const auto& h : request.headers) headers = curl_slist_append(headers, h.c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
    if (request.body) {
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, request.body->data());
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    }
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &Client::on_body);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &Client::on_header);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &reply);
    reply.code = curl_easy_perform(curl_);
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_slist_free_all(headers);
    return reply;
  }

 private:
  static size_t on_body(char* data, size_t size, size_t n, void* user) {
    static_cast<Reply*>(user)->body.append(data, size * n);
    return size * n;
  }
  static size_t on_header(char* data, size_t size, size_t n, void* user) {
    std::string line(data, size * n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    static_cast<Reply*>(user)->header_lines.push_back(line);
    return size * n;
  }
  CURL* curl_;
};

Reply fetch(const Request& request) {
  Client client;
  return client.perform(request);
}

std::string pinned_bundle() {
  return FakeGateway::pinned_chain().bundle_pem();
}

Request get(const FakeGateway& gateway, const std::string& target) {
  return Request{.url = gateway.base() + target, .ca = pinned_bundle()};
}

TEST(FakeGatewayTrust, ChainsVerifyOnlyWithTheirOwnRoots) {
  ASSERT_TRUE(CURL_READY);
  FakeGateway pinned;
  pinned.on("GET", "/ping", FakeResponse::text(200, "pong"));
  FakeGateway public_only(GatewayTrust::PublicOnly);
  public_only.on("GET", "/ping", FakeResponse::text(200, "pong"));
  const std::string public_root = FakeGateway::public_chain().old_root_pem;

  struct Case {
    const char* name;
    FakeGateway& gateway;
    std::optional<std::string> ca;
    CURLcode expected;
  } cases[] = {
      {"pinned with the bundle", pinned, pinned_bundle(), CURLE_OK},
      {"pinned with the old root alone", pinned, FakeGateway::pinned_chain().old_root_pem, CURLE_OK},
      {"pinned with the system roots", pinned, std::nullopt, CURLE_PEER_FAILED_VERIFICATION},
      {"pinned with the public root", pinned, public_root, CURLE_PEER_FAILED_VERIFICATION},
      {"public with the public root", public_only, public_root, CURLE_OK},
      {"public with the pinned bundle", public_only, pinned_bundle(), CURLE_PEER_FAILED_VERIFICATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply reply = fetch(Request{.url = c.gateway.base() + "/ping", .ca = c.ca});
    EXPECT_EQ(reply.code, c.expected) << curl_easy_strerror(reply.code);
    if (c.expected == CURLE_OK) {
      EXPECT_EQ(reply.body, "pong");
    }
  }
  // Failed handshakes count as connections but never reach the recorder.
  EXPECT_EQ(pinned.connections_accepted(), 4u);
  EXPECT_EQ(pinned.requests().size(), 2u);
  EXPECT_EQ(public_only.connections_accepted(), 2u);
  EXPECT_EQ(public_only.requests().size(), 1u);

  // "localhost" is a name of the leaf too.
  const Reply by_name = fetch(
      Request{.url = "https://localhost:" + std::to_string(pinned.port()) + "/ping", .ca = pinned_bundle()});
  EXPECT_EQ(by_name.code, CURLE_OK) << curl_easy_strerror(by_name.code);
}

TEST(FakeGatewayTrust, PemFilesServeAsCaFiles) {
  kovraplus::test::TempDir dir;
  const std::string path = FakeGateway::write_pem_file(dir.path().string(), "bundle.pem", pinned_bundle());
  EXPECT_EQ(path, (dir.path() / "bundle.pem").string());
  FakeGateway gateway;
  const Reply reply = fetch(Request{.url = gateway.base() + "/x", .ca_file = path});
  EXPECT_EQ(reply.code, CURLE_OK) << curl_easy_strerror(reply.code);
  EXPECT_EQ(reply.status, 404);

  EXPECT_THROW(FakeGateway::write_pem_file(dir.path().string(), "../escape.pem", "x"), std::invalid_argument);
}

TEST(FakeGatewayTrust, GivenChainKeyAndPortAreServedAndATakenPortIsRefused) {
  auto chain = kovraplus::pki::make_chain("Given Chain", {"127.0.0.1"});
  ASSERT_TRUE(chain) << chain.error().message;
  kovraplus::test::GatewaySettings settings;
  settings.certificate_chain_pem = chain->server_chain_pem();
  settings.private_key_pem = chain->leaf_key_pem;
  settings.record_requests = false;
  std::uint16_t port = 0;
  {
    // A free port, released for the gateway to take as its fixed one.
    FakeGateway probe;
    port = probe.port();
  }
  settings.port = port;
  FakeGateway gateway(settings);
  EXPECT_EQ(gateway.port(), port);
  gateway.on("GET", "/ping", FakeResponse::text(200, "pong"));

  const Reply trusted = fetch(Request{.url = gateway.base() + "/ping", .ca = chain->bundle_pem()});
  EXPECT_EQ(trusted.code, CURLE_OK) << curl_easy_strerror(trusted.code);
  EXPECT_EQ(trusted.body, "pong");
  const Reply other_roots = fetch(Request{.url = gateway.base() + "/ping", .ca = pinned_bundle()});
  EXPECT_EQ(other_roots.code, CURLE_PEER_FAILED_VERIFICATION);
  // Not recording: a long-running server keeps no history.
  EXPECT_TRUE(gateway.requests().empty());

  EXPECT_ANY_THROW(FakeGateway{settings});
  settings.port = 0;
  settings.private_key_pem = FakeGateway::pinned_chain().leaf_key_pem;  // not the leaf's key
  EXPECT_ANY_THROW(FakeGateway{settings});
}

TEST(FakeGatewayRecording, KeepsWireCaseOrderRepeatsTargetAndBody) {
  FakeGateway gateway;
  gateway.on("POST", "/kp-account/v2/info", FakeResponse::json(200, "{}"));
  Request request = get(gateway, "/kp-account/v2/info?b=2&a=%20x");
  request.method = "POST";
  request.headers = {"device-series: s1", "Device_id: d-7", "accesstoken: tok",
                     "X-Twice: one",      "x-twice: two",   "Content-Type: application/json"};
  request.body = std::string("{\"k\":\"v\"}");
  const Reply reply = fetch(request);
  ASSERT_EQ(reply.code, CURLE_OK) << curl_easy_strerror(reply.code);
  EXPECT_EQ(reply.status, 200);

  const std::vector<RecordedRequest> seen = gateway.requests();
  ASSERT_EQ(seen.size(), 1u);
  const RecordedRequest& r = seen[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/kp-account/v2/info?b=2&a=%20x");
  EXPECT_EQ(r.path(), "/kp-account/v2/info");
  EXPECT_EQ(r.body, "{\"k\":\"v\"}");

  // curl writes Host and Accept itself, then ours in our order, then Content-Length.
  std::vector<std::pair<std::string, std::string>> ours;
  for (const auto& h : r.headers) {
    if (h.first != "Host" && h.first != "Accept") ours.push_back(h);
  }
  EXPECT_THAT(ours, ElementsAre(Pair("device-series", "s1"), Pair("Device_id", "d-7"),
                                Pair("accesstoken", "tok"), Pair("X-Twice", "one"), Pair("x-twice", "two"),
                                Pair("Content-Type", "application/json"), Pair("Content-Length", "9")));
  EXPECT_EQ(r.header("DEVICE_ID"), "d-7");
  EXPECT_EQ(r.header("x-TWICE"), "one");
  EXPECT_EQ(r.header("missing"), std::nullopt);
}

TEST(FakeGatewayRecording, LargeBodyWithExpectContinueIsAnsweredWithoutTheClientWaiting) {
  FakeGateway gateway;
  gateway.on("PUT", "/big", FakeResponse::json(200, "{}"));
  const std::string body(2 * 1024 * 1024 + 17, 'z');
  Request request = get(gateway, "/big");
  request.method = "PUT";
  request.headers = {"Expect: 100-continue"};
  request.body = body;
  // A server that never says 100 Continue leaves curl waiting far past the time-out.
  request.timeout_ms = 5000;
  request.expect_100_timeout_ms = 60000;
  const Reply reply = fetch(request);
  ASSERT_EQ(reply.code, CURLE_OK) << curl_easy_strerror(reply.code);
  EXPECT_EQ(reply.status, 200);
  ASSERT_EQ(gateway.requests().size(), 1u);
  EXPECT_EQ(gateway.requests()[0].body, body);
}

TEST(FakeGatewayAnswers, WritesStatusHeadersAndBodiesAsGiven) {
  FakeGateway gateway;
  FakeResponse created = FakeResponse::json(201, "{\"id\":1}");
  created.headers.emplace_back("x-lower", "a");
  created.headers.emplace_back("X-MiXeD", "b");
  created.headers.emplace_back("x-lower", "c");
  gateway.on("POST", "/created", created);
  const std::string latin1 =
      "caf\xe9 \xa3"
      "5";
  gateway.on("GET", "/latin1", FakeResponse::text(500, latin1, "text/plain; charset=ISO-8859-1"));
  FakeResponse unframed = FakeResponse::text(200, "until the end");
  unframed.content_length = false;
  gateway.on("GET", "/unframed", unframed);
  gateway.on("GET", "/moved", FakeResponse::redirect(302, "/elsewhere?x=1"));
  gateway.on("GET", "/empty", FakeResponse{.status = 204});
  gateway.on("GET", "/odd", FakeResponse::text(599, "odd"));

  struct Case {
    std::string method, target;
    long status;
    std::string body;
    std::vector<std::string> lines;  // header lines that must appear, in this order
  } cases[] = {
      {"POST",
       "/created",
       201,
       "{\"id\":1}",
       {"Content-Type: application/json", "x-lower: a", "X-MiXeD: b", "x-lower: c", "Content-Length: 8"}},
      {"GET", "/latin1", 500, latin1, {"Content-Type: text/plain; charset=ISO-8859-1", "Content-Length: 7"}},
      {"GET", "/unframed", 200, "until the end", {"Content-Type: text/plain; charset=utf-8"}},
      {"GET", "/moved", 302, "", {"Location: /elsewhere?x=1", "Content-Length: 0"}},
      {"GET", "/empty", 204, "", {}},
      {"GET", "/odd", 599, "odd", {}},
      {"GET", "/nowhere", 404, "no route", {"Content-Type: text/plain; charset=utf-8"}},
      {"DELETE", "/created", 404, "no route", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    Request request = get(gateway, c.target);
    request.method = c.method;
    const Reply reply = fetch(request);
    ASSERT_EQ(reply.code, CURLE_OK) << curl_easy_strerror(reply.code);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.body);
    std::vector<std::string> relevant;
    for (const auto& line : reply.header_lines) {
      for (const auto& wanted : c.lines) {
        if (line == wanted) relevant.push_back(line);
      }
    }
    EXPECT_EQ(relevant, c.lines);
    if (c.target == "/unframed" || c.target == "/empty") {
      for (const auto& line : reply.header_lines)
        EXPECT_THAT(line, ::testing::Not(::testing::StartsWith("Content-Length")));
    }
  }
}

TEST(FakeGatewayAnswers, SequenceHandlerAndKeepAlive) {
  FakeGateway gateway;
  gateway.on_sequence("GET", "/session",
                      {FakeResponse::json(401, "{\"error\":\"expired\"}"),
                       FakeResponse::json(200, "{\"n\":1}"), FakeResponse::json(200, "{\"n\":2}")});
  gateway.on_handler("GET", "/echo", [](const RecordedRequest& r) {
    return FakeResponse::text(200, r.header("accesstoken").value_or("none") + " " + r.target);
  });

  // One handle, so curl reuses its connection when the server keeps it.
  Client client;
  std::vector<std::pair<long, std::string>> answers;
  for (int i = 0; i < 4; ++i) {
    const Reply reply = client.perform(get(gateway, "/session?try=" + std::to_string(i)));
    ASSERT_EQ(reply.code, CURLE_OK);
    answers.emplace_back(reply.status, reply.body);
  }
  EXPECT_THAT(answers, ElementsAre(Pair(401, "{\"error\":\"expired\"}"), Pair(200, "{\"n\":1}"),
                                   Pair(200, "{\"n\":2}"), Pair(200, "{\"n\":2}")));
  Request echo = get(gateway, "/echo?q=1");
  echo.headers = {"accessToken: abc"};
  const Reply reply = client.perform(echo);
  EXPECT_EQ(reply.body, "abc /echo?q=1");
  EXPECT_EQ(gateway.connections_accepted(), 1u);
  EXPECT_EQ(gateway.requests().size(), 5u);

  // A route given again replaces the old one.
  gateway.on("GET", "/session", FakeResponse::json(200, "{\"n\":3}"));
  EXPECT_EQ(client.perform(get(gateway, "/session")).body, "{\"n\":3}");
}

TEST(FakeGatewayAnswers, ManyConcurrentConnections) {
  FakeGateway gateway;
  gateway.on("GET", "/q", FakeResponse::json(200, "[]"));
  constexpr int CLIENTS = 24;
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < CLIENTS; ++i) {
    threads.emplace_back([&] {
      const Reply reply = fetch(get(gateway, "/q"));
      if (reply.code == CURLE_OK && reply.status == 200 && reply.body == "[]") ++good;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(good, CLIENTS);
  EXPECT_EQ(gateway.connections_accepted(), static_cast<std::size_t>(CLIENTS));
}

TEST(FakeGatewayHold, BarrierLetsAllGoWhenTheLastArrives) {
  FakeGateway gateway;
  gateway.on("GET", "/renew", FakeResponse::json(401, "{}"));
  gateway.hold("GET", "/renew", 3);
  std::atomic<int> done{0};
  std::vector<long> statuses(3, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] {
      statuses[i] = fetch(get(gateway, "/renew?i=" + std::to_string(i))).status;
      ++done;
    });
  }
  ASSERT_TRUE(gateway.wait_held(2, 10s));
  EXPECT_FALSE(gateway.wait_held(3, 100ms));
  EXPECT_EQ(done, 0) << "held requests were answered early";
  EXPECT_EQ(gateway.requests().size(), 2u) << "held requests are recorded";

  threads.emplace_back([&] {
    statuses[2] = fetch(get(gateway, "/renew?i=2")).status;
    ++done;
  });
  for (auto& t : threads) t.join();
  EXPECT_TRUE(gateway.wait_held(3, 0ms));
  EXPECT_THAT(statuses, ElementsAre(401, 401, 401));

  // The barrier is used up: the next request goes straight through.
  EXPECT_EQ(fetch(get(gateway, "/renew")).status, 401);
}

TEST(FakeGatewayHold, ReleaseEndsTheBarrierEarly) {
  FakeGateway gateway;
  gateway.on("GET", "/h", FakeResponse::text(200, "go"));
  gateway.hold("GET", "/h", 5);
  std::thread first([&] { EXPECT_EQ(fetch(get(gateway, "/h")).body, "go"); });
  ASSERT_TRUE(gateway.wait_held(1, 10s));
  // Other routes are not held.
  EXPECT_EQ(fetch(get(gateway, "/h2")).status, 404);
  gateway.release();
  first.join();
  EXPECT_EQ(fetch(get(gateway, "/h")).body, "go");
  EXPECT_FALSE(gateway.wait_held(2, 0ms));
}

// A held answer: the route has done its work, the peer hears nothing until the server stops.
TEST(FakeGatewayHold, AHeldAnswerIsMadeButNeverSentBeforeStop) {
  FakeGateway gateway;
  std::atomic<int> handled{0};
  std::atomic<int> held{0};
  gateway.on_handler("POST", "/order", [&](const RecordedRequest&) {
    ++handled;
    return FakeResponse::json(200, "{}");
  });
  gateway.hold_answers("POST", "/order", [&] { ++held; });
  Request order = get(gateway, "/order?first");
  order.method = "POST";
  order.body = "{}";
  order.timeout_ms = 500;
  const Reply timed_out = fetch(order);
  EXPECT_EQ(timed_out.code, CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(timed_out.status, 0) << "no head of a held answer";
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(held, 1);
  // Other routes answer meanwhile.
  EXPECT_EQ(fetch(get(gateway, "/elsewhere")).status, 404);

  Reply ended;
  std::thread waiting([&] {
    Request again = order;
    again.timeout_ms = 60000;
    ended = fetch(again);
  });
  for (const auto until = std::chrono::steady_clock::now() + ::kovraplus::test::scaled(10s);
       held < 2 && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(held, 2);
  const auto started = std::chrono::steady_clock::now();
  gateway.stop();
  waiting.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, ::kovraplus::test::scaled(10s));
  EXPECT_NE(ended.code, CURLE_OK);
  EXPECT_NE(ended.code, CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(handled, 2);
}

TEST(FakeGatewayFaults, DelayStallAndResetReachTheClientAsErrors) {
  FakeGateway gateway;
  FakeResponse late = FakeResponse::json(200, "{}");
  late.delay_before_head = 1500ms;
  gateway.on("GET", "/late", late);
  FakeResponse stalled = FakeResponse::text(200, "abcdefgh");
  stalled.stall_after = 3;
  gateway.on("GET", "/stall", stalled);
  FakeResponse reset = FakeResponse::text(200, "abcdefgh");
  reset.reset_after = 2;
  gateway.on("GET", "/reset", reset);

  Request request = get(gateway, "/late");
  request.timeout_ms = 300;
  Reply reply = fetch(request);
  EXPECT_EQ(reply.code, CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(reply.status, 0) << "no head before the delay";
  request.timeout_ms = 10000;
  reply = fetch(request);
  EXPECT_EQ(reply.code, CURLE_OK);
  EXPECT_EQ(reply.status, 200);

  request = get(gateway, "/stall");
  request.timeout_ms = 500;
  reply = fetch(request);
  EXPECT_EQ(reply.code, CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "abc");

  request = get(gateway, "/reset");
  reply = fetch(request);
  EXPECT_THAT(reply.code, ::testing::AnyOf(CURLE_RECV_ERROR, CURLE_PARTIAL_FILE))
      << curl_easy_strerror(reply.code);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "ab");
}

TEST(FakeGatewayStop, EndsHeldStalledAndDelayedRequestsPromptly) {
  FakeGateway gateway;
  gateway.on("GET", "/held", FakeResponse::json(200, "{}"));
  gateway.hold("GET", "/held", 2);
  FakeResponse stalled = FakeResponse::text(200, "abcdef");
  stalled.stall_after = 1;
  gateway.on("GET", "/stall", stalled);
  FakeResponse late = FakeResponse::json(200, "{}");
  late.delay_before_head = 600s;
  gateway.on("GET", "/late", late);

  std::vector<Reply> replies(3);
  std::vector<std::thread> threads;
  const char* targets[] = {"/held", "/stall", "/late"};
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&, i] {
      Request request = get(gateway, targets[i]);
      request.timeout_ms = 60000;
      replies[i] = fetch(request);
    });
  }
  ASSERT_TRUE(gateway.wait_for_requests(3, 10s));
  ASSERT_TRUE(gateway.wait_held(1, 10s));

  const auto started = std::chrono::steady_clock::now();
  gateway.stop();
  for (auto& t : threads) t.join();
  // Far under the clients' own minute: the connections were closed, not timed out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, ::kovraplus::test::scaled(10s));
  for (const Reply& reply : replies) {
    EXPECT_NE(reply.code, CURLE_OK);
    EXPECT_NE(reply.code, CURLE_OPERATION_TIMEDOUT);
  }
  EXPECT_FALSE(gateway.wait_for_requests(4, 10s)) << "waits end with stop";
  gateway.stop();  // again: nothing to do

  // Nothing listens any more.
  Request after = get(gateway, "/held");
  after.timeout_ms = 2000;
  EXPECT_EQ(fetch(after).code, CURLE_COULDNT_CONNECT);
}

}  // namespace
