// Desktop notifications against a notification service on a private session bus: a D-Bus
// daemon of its own and a small service that owns the notifications name and records what it is
// asked to show.
#include <gtest/gtest.h>

#include "app/plugins/plugin_fixture.h"
#include "support/notification_bus/notification_bus.h"

namespace kovraplus::framework::plugins::test {
namespace {

using kovraplus::test::NotificationBus;
using kovraplus::test::SessionBusAddress;

TEST(NotificationPlugin, WithoutANotificationServiceNothingIsGranted) {
  SessionBusAddress bus("unix:path=/nonexistent/kovraplus-test-bus");
  PluginApp app;
  EXPECT_EQ(app.call("main", "plugin:notification|is_permission_granted").json, "false");
  EXPECT_EQ(app.call("main", "plugin:notification|request_permission").json, R"("denied")");
  Answer shown = app.call("main", "plugin:notification|notify", R"({"options":{"title":"Price alert"}})");
  EXPECT_FALSE(shown.ok);
  EXPECT_EQ(shown.text(), "no notification service is running");
}

TEST(NotificationPlugin, WithAServiceOnTheSessionBusNotificationsAreShown) {
  NotificationBus service;
  ASSERT_TRUE(service.ready()) << "no D-Bus daemon or notification service";
  SessionBusAddress bus(service.address());
  PluginApp app;
  EXPECT_EQ(app.call("main", "plugin:notification|is_permission_granted").json, "true");
  EXPECT_EQ(app.call("sub-1", "plugin:notification|request_permission").json, R"("granted")");
  Answer shown = app.call("main", "plugin:notification|notify",
                          R"({"options":{"title":"BBCA 9.250","body":"Harga naik"}})");
  EXPECT_TRUE(shown.ok) << shown.json;
  EXPECT_EQ(service.shown(),
            (std::vector<std::pair<std::string, std::string>>{{"BBCA 9.250", "Harga naik"}}));
  EXPECT_EQ(app.call("popup", "plugin:notification|is_permission_granted").text(),
            "Command plugin:notification|is_permission_granted not allowed by ACL");
}

}  // namespace
}  // namespace kovraplus::framework::plugins::test
