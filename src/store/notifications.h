// The notifications table: one row per notice the user is to see, under the signed-in user, and
// "NewNotification" to the page. The page's own notices and push messages both come here.
// Log lines carry the target "kovraplus::firestore_sync", the push path's.
//
// Threads: a coroutine of the shared runtime; the SQLite work runs on the blocking pool.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/describe/class.hpp>
#include <string>

#include "common/result.h"
#include "framework/app.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::store {

inline constexpr const char* NEW_NOTIFICATION_EVENT = "NewNotification";

// The text of one notice, as the page and push messages give it and as "NewNotification" carries it.
struct Notification {
  std::string title;
  std::string body;
};
BOOST_DESCRIBE_STRUCT(Notification, (), (title, body))

// Adds one row (title, body, the signed-in user's name or "") to the notifications table, then
// sends "NewNotification" {title, body} through the window "main" when it is open. A database
// failure is logged and given back; nothing is sent then.
asio::awaitable<Result<>> save_notification(framework::App app, Notification notification);

}  // namespace kovraplus::store
