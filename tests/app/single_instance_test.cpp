/*
 * Tests how launches of the program find each other through a Unix socket. The first claim on a
 * path becomes the running instance and listens; a later claim hands its arguments and working
 * directory over, and they arrive as a "single-instance" event. The event is delivered while the
 * headless backend is pumped, so the tests pump in a loop until it shows up. The other cases cover
 * unreadable input, the end of the running instance and a socket file left behind.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <thread>

#include "app/single_instance.h"
#include "framework/headless/headless_backend.h"
#include "support/headless_app.h"
#include "support/temp_dir.h"

namespace kovraplus::app {
namespace {

framework::App make_app(framework::headless::HeadlessBackend*& backend) {
  // This object is gone when the function returns, so a caller must keep the returned App for as
  // long as it uses the backend pointer.
  test::HeadlessApp headless;
  backend = &headless.backend();
  return headless.app();
}

TEST(SingleInstance, ALaterLaunchIsHandedToTheRunningOne) {
  test::TempDir dir;
  auto socket = dir.path() / "id" / "instance.sock";
  framework::headless::HeadlessBackend* backend = nullptr;
  framework::App app = make_app(backend);
  std::mutex mutex;
  std::vector<std::string> heard;
  app.listen("single-instance", [&](const std::string& payload) {
    std::lock_guard lock(mutex);
    heard.push_back(payload);
  });

  auto first = SingleInstance::claim(socket, {});
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_EQ(first->first, SingleInstance::Claim::First);
  first->second->listen(app);

  auto second = SingleInstance::claim(socket, SecondLaunch{.args = {"kovraplus", "--flag", "\"quoted\""}, .cwd = "/home/u"});
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(second->first, SingleInstance::Claim::HandedOver);
  // Waits at most about 400 x 5 ms, or 2 seconds. The pump must come before the lock: it can run
  // the listener, which takes the same mutex.
  for (int i = 0; i < 400; ++i) {
    backend->pump();
    std::lock_guard lock(mutex);
    if (!heard.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], R"({"args":["kovraplus","--flag","\"quoted\""],"cwd":"/home/u"})");

  // Garbage from a peer is dropped; the listener goes on.
  int peer = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, socket.c_str());
  ASSERT_EQ(::connect(peer, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  (void)::write(peer, "not json", 8);
  ::close(peer);
  auto third = SingleInstance::claim(socket, SecondLaunch{.args = {"again"}, .cwd = "/"});
  ASSERT_TRUE(third);
  for (int i = 0; i < 400; ++i) {
    backend->pump();
    std::lock_guard lock(mutex);
    if (heard.size() == 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Exactly two events, the two handed-over launches, show that the garbage produced none.
  EXPECT_EQ(heard.size(), 2u);

  // Once the running instance ends, the next launch runs itself.
  first->second.reset();
  auto after = SingleInstance::claim(socket, {});
  ASSERT_TRUE(after);
  EXPECT_EQ(after->first, SingleInstance::Claim::First);
}

TEST(SingleInstance, ASocketLeftByACrashDoesNotBlockTheNextStart) {
  test::TempDir dir;
  auto socket = dir.path() / "id" / "instance.sock";
  std::filesystem::create_directories(socket.parent_path());
  int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, socket.c_str());
  // Binding creates the socket file and closing the descriptor doesn't remove it. A plain bind to
  // the same path would then fail because the address is in use.
  ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(stale);  // bound, never listening: what a killed instance leaves
  auto claimed = SingleInstance::claim(socket, {});
  ASSERT_TRUE(claimed) << claimed.error().message;
  EXPECT_EQ(claimed->first, SingleInstance::Claim::First);
  // The folder was created above with default permissions, so the claim has to tighten an existing
  // folder too, leaving access to its owner alone.
  EXPECT_EQ(std::filesystem::status(socket.parent_path()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace kovraplus::app
