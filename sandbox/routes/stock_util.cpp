// The stock utility service: the stock initialisation list.
#include "routes/helpers.h"
#include "routes/registry.h"

namespace kovraplus::sandbox {

void install_stock_util_routes(test::FakeGateway& gateway, const SandboxState& state) {
  add_route(gateway, "GET", "/kp-stock-util/v1/stockinit", [&state](const test::RecordedRequest& request) {
    if (!has_app_bearer(state, request)) return json_answer(401, error_record(401, "Unauthorized"));
    return test::FakeResponse::text(200, state.config().stock_init);
  });
}

}  // namespace kovraplus::sandbox
