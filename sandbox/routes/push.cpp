// The broker calls no route of its own for push: devices register with the push service itself.
#include "routes/registry.h"

namespace kovraplus::sandbox {

void install_push_routes(const RouteSetup&) {}

}  // namespace kovraplus::sandbox
