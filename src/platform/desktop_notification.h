// Desktop notices through the session's notification service (libnotify over D-Bus).
// Threads: any, but each call waits on D-Bus round trips: run it on the blocking pool.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace kovraplus::platform {

inline constexpr const char* NO_NOTIFICATION_SERVICE = "no notification service is running";

// True when a notification service answers on the session bus.
bool notification_service_reachable();

// Shows one notice with the title as its summary and the body as its text. The texts come from the
// page or the broker: the body is escaped when the service renders markup in it, so no tag in it is
// drawn, run or loaded; the summary is plain text to every service. Fails with
// NO_NOTIFICATION_SERVICE or the service's own error.
Result<> show_desktop_notification(const std::string& title, const std::string& body);

// The text as markup shows it: & < > " ' written as their XML entities.
std::string escape_markup(std::string_view text);

}  // namespace kovraplus::platform
