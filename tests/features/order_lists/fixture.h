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
#include "api/session_hooks.h"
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
#include "support/temp_dir.h"

namespace kovraplus::order_lists::testing {

using kovraplus::test::FakeGateway;
using kovraplus::test::FakeResponse;
using kovraplus::test::RecordedRequest;

class OrderListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context::install_deployment(kovraplus::test::deployment_for_gateway(gateway.base(), dir.path()));
    api::set_api_environment(0);
    api::set_default_request_timeout(std::chrono::seconds(10));
    api::forget_last_revalidation();
    api::install_session_hooks({});
    framework::Context context;
    context.package = {"Kovra Plus", "1.12.0", "kovraplus"};
    context.identifier = "id.quendral.kovra";
    framework::Builder builder;
    builder.invoke_handler([](framework::Invocation&& invocation) {
      return command::dispatch(order_lists::commands(), std::move(invocation));
    });
    auto backend = std::make_unique<framework::headless::HeadlessBackend>();
    backend_ = backend.get();
    auto built = builder.build(std::move(context), std::move(backend));
    ASSERT_TRUE(built) << built.error().message;
    app.emplace(*built);
    store::Session session;
    session.apim_token = "app-token";
    session.user_access_token = "user-token";
    session.user_refresh_token = "refresh-token";
    app->manage(std::make_shared<store::SessionCache>(session));
    ASSERT_TRUE(app->create_window({.label = "main"}));
  }

  // The page's call: the command with its arguments as JSON text.
  framework::headless::InvokeAnswer call(const std::string& command, const std::string& args) {
    auto payload = json::parse(args);
    if (!payload) throw std::runtime_error("bad test arguments " + args);
    auto answer = backend_->invoke_and_wait("main", command, framework::InvokePayload(std::move(*payload)));
    if (!answer) {
      ADD_FAILURE() << command << " " << args << ": no answer";
      return {};
    }
    return *answer;
  }

  kovraplus::test::TempDir dir;
  FakeGateway gateway;
  std::optional<framework::App> app;
  framework::headless::HeadlessBackend* backend_ = nullptr;
};

}  // namespace kovraplus::order_lists::testing
