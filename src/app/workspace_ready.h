// The start-up's figure: when the page first reports the signed-in workspace drawn, one line in the
// program's log with the seconds since the program started (scripts/run reads it).
#pragma once

#include <chrono>
#include <string_view>

#include "framework/app.h"

namespace kovraplus::app {

// The page's event once the signed-in workspace is on screen.
inline constexpr std::string_view WORKSPACE_READY_EVENT = "workspace_ready";

// Logs "Workspace ready after N.N s" at the first such event of the process; later ones are quiet.
void log_first_workspace_ready(framework::App& app, std::chrono::steady_clock::time_point started);

}  // namespace kovraplus::app
