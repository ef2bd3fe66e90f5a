// A REST test bench: a FakeGateway as the broker, the deployment pointed at it, a headless
// application holding a session with known tokens, and the events the client sends.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/client.h"
#include "api/environment.h"
#include "api/response.h"
#include "api/sender.h"
#include "api/session_hooks.h"
#include "context/deployment.h"
#include "fake_gateway/fake_gateway.h"
#include "fake_gateway/gateway_deployment.h"
#include "framework/app.h"
#include "framework/headless/headless_backend.h"
#include "runtime/runtime.h"
#include "store/session_cache.h"
#include "support/headless_app.h"
#include "support/temp_dir.h"

namespace kovraplus::api::testing {

using kovraplus::test::FakeGateway;
using kovraplus::test::FakeResponse;
using kovraplus::test::deployment_for_gateway;
using kovraplus::test::GatewayTrust;
using kovraplus::test::RecordedRequest;

// Drives a coroutine to its end on the calling test thread, so a test body can stay an ordinary
// function and use the result directly.
template <class T>
T run(asio::awaitable<T> task) {
  return runtime::block_on(std::move(task));
}

// The gateway and the directory exist as soon as the fixture is constructed, but the application
// is built only in SetUp. Anything that dereferences `app`, such as get(), therefore has to run
// after SetUp.
class ApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless.emplace(kovraplus::test::HeadlessAppOptions{
        .deployment = deployment_for_gateway(gateway.base(), dir.path()), .session = kovraplus::test::known_session()});
    app.emplace(headless->app());
    for (const char* name : {"ExpiredLogout", "show_pin_form_immediately"}) {
      // `name` points to a string literal, so copying the pointer into the handler is enough. The
      // lock pairs with the one in heard(), as an event may be delivered on a thread other than
      // the test's.
      app->listen(name, [this, name](const std::string&) {
        std::lock_guard lock(events_mutex);
        events.push_back(name);
      });
    }
  }

  // Returns a copy made under the lock, so the caller can inspect it while further events arrive.
  std::vector<std::string> heard() {
    std::lock_guard lock(events_mutex);
    return events;
  }

  ApiRequest get(std::string path, ApiService service = ApiService::AccountDetailV2) {
    return ApiRequest{.service = service, .path = std::move(path), .app = *app};
  }

  // The gateway path of a service and path.
  static std::string route(ApiService service, const std::string& path) {
    // The path is given without a leading slash: prefix "p" and path "v1/x" give "/p/v1/x".
    return "/" + std::string(service_prefix(service)) + "/" + path;
  }

  // Members are destroyed in reverse order, so the application goes before the gateway and the
  // directory that its deployment refers to.
  kovraplus::test::TempDir dir;
  FakeGateway gateway;
  std::optional<kovraplus::test::HeadlessApp> headless;
  std::optional<framework::App> app;
  std::mutex events_mutex;
  std::vector<std::string> events;
};

// Keeps the recorded order and any repeated names, so a test can compare the sequence of headers
// and not just their presence.
inline std::vector<std::string> header_names(const RecordedRequest& r) {
  std::vector<std::string> out;
  for (const auto& [name, value] : r.headers) out.push_back(name);
  return out;
}

}  // namespace kovraplus::api::testing
