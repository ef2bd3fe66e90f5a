#include "app/workspace_ready.h"

#include <atomic>
#include <memory>

#include "app/app_log.h"

namespace kovraplus::app {

void log_first_workspace_ready(framework::App& app, std::chrono::steady_clock::time_point started) {
  // A page reloaded, or a second sign-in, says it again: the start is over by then.
  auto told = std::make_shared<std::atomic<bool>>(false);
  app.listen(WORKSPACE_READY_EVENT, [started, told](const std::string&) {
    if (told->exchange(true)) return;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    app_log().info("Workspace ready after {:.1f} s", took.count());
  });
}

}  // namespace kovraplus::app
