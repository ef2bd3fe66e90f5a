// The technical-chart site that the page's chart frame shows through the core's "tradingview"
// scheme, on a listener of its own (the deployment's chart origin): a page per stock and interval
// with the stock's bars, from the running market. The core's proxy sends the user's access token as
// the whole "authorization" value; the address never carries it. A page or route the site does not
// have answers 501 naming itself.
#pragma once

#include "https_server/server.h"
#include "state.h"

namespace kovraplus::sandbox {

void install_chart_site(https::Server& server, const SandboxState& state);

}  // namespace kovraplus::sandbox
