#pragma once

#include "log/log.h"

namespace kovraplus::push {

// The push channel's log.
inline spdlog::logger& logger() { return log::get("kovraplus::push"); }

}  // namespace kovraplus::push
