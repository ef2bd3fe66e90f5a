// The feature's commands on a headless application whose REST client points at a FakeGateway,
// dispatched over the feature's own table as the page's calls are.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "api/environment.h"
#include "api/response.h"
#include "api/sender.h"
#include "command/dispatcher.h"
#include "context/deployment.h"
#include "fake_gateway/fake_gateway.h"
#include "fake_gateway/gateway_deployment.h"
#include "features/order_lists/commands.h"
#include "framework/app.h"
#include "framework/headless/headless_backend.h"
#include "framework/invocation.h"
#include "json/json.h"
#include "store/session_cache.h"
#include "support/headless_app.h"
#include "support/temp_dir.h"

namespace kovraplus::order_lists::testing {

using kovraplus::test::FakeGateway;
using kovraplus::test::FakeResponse;
using kovraplus::test::RecordedRequest;

class OrderListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless.emplace(kovraplus::test::HeadlessAppOptions{
        .invoke_handler =
            [](framework::Invocation&& invocation) {
              return command::dispatch(order_lists::commands(), std::move(invocation));
            },
        .deployment = kovraplus::test::deployment_for_gateway(gateway.base(), dir.path()),
        .session = kovraplus::test::known_session(),
        .window = "main"});
    app.emplace(headless->app());
  }

  // The page's call: the command with its arguments as JSON text.
  framework::headless::InvokeAnswer call(const std::string& command, const std::string& args) {
    auto answer = headless->call(command, args, "main", std::chrono::seconds(10));
    if (!answer) {
      ADD_FAILURE() << command << " " << args << ": no answer";
      return {};
    }
    return *answer;
  }

  kovraplus::test::TempDir dir;
  FakeGateway gateway;
  std::optional<kovraplus::test::HeadlessApp> headless;
  std::optional<framework::App> app;
};

}  // namespace kovraplus::order_lists::testing
