#pragma once

#include "log/log.h"

namespace kovraplus::push {

// The push path's log, shared with the stored notifications (the client library's is push_log.h).
inline spdlog::logger& sync_log() { return log::get("kovraplus::firestore_sync"); }

}  // namespace kovraplus::push
