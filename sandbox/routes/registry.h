// The sandbox's routes, one installer per broker service or feature (routes/<name>.cpp). A new one
// adds its file and one row in registry.cpp.
#pragma once

#include <span>
#include <string_view>

#include "state.h"
#include "support/fake_gateway/fake_gateway.h"

namespace kovraplus::sandbox {

// Handlers keep a reference to the state, which must outlive the gateway.
using RouteInstaller = void (*)(test::FakeGateway& gateway, const SandboxState& state);

struct RouteService {
  std::string_view name;
  RouteInstaller install;
};

std::span<const RouteService> route_services();
void install_routes(test::FakeGateway& gateway, const SandboxState& state);

// The installers, one per file of routes/.
void install_token_routes(test::FakeGateway& gateway, const SandboxState& state);
void install_auth_routes(test::FakeGateway& gateway, const SandboxState& state);
void install_stock_util_routes(test::FakeGateway& gateway, const SandboxState& state);
void install_market_info_routes(test::FakeGateway& gateway, const SandboxState& state);
void install_order_lists_routes(test::FakeGateway& gateway, const SandboxState& state);
void install_orders_routes(test::FakeGateway& gateway, const SandboxState& state);

}  // namespace kovraplus::sandbox
