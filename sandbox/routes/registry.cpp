#include "routes/registry.h"

#include <array>

namespace kovraplus::sandbox {
namespace {

constexpr std::array SERVICES{
    RouteService{"token", &install_token_routes},
    RouteService{"kp-account-auth", &install_auth_routes},
    RouteService{"kp-stock-util", &install_stock_util_routes},
    RouteService{"kp-equity-mi", &install_market_info_routes},
    RouteService{"order_lists", &install_order_lists_routes},
    RouteService{"orders", &install_orders_routes},
};

}  // namespace

std::span<const RouteService> route_services() {
  return SERVICES;
}

void install_routes(test::FakeGateway& gateway, const SandboxState& state) {
  for (const auto& service : SERVICES) service.install(gateway, state);
}

}  // namespace kovraplus::sandbox
