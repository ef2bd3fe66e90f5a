// The sandbox's routes: one installer per file of routes/, `install_<name>_routes` in routes/<name>.cpp.
// A feature's file is named after its folder in src/features and is installed because the feature
// stands in that list; the build generates the list of installers (route_services()) from it and from
// the gateway's own route files (sign-in, tokens, order entry), listed in sandbox/CMakeLists.txt.
#pragma once

#include <span>
#include <string_view>

#include "feature_store.h"
#include "https_server/server.h"
#include "state.h"

namespace kovraplus::sandbox {

// What an installer is given. Handlers keep references to the state and the store, which outlive
// the server.
struct RouteSetup {
  https::Server& server;
  SandboxState& state;
  FeatureStore& store;  // the installer's own rows of the state file, under its name
};

using RouteInstaller = void (*)(const RouteSetup& setup);

struct RouteService {
  std::string_view name;  // the file's name: the feature's folder, or one of the gateway's own
  RouteInstaller install;
};

// Generated.
std::span<const RouteService> route_services();

void install_routes(https::Server& server, SandboxState& state);

}  // namespace kovraplus::sandbox
