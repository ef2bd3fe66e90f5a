// plugin:updater hands the page's calls to the application's update source.
#include <gtest/gtest.h>

#include "plugin_fixture.h"

namespace kovraplus::framework::plugins::test {
namespace {

TEST(UpdaterPlugin, CallsReachTheUpdateSource) {
  // Declared before the application because the install callback keeps a reference to it.
  std::vector<std::uint64_t> installs;
  Settings settings;
  settings.check_update = []() -> boost::asio::awaitable<Result<std::string>> {
    co_return std::string(R"({"rid":4,"version":"1.13.0","currentVersion":"1.12.0"})");
  };
  // The id is recorded before it is checked, so the list shows which calls reached the source,
  // including those it turned down.
  settings.install_update = [&installs](std::uint64_t rid) -> boost::asio::awaitable<Result<>> {
    installs.push_back(rid);
    if (rid != 4) co_return fail("no update is available to install");
    co_return Result<>{};
  };
  PluginApp app(std::move(settings));
  // The source's JSON reaches the page unchanged, and its rid is what the page sends back to
  // install.
  EXPECT_EQ(app.call("main", "plugin:updater|check").json, R"({"rid":4,"version":"1.13.0","currentVersion":"1.12.0"})");
  EXPECT_TRUE(app.call("main", "plugin:updater|download_and_install", R"({"rid":4})").ok);
  Answer stale = app.call("main", "plugin:updater|download_and_install", R"({"rid":9})");
  EXPECT_FALSE(stale.ok);
  EXPECT_EQ(stale.text(), "no update is available to install");
  EXPECT_FALSE(app.call("main", "plugin:updater|download_and_install", "{}").ok);
  // The stale 9 got as far as the source and was refused there. The call without a rid was refused
  // earlier and left no entry.
  EXPECT_EQ(installs, (std::vector<std::uint64_t>{4, 9}));
}

TEST(UpdaterPlugin, SourceFailureReachesThePage) {
  Settings settings;
  // A failed check must reach the page as an error carrying the source's own message, distinct
  // from the null that means no update.
  settings.check_update = []() -> boost::asio::awaitable<Result<std::string>> {
    co_return fail("the update server answered 500");
  };
  PluginApp app(std::move(settings));
  Answer failed = app.call("main", "plugin:updater|check");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.text(), "the update server answered 500");
}

}  // namespace
}  // namespace kovraplus::framework::plugins::test
