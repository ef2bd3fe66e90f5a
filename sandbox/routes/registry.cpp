/*
 * Runs each generated installer once, handing it the feature store opened under its name.
 */
#include "routes/registry.h"

namespace kovraplus::sandbox {

void install_routes(https::Server& server, SandboxState& state) {
  for (const auto& service : route_services()) service.install({server, state, state.feature_store(service.name)});
}

}  // namespace kovraplus::sandbox
