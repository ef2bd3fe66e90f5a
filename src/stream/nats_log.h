#pragma once

#include "log/log.h"

namespace kovraplus::stream {

// The market-data connection's log.
inline spdlog::logger& nats_log() { return log::get("kovraplus::nats"); }

}  // namespace kovraplus::stream
