// A private X server for tests that open real windows. start() runs Xvfb on a display number the
// server picks itself (-displayfd, so parallel tests never race for one), points DISPLAY (and
// GDK_BACKEND=x11) at it, and stop() ends it again. A DISPLAY already set (a developer's desktop,
// `xvfb-run ctest`) is not used: tests run side by side by `ctest -j` would share its pointer,
// focus and clipboard and disturb each other.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "common/result.h"

namespace kovraplus::test {

class Xvfb {
 public:
  Xvfb() = default;
  ~Xvfb() { stop(); }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  Result<> start();
  // Ends the server this object started (if any) and restores the environment.
  void stop();

  // ":N" of the display in use after start().
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::optional<std::string> saved_display_;
  std::optional<std::string> saved_backend_;
};

}  // namespace kovraplus::test
