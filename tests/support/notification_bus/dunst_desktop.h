// A real notification daemon for one test's scope: Debian's dunst on a session bus of its own
// (a dbus-daemon that activates nothing) and an Xvfb display of its own, where it draws its
// notices. Its script hook records what it was asked to show, so a test reads the summary and the
// body as the daemon got them.
//
//   test::DunstDesktop desktop;
//   ASSERT_TRUE(desktop.start()) << ...;
//   test::SessionBusAddress bus(desktop.address());
//   ... desktop.wait_for_shown(1) == {{"summary", "body"}}
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace kovraplus::test {

class DunstDesktop {
 public:
  DunstDesktop() = default;
  ~DunstDesktop();
  DunstDesktop(const DunstDesktop&) = delete;
  DunstDesktop& operator=(const DunstDesktop&) = delete;

  // Succeeds once dunst owns org.freedesktop.Notifications on the bus.
  Result<> start();
  const std::string& address() const { return address_; }
  // Summary and body of each notice dunst has shown, in order, once it has shown `count` of them
  // (or as many as it had when the bound ran out).
  std::vector<std::pair<std::string, std::string>> wait_for_shown(std::size_t count,
                                                                  std::chrono::milliseconds bound);
  // What dunst printed, for a failure's message.
  std::string output() const;

 private:
  std::vector<std::pair<std::string, std::string>> shown() const;

  TempDir dir_;
  Xvfb xvfb_;
  std::string address_;
  pid_t bus_ = -1;
  pid_t dunst_ = -1;
};

}  // namespace kovraplus::test
