// A command table for tests: rows shaped like the program's (names, kinds and arguments of real
// commands) whose bodies only record what they received, plus a few probes. Shared by the
// headless dispatch tests and the real-window bridge tests.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "command/command.h"

namespace kovraplus::command::test {

// The market-data state as the framework manages it; the tests count its uses.
struct NatsState {
  std::atomic<int> uses{0};
};

// What the bodies saw, one line per run: "<command> <arguments as the body got them>".
class Calls {
 public:
  void add(std::string line);
  std::vector<std::string> take();
  std::vector<std::string> peek() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};
Calls& calls();

// The peer probe: bodies of "wait_for_peer" that have started and not yet ended.
extern std::atomic<int> peers_running;

const CommandSet& test_commands();

}  // namespace kovraplus::command::test
