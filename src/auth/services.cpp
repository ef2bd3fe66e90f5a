#include "auth/services.h"

#include <mutex>

namespace kovraplus::auth {

namespace {
std::mutex services_mutex;
SessionServices installed;
}  // namespace

void install_session_services(SessionServices services) {
  std::lock_guard lock(services_mutex);
  installed = std::move(services);
}

SessionServices session_services() {
  std::lock_guard lock(services_mutex);
  return installed;
}

}  // namespace kovraplus::auth
