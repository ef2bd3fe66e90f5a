// The kovraplus_sandbox program as scripts/run starts it: the PKI files of a folder, a port (here
// one it picks itself and names in its ready line), the deployment's client pairs, a ready line, and an orderly end on SIGTERM; refusals for a taken
// port and a missing PKI.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "api/client.h"
#include "api/http.h"
#include "auth/records.h"
#include "common/base64.h"
#include "context/deployment.h"
#include "https_client.h"
#include "json/json.h"
#include "pki/pki.h"
#include "program.h"
#include "runtime/runtime.h"
#include "support/fake_gateway/fake_gateway.h"
#include "support/temp_dir.h"
#include "support/timing.h"

namespace {

using namespace std::chrono_literals;
using kovraplus::test::TempDir;

// The sandbox program as a child, started with `args`.
struct Program : kovraplus::test::ChildProgram {
  explicit Program(const std::vector<std::string>& args) : ChildProgram(SANDBOX_PROGRAM_PATH, args) {}
};

struct PkiDir {
  TempDir dir;
  kovraplus::pki::Chain chain;
  PkiDir() {
    auto made = kovraplus::pki::make_chain("Sandbox Program Test", {"localhost", "127.0.0.1"});
    if (!made) throw std::runtime_error(made.error().message);
    chain = std::move(*made);
    kovraplus::test::FakeGateway::write_pem_file(dir.path().string(), "server_chain.pem",
                                                 chain.server_chain_pem());
    kovraplus::test::FakeGateway::write_pem_file(dir.path().string(), "leaf.key", chain.leaf_key_pem);
  }
};

TEST(SandboxProgram, ServesTheDeploymentPairsOnItsPortAndEndsOnSigterm) {
  PkiDir pki;
  Program program({"--pki-dir", pki.dir.path().string(), "--port", "0"});
  ASSERT_TRUE(program.started());
  const auto address = program.ready_address(20s);
  ASSERT_TRUE(address) << program.output();
  const std::string base = *address;
  ASSERT_TRUE(base.starts_with("https://127.0.0.1:")) << base;
  ASSERT_NE(base, "https://127.0.0.1:0") << "the ready line names the port it picked";

  const auto pairs = kovraplus::context::built_in_deployment().app_client_credentials;
  for (const auto* pair : {&pairs.prod, &pairs.dev, &pairs.mock}) {
    const auto reply = kovraplus::test::https_fetch(
        {.method = "POST",
         .url = base + "/token?grant_type=client_credentials",
         .roots_pem = pki.chain.bundle_pem(),
         .headers = {"authorization: Basic " + kovraplus::base64_encode(pair->id + ":" + pair->secret),
                     "content-type: application/x-www-form-urlencoded"},
         .body = "grant_type=client_credentials"});
    ASSERT_TRUE(reply.transferred) << reply.error;
    EXPECT_EQ(reply.status, 200) << reply.body;
  }
  // Its log names routes and statuses, never a credential.
  ASSERT_TRUE(program.wait_for_output("POST /token -> 200", 5s)) << program.output();
  EXPECT_EQ(program.output().find(pairs.prod.secret), std::string::npos);

  program.signal(SIGTERM);
  EXPECT_EQ(program.wait_exit(10s), 0);
}

TEST(SandboxProgram, TheAccessTokenLifetimeIsSetOnTheCommandLine) {
  PkiDir pki;
  Program program({"--pki-dir", pki.dir.path().string(), "--port", "0", "--access-token-lifetime", "75"});
  const auto address = program.ready_address(20s);
  ASSERT_TRUE(address) << program.output();
  const std::string base = *address;

  const auto& pair = kovraplus::context::built_in_deployment().app_client_credentials.prod;
  const auto app_token = kovraplus::test::https_fetch(
      {.method = "POST",
       .url = base + "/token?grant_type=client_credentials",
       .roots_pem = pki.chain.bundle_pem(),
       .headers = {"authorization: Basic " + kovraplus::base64_encode(pair.id + ":" + pair.secret),
                   "content-type: application/x-www-form-urlencoded"},
       .body = "grant_type=client_credentials"});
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
  EXPECT_EQ(answer->as_object().at("data").as_object().at("expires_in").as_int64(), 75);
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait_exit(10s), 0);
}

// The broker on the build's own PKI, as scripts/run starts it, reached by the clients of the system's
// roots (the fetcher path's among them) with nothing but the embedded deployment's settings.
TEST(SandboxProgram, TheSystemRootsClientsOfTheDeploymentTrustTheBuildsPki) {
  Program program({"--port", "0"});
  const auto address = program.ready_address(20s);
  ASSERT_TRUE(address) << program.output();

  const auto deployment = kovraplus::context::built_in_deployment();
  const auto& pair = deployment.app_client_credentials.prod;
  namespace http = kovraplus::api::http;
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

TEST(SandboxProgram, RefusesATakenPortAMissingPkiAndUnknownArguments) {
  PkiDir pki;
  Program first({"--pki-dir", pki.dir.path().string(), "--port", "0"});
  const auto address = first.ready_address(20s);
  ASSERT_TRUE(address) << first.output();
  const std::string port = address->substr(address->rfind(':') + 1);

  TempDir empty;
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
    SCOPED_TRACE(c.name);
    Program program(c.args);
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.wait_exit(20s), c.status);
    program.wait_for_output("\n", 1s);
    EXPECT_NE(program.output().find(c.says), std::string::npos) << program.output();
    EXPECT_EQ(program.output().find("listening on"), std::string::npos) << program.output();
    // Said for a user: no library source location.
    EXPECT_EQ(program.output().find("[system:"), std::string::npos) << program.output();
    EXPECT_EQ(program.output().find(".hpp"), std::string::npos) << program.output();
  }
  first.signal(SIGTERM);
  EXPECT_EQ(first.wait_exit(10s), 0);
}

}  // namespace
