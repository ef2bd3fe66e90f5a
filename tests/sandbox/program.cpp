/*
 * Runs a program with stdout and stderr joined in one pipe and lets a test wait for its text or
 * its end. The constructor spawns the child and keeps the read end. Only read_until adds to
 * output_, and the other output waits are conditions it checks again after each chunk, so text
 * that arrived earlier still counts. status_ is set once the child has been reaped, and the
 * destructor then leaves the pid alone.
 */
#include "program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "support/timing.h"

extern char** environ;

namespace kovraplus::test {

using namespace std::chrono_literals;

ChildProgram::ChildProgram(const std::string& path, const std::vector<std::string>& args) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  std::vector<std::string> all{path};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of `all`, so that vector must be complete before this and outlive
  // the spawn.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held a write end, read would never report the end of the output.
  close(fds[1]);
  out_ = fds[0];
}

ChildProgram::~ChildProgram() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
}

bool ChildProgram::wait_for_output(const std::string& text, std::chrono::milliseconds timeout) {
  return read_until([&] { return output_.find(text) != std::string::npos; }, timeout);
}

std::optional<std::string> ChildProgram::ready_address(std::chrono::milliseconds timeout,
                                                       const std::string& head) {
  // The newline is searched from `head` on, so earlier lines don't count, and a line split between
  // two reads is not returned half done.
  auto line_end = [&] {
    auto at = output_.find(head);
    return at == std::string::npos ? at : output_.find('\n', at);
  };
  if (!read_until([&] { return line_end() != std::string::npos; }, timeout)) return std::nullopt;
  const auto at = output_.find(head) + head.size();
  return output_.substr(at, line_end() - at);
}

bool ChildProgram::read_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + scaled(timeout);
  while (!done()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) return done();
    output_.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

std::optional<int> ChildProgram::wait_exit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + scaled(timeout);
  while (!status_ && std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  if (!status_) return std::nullopt;
  // A child ended by a signal gives 128 plus its number, as in a shell: SIGKILL, 9, gives 137.
  return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : 128 + WTERMSIG(*status_);
}

void ChildProgram::signal(int sig) {
  kill(pid_, sig);
}

}  // namespace kovraplus::test
