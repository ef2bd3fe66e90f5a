// Showing a notice on the desktop, and keeping it in the notifications table for the page's list.
// Log lines carry the target "kovraplus::firestore_sync", the push path's, which stores notices too.
//
// Threads: coroutines of the shared runtime; the D-Bus and SQLite work runs on the blocking pool.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <string>

#include "command/ctx.h"
#include "common/result.h"
#include "features/notifications/records.h"
#include "framework/app.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::notifications {

using store::NEW_NOTIFICATION_EVENT;

// Shows one desktop notice; the failure is the notification service's (none running included).
asio::awaitable<Result<>> show_desktop_notification(std::string title, std::string body);

// Adds the notice to the notifications table and announces it (store/notifications.h).
using store::save_notification;

// Shows the page's notice and stores it. A notice the desktop cannot show is logged and still
// stored and announced; only a failure to store it fails the call.
asio::awaitable<Result<>> emit_notification(command::Ctx& ctx, Notification payload);

}  // namespace kovraplus::notifications
