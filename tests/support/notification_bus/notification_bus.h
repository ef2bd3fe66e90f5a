// A session bus of its own (dbus-daemon) with a small notification service on it that owns
// org.freedesktop.Notifications and records every notice it is asked to show, for one test's scope.
//
//   test::NotificationBus service({"body", "body-markup"});
//   ASSERT_TRUE(service.ready());
//   test::SessionBusAddress bus(service.address());
//   ... service.shown() == {{"summary", "body"}}
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

struct _GMainContext;
struct _GMainLoop;

namespace kovraplus::test {

class NotificationBus {
 public:
  // The capabilities GetCapabilities answers with.
  explicit NotificationBus(std::vector<std::string> capabilities = {"body"});
  ~NotificationBus();
  NotificationBus(const NotificationBus&) = delete;
  NotificationBus& operator=(const NotificationBus&) = delete;

  // True once the service owns its name (waits up to 5 s).
  bool ready();
  const std::string& address() const { return address_; }
  // Summary and body of each Notify call, in order.
  std::vector<std::pair<std::string, std::string>> shown();
  // When each of them reached the service, in the same order.
  std::vector<std::chrono::steady_clock::time_point> shown_times();

 private:
  struct Calls;
  void serve();

  TempDir dir_;
  std::string address_;
  std::vector<std::string> capabilities_;
  int daemon_ = 0;
  _GMainContext* context_ = nullptr;
  _GMainLoop* loop_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  int owned_ = 0;  // 1 owned, -1 failed
  std::vector<std::pair<std::string, std::string>> shown_;
  std::vector<std::chrono::steady_clock::time_point> shown_times_;
};

// DBUS_SESSION_BUS_ADDRESS set for the scope, restored after.
class SessionBusAddress {
 public:
  explicit SessionBusAddress(const std::string& address);
  ~SessionBusAddress();
  SessionBusAddress(const SessionBusAddress&) = delete;
  SessionBusAddress& operator=(const SessionBusAddress&) = delete;

 private:
  std::optional<std::string> saved_;
};

}  // namespace kovraplus::test
