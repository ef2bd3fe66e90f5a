// kovraplus_market as it is run: publishing on a nats-server named by URL, a ready line, an orderly
// end on SIGINT with what it published, and refusals of bad arguments and an unreachable server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "sandbox/program.h"
#include "json/json.h"
#include "stream/decode/market_updates.h"
#include "libnats_client/libnats_client.h"
#include "support/nats/nats_server.h"

namespace {

using namespace std::chrono_literals;
using kovraplus::test::ChildProgram;
namespace decode = kovraplus::stream::decode;

// Subscribes to the trading session and tells when an open session 1 has been heard.
class SessionListener {
 public:
  explicit SessionListener(const std::string& url) : subscriber_(url) {
    // Subscribing in the constructor's body means open_ is already initialised when the first
    // message can arrive.
    subscriber_.subscribe("kovra+.mi.tradingsession", [this](std::string_view, std::string_view payload) {
      auto session = kovraplus::json::from_value<decode::TradingSessionData>(decode::trading_session_handler(payload));
      if (session && session->state == "OPEN_SESSION_1") open_ = true;
    });
    // Waits until the server has handled the subscription, so that a program started afterwards
    // cannot publish before anyone listens.
    subscriber_.flush();
  }
  bool heard_open_session() const {
    // Polls for at most 500 times 10 ms, about five seconds, and returns as soon as the flag is
    // set.
    for (int i = 0; i < 500 && !open_; ++i) std::this_thread::sleep_for(10ms);
    return open_;
  }

 private:
  kovraplus::libnats::Client subscriber_;
  // Atomic because the message callback sets it while the test's thread polls it.
  std::atomic<bool> open_{false};
};

TEST(MarketProgram, PublishesOnTheNamedServerAndEndsOnSigint) {
  kovraplus::test::NatsServer server;
  // Listening starts before the program does, since plain NATS does not replay messages to a late
  // subscriber.
  SessionListener listener(server.tcp_url());

  ChildProgram program(MARKET_PROGRAM_PATH,
                       {"--nats", server.tcp_url(), "--seed", "7", "--clock", "open", "--rate", "2000"});
  ASSERT_TRUE(program.started());
  // The line echoes each argument back, which shows that all four were understood; the closing
  // newline makes the wait last until the line is complete.
  ASSERT_TRUE(program.wait_for_output("publishing on " + server.tcp_url() + " (clock open, seed 7, rate 2000 msg/s)\n", 20s))
      << program.output();
  EXPECT_TRUE(listener.heard_open_session());
  program.signal(SIGINT);
  EXPECT_EQ(program.wait_exit(10s), 0);
  // Reading after the exit still works, because what the child wrote stays in the pipe until it is
  // read.
  EXPECT_TRUE(program.wait_for_output("published ", 2s)) << program.output();
}

TEST(MarketProgram, RefusesBadArgumentsAndAnUnreachableServer) {
  const kovraplus::test::RefusingPort refusing;
  const std::string nowhere = "nats://127.0.0.1:" + std::to_string(refusing.port());
  // The two statuses tell the causes apart: 2 for arguments the program cannot use, 1 for good
  // arguments with a server that cannot be reached.
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"--rate", "0"}, 2, "--rate: not a rate above 0"},
      {{"--rate", "fast"}, 2, "--rate: not a rate above 0"},
      {{"--clock", "slow"}, 2, "--clock: expected fast, open or real, not slow"},
      {{"--seed", "-1"}, 2, "--seed: not a whole number"},
      {{"--seed"}, 2, "--seed needs a value"},
      {{"--port", "1"}, 2, "unknown argument: --port"},
      {{"--nats", nowhere}, 1, nowhere.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    ChildProgram program(MARKET_PROGRAM_PATH, c.args);
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.wait_exit(20s), c.status);
    // The result is left unchecked on purpose. wait_exit does not read the pipe, so this call is
    // what brings the message into output() for the checks below.
    program.wait_for_output("\n", 1s);
    EXPECT_NE(program.output().find(c.says), std::string::npos) << program.output();
    EXPECT_EQ(program.output().find("publishing on"), std::string::npos) << program.output();
  }
}

TEST(MarketProgram, SandboxBrokerRunsTheMarketWithMarket) {
  kovraplus::test::NatsServer server;
  SessionListener listener(server.tcp_url());
  // Port 0 lets the system pick a free port for the gateway, so the test cannot clash with a port
  // in use.
  ChildProgram program(SANDBOX_PROGRAM_PATH, {"--port", "0", "--market", server.tcp_url()});
  ASSERT_TRUE(program.wait_for_output("market publishing on " + server.tcp_url() + "\n", 20s)) << program.output();
  EXPECT_TRUE(listener.heard_open_session());
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait_exit(10s), 0);

  const kovraplus::test::RefusingPort refusing;
  const std::string nowhere = "nats://127.0.0.1:" + std::to_string(refusing.port());
  ChildProgram refused(SANDBOX_PROGRAM_PATH, {"--port", "0", "--market", nowhere});
  // A market that cannot connect ends the whole program with status 1; the gateway does not go on
  // without it.
  EXPECT_EQ(refused.wait_exit(20s), 1);
  refused.wait_for_output("\n", 1s);
  EXPECT_NE(refused.output().find("--market: " + nowhere), std::string::npos) << refused.output();
}

}  // namespace
