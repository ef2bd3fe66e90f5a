// The notifications are the desktop's and the local database's: the broker serves nothing for them.
#include "routes/registry.h"

namespace kovraplus::sandbox {

void install_notifications_routes(const RouteSetup&) {}

}  // namespace kovraplus::sandbox
