#include "app/crash.h"

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace kovraplus::app {

namespace {

void on_fatal_signal(int sig) {
  // Only async-signal-safe calls here.
  const char* name = strsignal(sig);
  const char head[] = "fatal signal: ";
  (void)!::write(STDERR_FILENO, head, sizeof head - 1);
  if (name) (void)!::write(STDERR_FILENO, name, std::strlen(name));
  (void)!::write(STDERR_FILENO, "\n", 1);
  void* frames[128];
  int n = ::backtrace(frames, 128);
  ::backtrace_symbols_fd(frames, n, STDERR_FILENO);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void enable_crash_backtraces() {
  static std::atomic<bool> done{false};
  if (done.exchange(true)) return;
  // backtrace() loads its unwinder lazily; load it now rather than inside a signal handler.
  void* warm[1];
  ::backtrace(warm, 1);
  struct sigaction sa {};
  sa.sa_handler = on_fatal_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND;
  for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) ::sigaction(sig, &sa, nullptr);
}

}  // namespace kovraplus::app
