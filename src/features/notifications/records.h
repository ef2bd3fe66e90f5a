// The text of one notice, as the page and push messages give it and as "NewNotification" carries it.
#pragma once

#include "store/notifications.h"

namespace kovraplus::notifications {

using Notification = store::Notification;

}  // namespace kovraplus::notifications
