#pragma once

#include "log/log.h"

namespace kovraplus::store {

// The local database's log.
inline spdlog::logger& store_log() { return log::get("kovraplus::store"); }

}  // namespace kovraplus::store
