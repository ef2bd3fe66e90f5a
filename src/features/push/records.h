// What every push message carries, once decrypted.
#pragma once

#include <boost/describe/class.hpp>
#include <boost/json/value.hpp>
#include <string>

#include "store/notifications.h"

namespace kovraplus::push {

struct NotificationResponseData {
  boost::json::value data;  // the kind ("type") and its details
  std::string from;
  std::string priority;
  store::Notification notification;
  std::string fcmMessageId;
};
BOOST_DESCRIBE_STRUCT(NotificationResponseData, (), (data, from, priority, notification, fcmMessageId))

}  // namespace kovraplus::push
