// The kovraplus_sandbox program as scripts/run starts it: the PKI files of a folder, a fixed port,
// the deployment's client pairs, a ready line, and an orderly end on SIGTERM; refusals for a taken
// port and a missing PKI.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "auth/records.h"
#include "common/base64.h"
#include "context/deployment.h"
#include "https_client.h"
#include "json/json.h"
#include "pki/pki.h"
#include "support/fake_gateway/fake_gateway.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using kovraplus::test::TempDir;

// The program as a child, its stdout and stderr read through one pipe.
class Program {
 public:
  explicit Program(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    std::vector<std::string> all{SANDBOX_PROGRAM_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, SANDBOX_PROGRAM_PATH, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
  }
  ~Program() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool started() const { return pid_ > 0; }

  // Reads output until it holds `text` or the output ends or the time runs out.
  bool wait_for_output(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (output_.find(text) == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buffer[4096];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) return output_.find(text) != std::string::npos;
      output_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }

  // The exit status once it has ended, waiting at most `timeout`.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!status_ && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
    if (!status_) return std::nullopt;
    return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : 128 + WTERMSIG(*status_);
  }

  void signal(int sig) { kill(pid_, sig); }
  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
  std::optional<int> status_;
};

std::uint16_t free_port() {
  kovraplus::test::FakeGateway probe;
  return probe.port();
}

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
  const std::uint16_t port = free_port();
  Program program({"--pki-dir", pki.dir.path().string(), "--port", std::to_string(port)});
  ASSERT_TRUE(program.started());
  const std::string base = "https://127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(program.wait_for_output("listening on " + base + "\n", 20s)) << program.output();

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
  const std::uint16_t port = free_port();
  Program program({"--pki-dir", pki.dir.path().string(), "--port", std::to_string(port), "--access-token-lifetime",
                   "75"});
  const std::string base = "https://127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(program.wait_for_output("listening on " + base + "\n", 20s)) << program.output();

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

TEST(SandboxProgram, RefusesATakenPortAMissingPkiAndUnknownArguments) {
  PkiDir pki;
  const std::uint16_t port = free_port();
  Program first({"--pki-dir", pki.dir.path().string(), "--port", std::to_string(port)});
  ASSERT_TRUE(first.wait_for_output("listening on", 20s)) << first.output();

  TempDir empty;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {"port taken",
       {"--pki-dir", pki.dir.path().string(), "--port", std::to_string(port)},
       1,
       "cannot listen"},
      {"no PKI files", {"--pki-dir", empty.path().string(), "--port", "0"}, 1, "server_chain.pem"},
      {"bad port", {"--port", "70000"}, 2, "not a port number"},
      {"unknown argument", {"--host", "0.0.0.0"}, 2, "unknown argument"},
      {"no lifetime", {"--access-token-lifetime", "0"}, 2, "not a number of seconds"},
      {"lifetime in words", {"--access-token-lifetime", "1m"}, 2, "not a number of seconds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program program(c.args);
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.wait_exit(20s), c.status);
    program.wait_for_output("\n", 1s);
    EXPECT_NE(program.output().find(c.says), std::string::npos) << program.output();
    EXPECT_EQ(program.output().find("listening on"), std::string::npos) << program.output();
  }
  first.signal(SIGTERM);
  EXPECT_EQ(first.wait_exit(10s), 0);
}

}  // namespace
