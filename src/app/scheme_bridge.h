// The "ipo" and "tradingview" schemes: every request of those frames goes to the API proxy.
// Main thread (registration and handlers); the proxied requests run on the shared runtime.
#pragma once

#include "framework/app.h"

namespace kovraplus::app {

// Creates proxy_client and registers both schemes.
void register_proxy_schemes(framework::Builder& builder);

// The handlers, for tests: pick the site for the current environment and spawn the request.
void serve_ipo_scheme(framework::App& app, framework::SchemeRequest request, framework::SchemeResponder responder);
void serve_tradingview_scheme(framework::App& app, framework::SchemeRequest request,
                              framework::SchemeResponder responder);

}  // namespace kovraplus::app
