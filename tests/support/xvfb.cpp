/*
 * Starts an Xvfb server on a display number it picks itself and makes it the process's DISPLAY
 * until stop(). start() forks the server and reads the number from a pipe; the environment changes
 * only after a complete number has arrived, so a failed start leaves it as it was. stop() ends the
 * server, restores the saved variables and leaves the object ready for another start().
 */
#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/timing.h"

namespace kovraplus::test {

namespace {
constexpr auto START_TIMEOUT = std::chrono::seconds(20);
constexpr auto STOP_TIMEOUT = std::chrono::seconds(5);
constexpr int DISPLAY_FD = 3;  // the descriptor the server writes its display number to

// Expects SIGTERM to have been sent already. It returns once the child is reaped or waitpid
// reports a real error, and otherwise turns to SIGKILL after the scaled time-out.
void wait_or_kill(pid_t pid) {
  auto deadline = std::chrono::steady_clock::now() + scaled(STOP_TIMEOUT);
  while (std::chrono::steady_clock::now() < deadline) {
    pid_t r = ::waitpid(pid, nullptr, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}
}  // namespace

Result<> Xvfb::start() {
  if (pid_ > 0) return {};
  if (const char* display = std::getenv("DISPLAY")) saved_display_ = display;

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail("Xvfb: cannot make a pipe");
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return fail("Xvfb: cannot fork");
  }
  if (pid == 0) {
    // Child: only async-signal-safe calls until exec. The server ends with the test process, even
    // one killed by a time-out. dup2 clears close-on-exec on the copy.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no death signal will come, so the changed
    // parent pid is checked here.
    if (::getppid() != parent) ::_exit(127);
    if (::dup2(fds[1], DISPLAY_FD) < 0) ::_exit(127);
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
    }
    // The "3" repeats DISPLAY_FD as text; the two must change together.
    const char* argv[] = {"Xvfb",         "-displayfd", "3",   "-screen", "0",
                          "1280x1024x24", "-nolisten",  "tcp", nullptr};
    ::execvp("Xvfb", const_cast<char* const*>(argv));
    ::_exit(127);
  }
  ::close(fds[1]);

  // The server writes "N\n" once it accepts connections.
  std::string number;
  auto deadline = std::chrono::steady_clock::now() + scaled(START_TIMEOUT);
  bool done = false;
  while (!done && number.size() < 16) {
    // Recomputed on each pass, so interrupted or piecemeal reads cannot stretch the total wait
    // beyond the deadline.
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char c;
    ssize_t n = ::read(fds[0], &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the server ended without a display
    if (c == '\n') {
      done = true;
    } else if (c >= '0' && c <= '9') {
      number += c;
    } else {
      break;
    }
  }
  ::close(fds[0]);
  // Digits without the newline may be a cut-off number, so they count as failure too.
  if (!done || number.empty()) {
    ::kill(pid, SIGTERM);
    wait_or_kill(pid);
    return fail("Xvfb did not report a display (is the xvfb package installed?)");
  }

  pid_ = pid;
  // The bytes "99\n" become ":99".
  display_ = ":" + number;
  ::setenv("DISPLAY", display_.c_str(), 1);
  // GTK could otherwise choose another backend, such as Wayland, and open its windows outside this
  // server.
  if (const char* backend = std::getenv("GDK_BACKEND")) saved_backend_ = backend;
  ::setenv("GDK_BACKEND", "x11", 1);
  return {};
}

void Xvfb::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  wait_or_kill(pid_);
  pid_ = -1;
  if (saved_display_) {
    ::setenv("DISPLAY", saved_display_->c_str(), 1);
  } else {
    ::unsetenv("DISPLAY");
  }
  // Cleared so that a later start() with DISPLAY unset does not bring back this old value.
  saved_display_.reset();
  if (saved_backend_) {
    ::setenv("GDK_BACKEND", saved_backend_->c_str(), 1);
  } else {
    ::unsetenv("GDK_BACKEND");
  }
  saved_backend_.reset();
}

}  // namespace kovraplus::test
