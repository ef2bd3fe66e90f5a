// The kovraplus_sandbox program as scripts/run starts it: the PKI files of a folder, a port (here
// one it picks itself and names in its ready line), the deployment's client pairs, a ready line, and an orderly end on SIGTERM; refusals for a taken
// port and a missing PKI; with its market, the orders' notices on the account's subjects.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include "api/client.h"
#include "api/http.h"
#include "auth/records.h"
#include "common/base64.h"
#include "context/deployment.h"
#include "https_client.h"
#include "libnats_client/libnats_client.h"
#include "json/json.h"
#include "pki/pki.h"
#include "program.h"
#include "runtime/runtime.h"
#include "support/fake_gateway/fake_gateway.h"
#include "support/nats/nats_server.h"
#include "support/temp_dir.h"
#include "support/timing.h"

namespace {

using namespace std::chrono_literals;
using kovraplus::test::TempDir;

// The sandbox program as a child, started with `args`.
struct Program : kovraplus::test::ChildProgram {
  // The path is a macro fixed when the test is compiled, so each test passes only the arguments it
  // is about.
  explicit Program(const std::vector<std::string>& args) : ChildProgram(SANDBOX_PROGRAM_PATH, args) {}
};

// A fresh certificate chain for one test. The folder gets the server's chain and its key, while
// the roots that clients must trust stay in `chain` and reach them through bundle_pem(). Tests
// declare it before the Program that reads the folder, so the folder is removed only after that
// Program object is destroyed.
struct PkiDir {
  TempDir dir;
  kovraplus::pki::Chain chain;
  PkiDir() {
    auto made = kovraplus::pki::make_chain("Sandbox Program Test", {"localhost", "127.0.0.1"});
    // GoogleTest's ASSERT macros return from the function they stand in and cannot be used in a
    // constructor. A thrown exception does the job instead: GoogleTest catches it and reports the
    // test as failed.
    if (!made) throw std::runtime_error(made.error().message);
    chain = std::move(*made);
    // The program looks for fixed file names in the folder: the refusal test below expects
    // "server_chain.pem" in the message for an empty folder. A name changed here has to change in
    // the program too.
    kovraplus::test::FakeGateway::write_pem_file(dir.path().string(), "server_chain.pem",
                                                 chain.server_chain_pem());
    kovraplus::test::FakeGateway::write_pem_file(dir.path().string(), "leaf.key", chain.leaf_key_pem);
  }
};

TEST(SandboxProgram, ServesTheDeploymentPairsOnItsPortAndEndsOnSigterm) {
  PkiDir pki;
  // Port 0 leaves the choice of a free port to the program, so tests running side by side do not
  // compete for one.
  Program program({"--pki-dir", pki.dir.path().string(), "--port", "0"});
  ASSERT_TRUE(program.started());
  // An empty result means that no ready line came within the limit. The address is dereferenced
  // below, so the test has to stop here in that case, showing what the program printed instead.
  const auto address = program.ready_address(20s);
  ASSERT_TRUE(address) << program.output();
  const std::string base = *address;
  ASSERT_TRUE(base.starts_with("https://127.0.0.1:")) << base;
  ASSERT_NE(base, "https://127.0.0.1:0") << "the ready line names the port it picked";

  // This is a copy, so the pointers taken in the loop stay valid whether the deployment comes back
  // by value or by reference.
  const auto pairs = kovraplus::context::built_in_deployment().app_client_credentials;
  for (const auto* pair : {&pairs.prod, &pairs.dev, &pairs.mock}) {
    // HTTP Basic credentials are the base64 of id, colon and secret: id "a" with secret "b" would
    // be sent as "YTpi", the encoding of "a:b".
    const auto reply = kovraplus::test::https_fetch(
        {.method = "POST",
         .url = base + "/token?grant_type=client_credentials",
         .roots_pem = pki.chain.bundle_pem(),
         .headers = {"authorization: Basic " + kovraplus::base64_encode(pair->id + ":" + pair->secret),
                     "content-type: application/x-www-form-urlencoded"},
         .body = "grant_type=client_credentials"});
    // A failed transfer has no HTTP status worth comparing, so it stops the test with the
    // transport's own error. A wrong status only marks a failure, and the remaining pairs are
    // still tried.
    ASSERT_TRUE(reply.transferred) << reply.error;
    EXPECT_EQ(reply.status, 200) << reply.body;
  }
  // Its log names routes and statuses, never a credential.
  ASSERT_TRUE(program.wait_for_output("POST /token -> 200", 5s)) << program.output();
  // Absence proves something only once the log has arrived. The wait above ends at the first
  // logged token request, which is the prod pair's since the loop starts with it, so the secret
  // searched for is the one that request carried.
  EXPECT_EQ(program.output().find(pairs.prod.secret), std::string::npos);

  program.signal(SIGTERM);
  // Left to its default action, SIGTERM would kill the process without an exit status of its own.
  // A 0 therefore shows that the program caught the signal and returned normally.
  EXPECT_EQ(program.wait_exit(10s), 0);
}

// The option is checked where a client sees it, in the `expires_in` of a login. That takes two
// requests: the client pair is traded for an application token, which then serves as the bearer of
// the login.
TEST(SandboxProgram, TheAccessTokenLifetimeIsSetOnTheCommandLine) {
  PkiDir pki;
  Program program({"--pki-dir", pki.dir.path().string(), "--port", "0", "--access-token-lifetime", "75"});
  const auto address = program.ready_address(20s);
  ASSERT_TRUE(address) << program.output();
  const std::string base = *address;

  // Binding a reference to a member of a returned temporary keeps the whole temporary alive until
  // the end of the scope, so `pair` is valid however the deployment is returned.
  const auto& pair = kovraplus::context::built_in_deployment().app_client_credentials.prod;
  const auto app_token = kovraplus::test::https_fetch(
      {.method = "POST",
       .url = base + "/token?grant_type=client_credentials",
       .roots_pem = pki.chain.bundle_pem(),
       .headers = {"authorization: Basic " + kovraplus::base64_encode(pair.id + ":" + pair.secret),
                   "content-type: application/x-www-form-urlencoded"},
       .body = "grant_type=client_credentials"});
  // The status is asserted before the body is read, because `at` and `as_string` below throw on a
  // refusal's body, and the exception would hide the reason the reply gives.
  ASSERT_EQ(app_token.status, 200) << app_token.body;
  auto token = kovraplus::json::parse(app_token.body);
  ASSERT_TRUE(token && token->is_object());
  const std::string bearer(token->as_object().at("access_token").as_string());
  const auto login = kovraplus::test::https_fetch(
      {.method = "POST",
       .url = base + "/kp-account-auth/v4/auth/login",
       .roots_pem = pki.chain.bundle_pem(),
       .headers = {"authorization: Bearer " + bearer, "content-type: application/json"},
       .body = kovraplus::json::encode(kovraplus::auth::LoginRequest{.username = "demo", .password = "demo123"})});
  ASSERT_EQ(login.status, 200) << login.body;
  auto answer = kovraplus::json::parse(login.body);
  ASSERT_TRUE(answer && answer->is_object());
  // `as_int64` throws unless the member is a JSON integer, so a lifetime written as "75" or 75.0
  // fails here too.
  EXPECT_EQ(answer->as_object().at("data").as_object().at("expires_in").as_int64(), 75);
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait_exit(10s), 0);
}

// The broker on the build's own PKI, as scripts/run starts it, reached by the clients of the system's
// roots (the fetcher path's among them) with nothing but the embedded deployment's settings.
TEST(SandboxProgram, TheSystemRootsClientsOfTheDeploymentTrustTheBuildsPki) {
  // With no --pki-dir the program falls back to its default PKI, the one this test is about.
  Program program({"--port", "0"});
  const auto address = program.ready_address(20s);
  ASSERT_TRUE(address) << program.output();

  const auto deployment = kovraplus::context::built_in_deployment();
  const auto& pair = deployment.app_client_credentials.prod;
  namespace http = kovraplus::api::http;
  // Unlike the https_fetch calls, this request names no roots. Trust comes only from the client
  // built out of the deployment, so a certificate it does not accept ends in an error with no
  // reply. `block_on` runs the asynchronous send to its end, which keeps the test sequential.
  auto reply = kovraplus::runtime::block_on(http::send(
      kovraplus::api::default_http_client(deployment),
      http::Request{.method = http::Method::post,
                    .url = *address + "/token?grant_type=client_credentials",
                    .headers = {{"authorization", "Basic " + kovraplus::base64_encode(pair.id + ":" + pair.secret)},
                                {"content-type", "application/x-www-form-urlencoded"}},
                    .body = "grant_type=client_credentials"}));
  ASSERT_TRUE(reply) << reply.error().text;
  EXPECT_EQ(reply->status, 200) << reply->body;
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait_exit(10s), 0);
}

// In this table status 2 means that the command line itself is wrong, and 1 that its arguments are
// well formed but something around the program stops it: a port in use, a missing file, a folder
// where a file belongs. The first program keeps running through all the cases, since the first of
// them needs its port to be taken.
TEST(SandboxProgram, RefusesATakenPortAMissingPkiAndUnknownArguments) {
  PkiDir pki;
  Program first({"--pki-dir", pki.dir.path().string(), "--port", "0"});
  const auto address = first.ready_address(20s);
  ASSERT_TRUE(address) << first.output();
  const std::string port = address->substr(address->rfind(':') + 1);

  // One empty folder serves several cases: as a PKI folder without files, as the parent of a
  // folder that does not exist, and as a folder given where the state file should be.
  TempDir empty;
  // `says` is a part of the expected output, not the whole of it. Cases that should get past the
  // plain argument checks also pass a working PKI folder and port 0, so that the setting under
  // test is the only thing that can stop them. The port 70000 is refused because ports end at
  // 65535.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {"port taken",
       {"--pki-dir", pki.dir.path().string(), "--port", port},
       1,
       "cannot listen on 127.0.0.1:" + port +
           ": another program holds that port (a sandbox already running?); stop it, or start this one with --port"},
      {"no PKI files", {"--pki-dir", empty.path().string(), "--port", "0"}, 1, "server_chain.pem"},
      {"bad port", {"--port", "70000"}, 2, "not a port number"},
      {"unknown argument", {"--host", "0.0.0.0"}, 2, "unknown argument"},
      {"no lifetime", {"--access-token-lifetime", "0"}, 2, "not a number of seconds"},
      {"lifetime in words", {"--access-token-lifetime", "1m"}, 2, "not a number of seconds"},
      {"seed in words", {"--seed", "seven"}, 2, "--seed: not a number"},
      {"no state file", {"--state"}, 2, "--state needs a value"},
      {"no fill-times file", {"--fill-times"}, 2, "--fill-times needs a value"},
      {"fill-times file in a missing folder",
       {"--pki-dir", pki.dir.path().string(), "--port", "0", "--fill-times", (empty.path() / "none" / "fills").string()},
       1,
       "--fill-times: " + (empty.path() / "none" / "fills").string() + ": No such file or directory"},
      {"setting without a name", {"--feature-config", "=30"}, 2, "--feature-config: not NAME=JSON"},
      {"setting that is no JSON",
       {"--pki-dir", pki.dir.path().string(), "--port", "0", "--feature-config", "PIN_LIFE_TIME=thirty"},
       2,
       "the setting PIN_LIFE_TIME is no JSON"},
      {"state file that is a folder",
       {"--pki-dir", pki.dir.path().string(), "--port", "0", "--state", empty.path().string()},
       1,
       "sandbox state: "},
  };
  for (const Case& c : cases) {
    // The same assertions run for each row, so the trace is what tells in a failure which row it
    // was.
    SCOPED_TRACE(c.name);
    Program program(c.args);
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.wait_exit(20s), c.status);
    // The exit can be noticed before the child's last output has been read, so this gives the
    // message time to arrive. Its result is not needed: the search below decides.
    program.wait_for_output("\n", 1s);
    EXPECT_NE(program.output().find(c.says), std::string::npos) << program.output();
    // A refusal has to come before the ready line. A script waiting for that line would otherwise
    // take a program that is about to exit for a running one.
    EXPECT_EQ(program.output().find("listening on"), std::string::npos) << program.output();
    // Said for a user: no library source location.
    EXPECT_EQ(program.output().find("[system:"), std::string::npos) << program.output();
    EXPECT_EQ(program.output().find(".hpp"), std::string::npos) << program.output();
  }
  // The first program still ends in order after another one has tried to take its port.
  first.signal(SIGTERM);
  EXPECT_EQ(first.wait_exit(10s), 0);
}


// The program with its market on a real nats-server: a market order fills against the running
// book (its fill's moment on the machine's monotonic clock written to the fill-times file), an
// advanced order is released by a tick and a split order stands as its children, and their notices
// reach the account's subjects.
TEST(SandboxProgram, OrdersOnTheRunningMarketAreAnnouncedOnTheAccountsSubjects) {
  kovraplus::test::NatsServer nats;
  const std::string account = "0010003T";
  // The subscriber's callbacks append to `heard` while the test reads it, so both sides take the
  // mutex. Both variables are declared before the subscriber and therefore outlive it.
  std::mutex mutex;
  std::vector<std::pair<std::string, boost::json::value>> heard;  // subject, payload
  kovraplus::libnats::Client subscriber(nats.tcp_url());
  for (const std::string& subject : {"kovra.trade." + account, "kovra.order.split.smart." + account}) {
    // The callback uses its own subject argument, because the loop's `subject` is gone by the time
    // a message comes. A payload that is not JSON is kept as null, which no search below can
    // match.
    subscriber.subscribe(subject, [&](std::string_view s, std::string_view payload) {
      auto value = kovraplus::json::parse(payload);
      std::lock_guard lock(mutex);
      heard.emplace_back(std::string(s), value ? *value : boost::json::value());
    });
  }
  // The subscriptions have to be out before the program starts: core NATS does not keep a message
  // for a subscriber that comes later, so an early notice would be lost.
  subscriber.flush();
  // Searches the whole history on each pass and removes nothing, so a notice that came before the
  // call counts as well. It returns false once the scaled ten seconds are over.
  auto heard_one = [&](const std::string& subject, const char* key, const std::string& value) {
    const auto deadline = std::chrono::steady_clock::now() + kovraplus::test::scaled(10s);
    while (std::chrono::steady_clock::now() < deadline) {
      {
        // The lock ends with this block, before the sleep; held across it, it would keep the
        // callback from adding the very notice being waited for.
        std::lock_guard lock(mutex);
        for (const auto& [s, payload] : heard) {
          const auto* found = payload.is_object() ? payload.as_object().if_contains(key) : nullptr;
          if (s == subject && found && found->is_string() && found->as_string() == value) return true;
        }
      }
      std::this_thread::sleep_for(50ms);
    }
    return false;
  };

  PkiDir pki;
  TempDir dir;
  const auto fill_times = dir.path() / "fills";
  // The program gets the same server that the subscriber listens on, and the path of a file that
  // does not exist yet, so the lines read from it later come from this run.
  Program program({"--pki-dir", pki.dir.path().string(), "--port", "0", "--market", nats.tcp_url(), "--seed", "5",
                   "--fill-times", fill_times.string()});
  ASSERT_TRUE(program.started());
  const auto address = program.ready_address(20s);
  ASSERT_TRUE(address) << program.output();
  auto fetch = [&](const char* method, const std::string& target, std::vector<std::string> headers, std::string body) {
    return kovraplus::test::https_fetch({.method = method,
                                         .url = *address + target,
                                         .roots_pem = pki.chain.bundle_pem(),
                                         .headers = std::move(headers),
                                         .body = std::move(body)});
  };
  // Follows the keys down into the reply's body. Text that is not JSON, a missing key or a step
  // into something other than an object gives null, so a comparison fails without an exception:
  // {"data", "orderID"} on {"data":null} yields null. Calling `as_string` on that null still
  // throws.
  auto field = [](const kovraplus::test::HttpsReply& reply, std::initializer_list<const char*> path) {
    auto value = kovraplus::json::parse(reply.body);
    boost::json::value at = value ? *value : boost::json::value();
    for (const char* key : path) {
      const auto* found = at.is_object() ? at.as_object().if_contains(key) : nullptr;
      // `found` points into `at` itself. The conditional makes a temporary copy first, so the
      // assignment does not read from a value it is overwriting.
      at = found ? *found : boost::json::value();
    }
    return at;
  };
  const auto& pair = kovraplus::context::built_in_deployment().app_client_credentials.dev;
  const auto app = fetch("POST", "/token?grant_type=client_credentials",
                         {"authorization: Basic " + kovraplus::base64_encode(pair.id + ":" + pair.secret),
                          "content-type: application/x-www-form-urlencoded"},
                         "grant_type=client_credentials");
  const std::string bearer = "authorization: Bearer " + std::string(field(app, {"access_token"}).as_string());
  const auto login = fetch("POST", "/kp-account-auth/v4/auth/login", {bearer, "content-type: application/json"},
                           R"({"username":"vip","password":"demo123","deviceId":"0123456789abcdef0123456789abcdef",)"
                           R"("appVersion":"1.12.0","firebaseId":"","deviceSeries":"Test","deviceType":"DESKTOP","fingerFlag":0})");
  ASSERT_EQ(login.status, 200) << login.body;
  // Requests for a user carry two tokens: the application's as the bearer and the user's own in
  // the accessToken header.
  const std::vector<std::string> user = {bearer, "content-type: application/json",
                                         "accessToken: " + std::string(field(login, {"data", "access_token"}).as_string())};

  // Until the market's first tick there is no book to take, and until the stock's first trades its
  // book may stand empty.
  const std::string market_order =
      R"({"clOrderRef":"MKT","buySell":"B","stockCode":"GOTO","ordType":3,"ordQty":100,"clientCode":")" + account + R"("})";
  kovraplus::test::HttpsReply bought;
  std::chrono::steady_clock::time_point sent, answered;
  // Up to 200 tries with 50 ms between them give the market at least ten seconds to start. `sent`
  // and `answered` are set again on each try, so at the end they enclose only the request that was
  // accepted, and the fill times are held against those two.
  for (int i = 0; i < 200; ++i) {
    sent = std::chrono::steady_clock::now();
    bought = fetch("POST", "/kp-order-stock/v3/market", user, market_order);
    answered = std::chrono::steady_clock::now();
    if (bought.status != 501 && field(bought, {"data", "rejectReason"}) != boost::json::value("No offers for GOTO")) break;
    std::this_thread::sleep_for(50ms);
  }
  // When the tries run out, the last refusal ends up here or at the next check, with its body in
  // the message.
  ASSERT_EQ(bought.status, 200) << bought.body;
  ASSERT_EQ(field(bought, {"data", "status"}), boost::json::value("M")) << bought.body;
  const std::string bought_id(field(bought, {"data", "orderID"}).as_string());
  EXPECT_TRUE(heard_one("kovra.trade." + account, "order_id", bought_id));
  {
    // The desk recorded the fill while it answered, so the file holds it by now: one line per fill,
    // each timed within the request.
    std::ifstream lines(fill_times);
    std::string order, trade;
    long long nanoseconds = 0;
    int fills = 0;
    // Each line holds three fields separated by blanks: order, trade and nanoseconds. The loop
    // ends at the first line that does not give all three.
    while (lines >> order >> trade >> nanoseconds) {
      EXPECT_EQ(order, bought_id);
      EXPECT_FALSE(trade.empty());
      // The program's times and the test's can be compared because the monotonic clock is one for
      // the whole machine, not one per process.
      EXPECT_GE(nanoseconds, std::chrono::nanoseconds(sent.time_since_epoch()).count());
      EXPECT_LE(nanoseconds, std::chrono::nanoseconds(answered.time_since_epoch()).count());
      ++fills;
    }
    // Without this count an empty file would pass, as the loop would have checked nothing. There
    // may be more than one fill, since an order can be filled in parts.
    EXPECT_GE(fills, 1) << "no fill written for " << bought_id;
  }

  // A trigger the last price meets at once: the next tick places the order at its own price.
  const auto advanced = fetch(
      "POST", "/kp-order-stock/v3/advanced", user,
      R"({"additionalCondition":null,"additionalValue":null,"advType":2,"buySell":"B","clOrderRef":"ADV","clientCode":")" +
          account +
          R"(","opr":4,"ordPrice":55,"ordQty":100,"ordType":0,"stockCode":"GOTO","triggerVal":1000000,"validUntil":0,"timeInForce":"1"})");
  ASSERT_EQ(field(advanced, {"status"}), boost::json::value(0)) << advanced.body;
  // The order that the release creates is found by the client's reference: it is sent as
  // `clOrderRef` and comes back in the list as `orderReff`. Its id is needed for the notice
  // checked afterwards.
  std::string released;
  for (int i = 0; i < 200 && released.empty(); ++i) {
    const auto active = field(fetch("GET", "/kp-order-stock/v4/active/" + account, user, ""), {"data"});
    // An answer whose data is not a list counts as an empty one, so the loop simply tries again.
    for (const auto& row : active.is_array() ? active.as_array() : boost::json::array{}) {
      if (row.at("orderReff") == boost::json::value("ADV")) released = row.at("id").as_string();
    }
    if (released.empty()) std::this_thread::sleep_for(50ms);
  }
  ASSERT_FALSE(released.empty()) << "the advanced order was not released";
  EXPECT_TRUE(heard_one("kovra.trade." + account, "order_id", released));

  const auto split = fetch("POST", "/kp-order-stock/v3/split", user,
                           R"({"buySell":"B","clOrderRef":"SPL","clientCode":")" + account +
                               R"(","insvtType":"I","ordPrice":55,"ordQty":1000,"orderPeriod":0,"slPrice":0,)"
                               R"("stockCode":"GOTO","stopLimit":"0","timeInForce":"0","split":"2,0,0"})");
  ASSERT_EQ(field(split, {"status"}), boost::json::value(0)) << split.body;
  // The split's notice comes on a subject of its own and has to carry the id that the request was
  // answered with.
  EXPECT_TRUE(heard_one("kovra.order.split.smart." + account, "order_id",
                        std::string(field(split, {"data", "orderID"}).as_string())));

  program.signal(SIGTERM);
  EXPECT_EQ(program.wait_exit(10s), 0);
}

}  // namespace
