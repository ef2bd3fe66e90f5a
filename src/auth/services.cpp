/*
 * Keeps one SessionServices set per application through framework::install and hands it back by
 * value for callers to use.
 */
#include "auth/services.h"

#include "framework/app_state.h"

namespace kovraplus::auth {

void install_session_services(const framework::App& app, SessionServices services) {
  framework::install(app, std::move(services));
}

SessionServices session_services(const framework::App& app) {
  return framework::installed<SessionServices>(app);
}

}  // namespace kovraplus::auth
