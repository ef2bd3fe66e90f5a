// The text of one notice, as the page and push messages give it and as "NewNotification" carries it.
#pragma once

#include <string>

#include <boost/describe/class.hpp>

namespace kovraplus::notifications {

struct Notification {
  std::string title;
  std::string body;
};
BOOST_DESCRIBE_STRUCT(Notification, (), (title, body))

}  // namespace kovraplus::notifications
