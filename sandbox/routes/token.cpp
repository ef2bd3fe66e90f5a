// The gateway's OAuth token endpoint: client-credentials grant, Basic authentication of the
// program's client pair. "/token/jwt" is the production gateway's form of the same call.
#include <boost/describe/class.hpp>

#include "auth/records.h"
#include "json/json.h"
#include "routes/helpers.h"
#include "routes/registry.h"

namespace kovraplus::sandbox {
namespace {

using auth::AppTokenResponse;

constexpr std::string_view GRANT = "client_credentials";

// The grant type may come in the form body or in the query string. It is checked before the
// credentials, so a wrong grant answers 400 even when the client pair is wrong too.
https::Response token(const SandboxState& state, const https::Request& request) {
  const auto query_at = request.target.find('?');
  // The npos case is handled apart because npos + 1 wraps to 0, and substr(0) would then read the
  // whole target as a query.
  const std::string_view query = query_at == std::string::npos
                                     ? std::string_view()
                                     : std::string_view(request.target).substr(query_at + 1);
  if (form_value(request.body, "grant_type") != GRANT && form_value(query, "grant_type") != GRANT) {
    return json_answer(
        400,
        R"({"error":"unsupported_grant_type","error_description":"grant_type must be client_credentials"})");
  }
  // A missing header becomes an empty string, which client_of_basic answers with null, so it ends
  // in the same 401 as a wrong secret.
  const GatewayClient* client = state.client_of_basic(request.header("authorization").value_or(""));
  if (!client) {
    return json_answer(401,
                       R"({"error":"invalid_client","error_description":"Client authentication failed"})");
  }
  const AppTokenResponse answer{state.issue_app_token(*client, Clock::now()), "default", "Bearer",
                                static_cast<std::int32_t>(state.config().app_token_lifetime.count())};
  return json_answer(200, json::encode(answer));
}

}  // namespace

void install_token_routes(const RouteSetup& setup) {
  https::Server& gateway = setup.server;
  const SandboxState& state = setup.state;
  for (const char* path : {"/token", "/token/jwt"}) {
    // The handlers keep only a reference to the state, so it must outlive the server's routes.
    add_route(gateway, "POST", path, [&state](const https::Request& r) { return token(state, r); });
  }
}

}  // namespace kovraplus::sandbox
