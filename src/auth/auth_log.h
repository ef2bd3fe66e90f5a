#pragma once

#include "log/log.h"

namespace kovraplus::auth {

// The sign-in and token code's log.
inline spdlog::logger& auth_log() { return log::get("kovraplus::command::authentication"); }

}  // namespace kovraplus::auth
