// Opening an address with the desktop's default handler (the browser for a web address).
// Threads: any.
#pragma once

#include <string>

#include "common/result.h"

namespace kovraplus::platform {

// Starts `xdg-open <url>` (found on PATH; no shell) and does not wait for it; the child is reaped
// in the background. Fails with "failed to open browser" when it cannot be started, or when the
// address could be taken for an option.
Result<> open_in_browser(const std::string& url);

}  // namespace kovraplus::platform
