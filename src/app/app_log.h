#pragma once

#include "log/log.h"

namespace kovraplus::app {

// The program's own log.
inline spdlog::logger& app_log() { return log::get("kovraplus"); }

}  // namespace kovraplus::app
