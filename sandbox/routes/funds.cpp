// Mutual funds of the sandbox: no route yet, so every fund call is answered as one no route takes.
#include "routes/registry.h"

namespace kovraplus::sandbox {

void install_funds_routes(const RouteSetup&) {}

}  // namespace kovraplus::sandbox
