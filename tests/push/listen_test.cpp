#include "push/listen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "push/frame.h"
#include "push/registration.h"
#include "runtime/runtime.h"
#include "support/log_capture.h"
#include "push_service/push_service.h"

namespace kovraplus::push {
namespace {

using namespace std::chrono_literals;
using push_service::PushEncoding;

constexpr auto WAIT = 10s;

struct Delivered {
  std::string payload;
  std::optional<std::string> persistent_id;
};

// A listener on the local push service, with a clock the test moves by hand.
class PushListener : public ::testing::Test {
 protected:
  void SetUp() override {
    test::LogCapture::install({"kovraplus::push"});
    auto r = runtime::block_on(register_installation(service.endpoints(), service.configuration()));
    ASSERT_TRUE(r) << r.error().message;
    registration = *r;
    credentials = checkin_credentials(registration.gcm).value();
  }
  void TearDown() override {
    stop.cancel();
    if (handle) {
      ASSERT_TRUE(finished(WAIT)) << "the listener did not stop when cancelled";
    }
  }

  void start(std::vector<std::string> persistent_ids = {}, PushLimits limits = {}) {
    limits.clock = [this] {
      return std::chrono::system_clock::time_point(std::chrono::seconds(1000 + seconds.load()));
    };
    auto callback = [this](std::string payload, std::optional<std::string> id) {
      std::lock_guard lock(mutex);
      delivered.push_back({std::move(payload), std::move(id)});
      changed.notify_all();
    };
    handle.emplace(runtime::spawn_with_handle(listen(service.endpoints(), credentials, registration.keys,
                                                     std::move(persistent_ids), callback, stop, limits)));
  }

  bool finished(std::chrono::milliseconds timeout) {
    for (auto waited = 0ms; waited < timeout; waited += 10ms) {
      if (handle->is_finished()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return handle->is_finished();
  }

  // A ping answered after everything sent before it: those frames have been handled by then.
  void sync() {
    const std::size_t acks = service.heartbeat_acks();
    ASSERT_TRUE(service.send_ping());
    ASSERT_TRUE(service.wait_for_heartbeat_acks(acks + 1, WAIT));
  }

  std::vector<Delivered> received() {
    std::lock_guard lock(mutex);
    return delivered;
  }

  push_service::PushService service;
  PushRegistration registration;
  CheckinCredentials credentials;
  runtime::CancellationToken stop;
  std::atomic<int> seconds{0};
  std::optional<runtime::JoinHandle<Result<>>> handle;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Delivered> delivered;
};

TEST_F(PushListener, LoginCarriesCredentialsAndReceivedIds) {
  start({"0:111", "0:222"});
  ASSERT_TRUE(service.wait_for_logins(1, WAIT));
  auto login = service.logins().at(0);
  EXPECT_EQ(login.user, registration.gcm.android_id);
  EXPECT_EQ(login.auth_token, registration.gcm.security_token);
  EXPECT_EQ(login.received_persistent_ids, (std::vector<std::string>{"0:111", "0:222"}));
  // Listening checks the device in again before it connects.
  EXPECT_EQ(service.checkins(), 2u);
}

TEST_F(PushListener, MessagesAreDeliveredOnceInBothEncodings) {
  start();
  ASSERT_TRUE(service.wait_connected(1, WAIT));
  ASSERT_TRUE(service.send_message(registration.fcm_token, R"({"title":"Order done ✓"})",
                                   PushEncoding::aes128gcm, "0:1"));
  ASSERT_TRUE(service.send_message(registration.fcm_token, "second", PushEncoding::aesgcm));
  sync();
  auto got = received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].payload, R"({"title":"Order done ✓"})");
  EXPECT_EQ(got[0].persistent_id, "0:1");
  EXPECT_EQ(got[1].payload, "second");
  EXPECT_FALSE(got[1].persistent_id);
}

TEST_F(PushListener, UnusableMessagesAreDroppedWithALogLine) {
  test::LogCapture lines("kovraplus::push");
  start();
  ASSERT_TRUE(service.wait_connected(1, WAIT));
  ASSERT_TRUE(service.send_empty_message("0:5"));
  ASSERT_TRUE(service.send_message(registration.fcm_token, "tampered", PushEncoding::aes128gcm, "0:6", true));
  ASSERT_TRUE(service.send_message(registration.fcm_token, "tampered", PushEncoding::aesgcm, "0:7", true));
  // A data message that names no encoding.
  ASSERT_TRUE(service.send_frame(static_cast<std::uint8_t>(Tag::data_message_stanza),
                                 std::string("\x4a\x03\x30\x3a\x38\xaa\x01\x04junk", 12)));
  sync();
  EXPECT_TRUE(received().empty());
  EXPECT_TRUE(lines.has("Received data message with empty raw_data"));
  EXPECT_TRUE(lines.has("Dropped push message 0:6: the authentication tag does not match"));
  EXPECT_TRUE(lines.has("Dropped push message 0:7: the authentication tag does not match"));
  EXPECT_TRUE(
      lines.has("Dropped push message 0:8: the message names no content encoding that this client reads"));
  for (const auto& line : lines.lines()) {
    EXPECT_EQ(line.find(registration.keys.private_key), std::string::npos) << line;
    EXPECT_EQ(line.find(registration.keys.auth_secret), std::string::npos) << line;
    EXPECT_EQ(line.find(registration.gcm.security_token), std::string::npos) << line;
    EXPECT_EQ(line.find(registration.fcm_token), std::string::npos) << line;
  }
  // The connection goes on.
  ASSERT_TRUE(service.send_message(registration.fcm_token, "after", PushEncoding::aes128gcm));
  sync();
  EXPECT_EQ(received().size(), 1u);
}

TEST_F(PushListener, ReconnectionRule) {
  test::LogCapture lines("kovraplus::push");
  start({"0:9"});
  ASSERT_TRUE(service.wait_for_logins(1, WAIT));
  // The attempt lived 25 s: a fresh check-in and login at once, with the same received ids.
  seconds = 25;
  ASSERT_TRUE(service.close_connections());
  ASSERT_TRUE(service.wait_for_logins(2, WAIT));
  EXPECT_EQ(service.checkins(), 3u);
  EXPECT_EQ(service.logins().at(1).received_persistent_ids, std::vector<std::string>{"0:9"});
  EXPECT_TRUE(lines.has("Connection failed. Retrying."));
  ASSERT_TRUE(service.wait_connected(1, WAIT));
  // This one lived 19 s: listening ends with the attempt's error.
  seconds = 44;
  ASSERT_TRUE(service.close_connections());
  ASSERT_TRUE(finished(WAIT));
  auto ended = handle->get();
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().message, "the push service closed the connection");
  EXPECT_EQ(service.logins().size(), 2u);
}

TEST_F(PushListener, AClockThatWentBackwardsEndsListening) {
  start();
  ASSERT_TRUE(service.wait_connected(1, WAIT));
  seconds = -60;
  ASSERT_TRUE(service.close_connections());
  ASSERT_TRUE(finished(WAIT));
  EXPECT_FALSE(handle->get());
  EXPECT_EQ(service.logins().size(), 1u);
}

TEST_F(PushListener, AFrameAboveTheBoundClosesTheConnection) {
  start();
  ASSERT_TRUE(service.wait_connected(1, WAIT));
  ASSERT_TRUE(
      service.send_frame_head(static_cast<std::uint8_t>(Tag::data_message_stanza), MAX_FRAME_SIZE + 1));
  ASSERT_TRUE(finished(WAIT));
  auto ended = handle->get();
  ASSERT_FALSE(ended);
  EXPECT_NE(ended.error().message.find("larger than"), std::string::npos) << ended.error().message;
  EXPECT_TRUE(service.wait_connected(0, WAIT));
}

TEST_F(PushListener, CancellingEndsAnIdleConnection) {
  start();
  ASSERT_TRUE(service.wait_connected(1, WAIT));
  stop.cancel();
  ASSERT_TRUE(finished(WAIT));
  EXPECT_TRUE(handle->get());
  EXPECT_TRUE(service.wait_connected(0, WAIT));
}

TEST_F(PushListener, AnsweredHeartbeatsKeepTheConnection) {
  PushLimits limits;
  limits.heartbeat_interval = 10ms;
  limits.heartbeat_timeout = 1s;
  start({}, limits);
  ASSERT_TRUE(service.wait_for_client_pings(3, WAIT));
  EXPECT_FALSE(handle->is_finished());
  EXPECT_EQ(service.logins().size(), 1u);
}

TEST_F(PushListener, UnansweredHeartbeatsEndTheConnection) {
  service.answer_client_pings(false);
  PushLimits limits;
  limits.heartbeat_interval = 20ms;
  limits.heartbeat_timeout = 100ms;
  start({}, limits);
  ASSERT_TRUE(finished(WAIT));
  auto ended = handle->get();
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().message, "the push service stopped answering");
}

TEST_F(PushListener, CancellingEndsAHeldCheckIn) {
  service.hold_checkins();
  start();
  ASSERT_TRUE(service.wait_checkins_held(1, WAIT));
  stop.cancel();
  // Well before the request time-out would end the check-in.
  ASSERT_TRUE(finished(WAIT));
  EXPECT_TRUE(handle->get());
  service.release_checkins();
}

TEST_F(PushListener, ARefusedLoginEndsListening) {
  service.refuse_logins();
  start();
  ASSERT_TRUE(finished(WAIT));
  auto ended = handle->get();
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().message, "the push service refused the login: 401 unknown device");
}

TEST_F(PushListener, ARevokedDeviceEndsListening) {
  credentials.security_token += 1;
  start();
  ASSERT_TRUE(finished(WAIT));
  auto ended = handle->get();
  ASSERT_FALSE(ended);
  // The check-in already refuses the wrong token.
  EXPECT_EQ(ended.error().message, "check-in failed: status 401");
}

}  // namespace
}  // namespace kovraplus::push
