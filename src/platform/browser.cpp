#include "platform/browser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "common/cloexec.h"
#include "log/log.h"
#include "platform/read_file.h"

extern char** environ;

namespace kovraplus::platform {

Result<> open_in_browser(const std::string& url) {
  if (url.empty() || url.front() == '-') return fail("failed to open browser");
  char program[] = "xdg-open";
  std::string address = url;
  char* argv[] = {program, address.data(), nullptr};
  pid_t pid = -1;
  make_descriptors_close_on_exec();  // the libraries' own files stay ours
  int rc = ::posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
  if (rc != 0) {
    log::get("kovraplus::platform").error("failed to open browser: {}", system_error_text(rc));
    return fail("failed to open browser");
  }
  // Nobody looks at the outcome; the wait only keeps the child from lingering as a zombie.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace kovraplus::platform
