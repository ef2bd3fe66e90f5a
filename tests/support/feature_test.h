// A feature's commands on a headless application whose REST client points at a FakeGateway, called
// as the page calls them: through the program's table. Before each test every row of the feature's
// own table must stand in the program's table, so a feature left out of the list in
// src/features/CMakeLists.txt fails its own tests.
//
//   using OrderListsTest = kovraplus::test::FeatureTest<&order_lists::commands>;
//   TEST_F(OrderListsTest, ...) { auto answer = call("get_order_list_stock", R"({"clientCode":"C1"})"); }
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "api/environment.h"
#include "api/response.h"
#include "api/sender.h"
#include "app/commands/table.h"
#include "command/command.h"
#include "context/deployment.h"
#include "fake_gateway/fake_gateway.h"
#include "fake_gateway/gateway_deployment.h"
#include "framework/app.h"
#include "framework/headless/headless_backend.h"
#include "framework/invocation.h"
#include "json/json.h"
#include "store/session_cache.h"
#include "support/headless_app.h"
#include "support/temp_dir.h"

namespace kovraplus::test {

// One command's wire request: what the page sends, what goes out, and a 200 answer it accepts.
struct WireCase {
  const char* command;
  const char* args;
  const char* target;        // path and query exactly as sent
  const char* answer;        // a 200 answer the command accepts
  bool plain_path = false;   // sent on the plain path, which does not say it has no body
  const char* method = "GET";
  const char* body = "";     // the body bytes exactly as sent
  bool user_token = true;    // sent with the user's token (the REST path; not the older one)
};

// What the page receives for one gateway answer.
struct AnswerCase {
  const char* command;
  const char* args;
  const char* path;
  FakeResponse answer;
  bool ok;
  const char* page;  // the JSON the page receives
  const char* method = "GET";
};

template <const command::CommandSet& (*FeatureCommands)()>
class FeatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const command::Command& row : FeatureCommands().commands()) {
      const command::Command* composed = command::program_commands().find(row.name);
      ASSERT_NE(composed, nullptr) << row.name
                                   << " is not in the program's table: is its feature in set(features ...)?";
      ASSERT_TRUE(composed->run == row.run && composed->start == row.start && composed->args.data() == row.args.data())
          << row.name << " in the program's table is another table's row";
    }
    headless.emplace(HeadlessAppOptions{.invoke_handler = command::invoke_handler,
                                        .deployment = deployment_for_gateway(gateway.base(), dir.path()),
                                        .session = known_session(),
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

  // Each command sends one request of its method and target with its body (none for a GET) and,
  // on the REST path, the user's token.
  void expect_requests(std::span<const WireCase> cases) {
    for (const WireCase& c : cases) {
      std::string target = c.target;
      gateway.on(c.method, target.substr(0, target.find('?')), FakeResponse::json(200, c.answer));
      std::size_t before = gateway.requests().size();
      auto answer = call(c.command, c.args);
      EXPECT_TRUE(answer.ok) << c.command << ": " << answer.json;
      auto seen = gateway.requests();
      ASSERT_EQ(seen.size(), before + 1) << c.command;
      const RecordedRequest& r = seen.back();
      EXPECT_EQ(r.method, c.method) << c.command;
      EXPECT_EQ(r.target, c.target) << c.command;
      EXPECT_EQ(r.body, c.body) << c.command;
      if (c.user_token) {
        EXPECT_EQ(r.header("accesstoken"), "user-token") << c.command;
      } else {
        EXPECT_FALSE(r.header("accesstoken")) << c.command;
      }
      if (!c.plain_path) {
        EXPECT_EQ(r.header("content-length"), std::to_string(std::string_view(c.body).size())) << c.command;
      }
    }
  }

  // Each call's arguments are refused with the reader's error, and nothing is sent.
  void expect_refused_before_any_request(std::span<const std::pair<const char*, const char*>> calls) {
    for (const auto& [command, args] : calls) {
      auto answer = call(command, args);
      EXPECT_FALSE(answer.ok) << command << " " << args;
      EXPECT_TRUE(answer.json.starts_with("\"invalid args `")) << answer.json;
    }
    EXPECT_TRUE(gateway.requests().empty());
  }

  void expect_answers(std::span<const AnswerCase> cases) {
    for (const AnswerCase& c : cases) {
      gateway.on(c.method, c.path, c.answer);
      auto answer = call(c.command, c.args);
      EXPECT_EQ(answer.ok, c.ok) << c.command << " " << c.answer.body;
      EXPECT_EQ(answer.json, c.page) << c.command << " " << c.answer.body;
    }
  }

  TempDir dir;
  FakeGateway gateway;
  std::optional<HeadlessApp> headless;
  std::optional<framework::App> app;
};

}  // namespace kovraplus::test
