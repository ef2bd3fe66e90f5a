// One of the sandbox's programs as a child process of a test: its stdout and stderr read through one
// pipe, its ready line, its exit status. A child still running at destruction is killed.
//
// Threads: one test thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kovraplus::test {

class ChildProgram {
 public:
  ChildProgram(const std::string& path, const std::vector<std::string>& args);
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  bool started() const { return pid_ > 0; }

  // Reads output until it holds `text` or the output ends or the time runs out.
  bool wait_for_output(const std::string& text, std::chrono::milliseconds timeout);

  // The rest of the line after `head` ("listening on <address>" by default), once the line is complete.
  std::optional<std::string> ready_address(std::chrono::milliseconds timeout,
                                           const std::string& head = "listening on ");

  // Reads output until `done` holds or the output ends or the time runs out.
  bool read_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

  // The exit status once it has ended, waiting at most `timeout`.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout);

  void signal(int sig);
  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
  std::optional<int> status_;
};

}  // namespace kovraplus::test
