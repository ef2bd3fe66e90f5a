// The kovraplus_sandbox_push program with the build's sandbox PKI and the deployment's push
// settings (their trust included), on ports it picks itself: installations of both push
// configurations register against it, a listener receives what its send route sends, once and
// decrypted, and the route refuses unknown tokens and bad bodies.
#include <signal.h>

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "context/deployment.h"
#include "https_client.h"
#include "json/json.h"
#include "program.h"
#include "push_endpoints.h"
#include "push/listen.h"
#include "push/registration.h"
#include "runtime/runtime.h"
#include "support/timing.h"

namespace {

using namespace std::chrono_literals;
namespace push = kovraplus::push;
namespace runtime = kovraplus::runtime;

// The default comparison lets the test compare whole lists, so a missing, doubled or reordered
// delivery fails just as a wrong payload does.
struct Delivered {
  std::string payload;
  std::optional<std::string> persistent_id;
  bool operator==(const Delivered&) const = default;
};

// Posts to the program's own send route, trusting the roots that the endpoints carry. It returns
// the reply unchecked, because callers also expect 409 and the refusals.
kovraplus::test::HttpsReply send(const push::PushEndpoints& endpoints, const std::string& body) {
  return kovraplus::test::https_fetch({.method = "POST",
                                       .url = endpoints.installations_base + "/send",
                                       .roots_pem = endpoints.roots_pem,
                                       .headers = {"content-type: application/json"},
                                       .body = body});
}

// Gives a fixed text when there is no error to read, so the caller's comparison fails with
// something readable where `at` would have thrown. An `error` that is not a string still throws.
std::string error_of(const kovraplus::test::HttpsReply& reply) {
  auto body = kovraplus::json::parse(reply.body);
  if (!body || !body->is_object() || !body->as_object().contains("error")) return "(no error member)";
  return std::string(body->as_object().at("error").as_string());
}

// Follows a message all the way: installations register over HTTPS, a listener logs in on the
// second port with the registration's credentials, the send route takes a payload for the
// registration's token, and the callback receives it decrypted. The persistent ids tie each answer
// of the route to its delivery.
TEST(SandboxPushProgram, RegisteredInstallationsReceiveWhatTheSendRouteSends) {
  kovraplus::test::ChildProgram program(SANDBOX_PUSH_PROGRAM_PATH,
                                        {"--https-port", "0", "--connection-port", "0"});
  ASSERT_TRUE(program.started());
  const auto base = program.ready_address(20s);
  ASSERT_TRUE(base) << program.output();
  // The second wait can be short because the program has already announced its HTTPS address. What
  // follows the prefix is read below as a bare port number.
  const auto connection = program.ready_address(1s, "push connection on 127.0.0.1:");
  ASSERT_TRUE(connection) << program.output();
  const auto endpoints = kovraplus::test::sandbox_push_endpoints_at(*base, static_cast<std::uint16_t>(std::stoi(*connection)));
  ASSERT_FALSE(endpoints.roots_pem.empty()) << "the sandbox deployment trusts its PKI for push";

  const auto deployment = kovraplus::context::built_in_deployment();
  std::optional<push::PushRegistration> registration;
  // Both configurations have to register, but only the last registration is kept, so the
  // development one is used from here on.
  for (const auto* configuration : {&deployment.push.production, &deployment.push.development}) {
    auto r = runtime::block_on(push::register_installation(endpoints, *configuration));
    ASSERT_TRUE(r) << configuration->project_id << ": " << r.error().message;
    registration = std::move(*r);
  }

  // These are shared with the listener, whose callback holds references to them. They have to
  // exist until the listener has ended, which the cancel and `get` at the end of the test make
  // sure of.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Delivered> delivered;
  // The entry is added under the lock before the notification, so a woken waiter finds it in the
  // list.
  auto callback = [&](std::string payload, std::optional<std::string> id) {
    std::lock_guard lock(mutex);
    delivered.push_back({std::move(payload), std::move(id)});
    changed.notify_all();
  };
  runtime::CancellationToken stop;
  // The listener runs beside the test from here on. It logs in with credentials derived from the
  // registration and gets the registration's keys, without which the payloads could not be
  // decrypted.
  auto listener =
      runtime::spawn_with_handle(push::listen(endpoints, push::checkin_credentials(registration->gcm).value(),
                                              registration->keys, {}, callback, stop));

  // The route answers 409 until the listener has logged in.
  const boost::json::object notice{{"type", "order"},
                                   {"notification", {{"title", "Order done"}, {"body", "BBCA 1 lot"}}}};
  const std::string first =
      boost::json::serialize(boost::json::object{{"token", registration->fcm_token}, {"payload", notice}});
  kovraplus::test::HttpsReply reply;
  const auto deadline = std::chrono::steady_clock::now() + kovraplus::test::scaled(10s);
  // Only a 409 is tried again. Any other answer, a failure included, leaves the loop at once and
  // is judged below. The refused tries must not be delivered later, which the exact list of two
  // deliveries checks.
  do {
    reply = send(endpoints, first);
    if (reply.status != 409) break;
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < deadline);
  ASSERT_EQ(reply.status, 200) << reply.error << reply.body;
  auto answer = kovraplus::json::parse(reply.body);
  ASSERT_TRUE(answer && answer->is_object());
  const std::string first_id(answer->as_object().at("persistent_id").as_string());

  // A string payload goes as its text, here in the older encoding.
  reply = send(endpoints,
               boost::json::serialize(boost::json::object{
                   {"token", registration->fcm_token}, {"payload", "plain ✓"}, {"encoding", "aesgcm"}}));
  ASSERT_EQ(reply.status, 200) << reply.body;
  answer = kovraplus::json::parse(reply.body);
  ASSERT_TRUE(answer && answer->is_object());
  const std::string second_id(answer->as_object().at("persistent_id").as_string());
  // Each send needs an id of its own, or a listener could not tell a new message from a repeated
  // one.
  EXPECT_NE(first_id, second_id);
  {
    // The predicate is tested before the first wait, so deliveries that came while the replies
    // were being read are not missed.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, kovraplus::test::scaled(10s), [&] { return delivered.size() >= 2; }));
    // The object arrives as its compact JSON text with the members in the order they were sent,
    // and the string without JSON quotes.
    EXPECT_EQ(delivered,
              (std::vector<Delivered>{{boost::json::serialize(notice), first_id}, {"plain ✓", second_id}}));
  }

  // Here the error text is compared whole, so a changed wording in the program has to be changed
  // here too. The payload of 4097 bytes is one over the limit of 4096. A token nobody registered
  // gives 404, a body that breaks the rules 400.
  struct Refusal {
    const char* what;
    std::string body;
    long status;
    std::string error;
  };
  const Refusal refusals[] = {
      {"unknown token",
       boost::json::serialize(boost::json::object{{"token", "fcm-token-999"}, {"payload", notice}}), 404,
       "no registration has this token"},
      {"no payload", boost::json::serialize(boost::json::object{{"token", registration->fcm_token}}), 400,
       "\"payload\" is missing"},
      {"unknown encoding",
       boost::json::serialize(
           boost::json::object{{"token", registration->fcm_token}, {"payload", "x"}, {"encoding", "gzip"}}),
       400, "\"encoding\" must be \"aes128gcm\" or \"aesgcm\""},
      {"oversized payload",
       boost::json::serialize(
           boost::json::object{{"token", registration->fcm_token}, {"payload", std::string(4097, 'x')}}),
       400, "the payload is larger than 4096 bytes"},
      {"not JSON", "token=fcm-token-1", 400, "the body must be a JSON object"},
  };
  for (const auto& refusal : refusals) {
    reply = send(endpoints, refusal.body);
    EXPECT_EQ(reply.status, refusal.status) << refusal.what << ": " << reply.body;
    EXPECT_EQ(error_of(reply), refusal.error) << refusal.what;
  }
  {
    // The listener is still running, so the count is read under the lock.
    std::lock_guard lock(mutex);
    EXPECT_EQ(delivered.size(), 2u) << "a refused send delivers nothing";
  }

  // `get` waits until the listener has ended, so the cancel has to come first. It also comes
  // before the SIGTERM, so the listener ends at the test's request and not because its connection
  // broke. A cancelled listener has to report success.
  stop.cancel();
  auto ended = listener.get();
  EXPECT_TRUE(ended) << ended.error().message;
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait_exit(10s), 0) << program.output();
}

// Options that are wrong in themselves end with status 2, and a PKI folder that cannot be read
// with 1. The last case asks for free ports, so a port in use cannot be what stops it.
TEST(SandboxPushProgram, RefusesBadOptionsAndAMissingPki) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {{"--https-port", "70000"}, 2, "--https-port: not a port number: 70000"},
      {{"--connection-port"}, 2, "--connection-port needs a value"},
      {{"--verbose"}, 2, "unknown argument: --verbose"},
      {{"--pki-dir", "/nonexistent/pki", "--https-port", "0", "--connection-port", "0"},
       1,
       "/nonexistent/pki/server_chain.pem: No such file or directory"},
  };
  for (const auto& c : cases) {
    kovraplus::test::ChildProgram program(SANDBOX_PUSH_PROGRAM_PATH, c.args);
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.wait_exit(10s), c.status) << c.says;
    // The predicate is never true, so no match cuts the reading short and output still on its way
    // after the exit is collected before the search.
    program.read_until([] { return false; }, 1s);
    EXPECT_NE(program.output().find(c.says), std::string::npos) << program.output();
  }
}

}  // namespace
