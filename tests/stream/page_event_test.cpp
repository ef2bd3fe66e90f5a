// A stream message in the real page: the embedded page in a WebKitGTK window under Xvfb, over the
// real bridge and the program's commands, connected to a real nats-server. The page's check panel
// ("?e2e=1") connects, subscribes and listens; a message published to the server must show up in
// the page as the event of the name the subscribe command answered.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "api/environment.h"
#include "command/dispatcher.h"
#include "context/app_context.h"
#include "context/assets.h"
#include "context/deployment.h"
#include "framework/app.h"
#include "framework/gtk/gtk_backend.h"
#include "framework/gtk/gtk_window.h"
#include "json/json.h"
#include "runtime/main_thread.h"
#include "store/session_cache.h"
#include "stream/nats_state.h"
#include "stream/teardown.h"
#include "support/embedded_page.h"
#include "support/main_loop.h"
#include "support/page_script.h"
#include "support/nats/libnats_client.h"
#include "support/nats/nats_server.h"
#include "support/temp_dir.h"
#include "support/xvfb_environment.h"

namespace kovraplus::framework {
namespace {

using namespace std::chrono_literals;
using gtk::GtkWindowImpl;
using test::pump_until;
using test::js;
using test::wait_js;

[[maybe_unused]] auto* const xvfb_environment =
    ::testing::AddGlobalTestEnvironment(new kovraplus::test::XvfbEnvironment);

std::string json_string(const std::string& s) {
  return json::write(boost::json::value(s));
}

class StreamPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context::Deployment d = context::built_in_deployment();
    d.market_data_production_base = server.ws_url();
    d.market_data_development_base = server.ws_url();
    context::install_deployment(d);
    api::set_api_environment(0);

    Builder builder;
    builder.invoke_handler(command::invoke_handler);
    builder.manage(std::make_shared<stream::NatsState>());
    auto app = builder.build(test::embedded_page_context(), make_gtk_backend());
    ASSERT_TRUE(app) << app.error().message;
    app_.emplace(*app);
    runtime::set_main_dispatcher([a = *app_](std::function<void()> fn) { a.post_to_main(std::move(fn)); });
    store::Session session;
    session.apim_token = "app-token";
    session.user_access_token = "user-token";
    session.user_refresh_token = "refresh-token";
    app_->manage(std::make_shared<store::SessionCache>(session));
    auto window = app_->create_window({.label = "main", .url = "index.html?e2e=1", .title = "stream page"});
    ASSERT_TRUE(window) << window.error().message;
    window_ = std::dynamic_pointer_cast<GtkWindowImpl>(*window);
    ASSERT_TRUE(window_);
    ASSERT_EQ(wait_js(*window_, "document.querySelector('#core-check') !== null", "true"), "true")
        << "the page did not show its check panel";
  }

  void TearDown() override {
    if (app_) stream::close_nats_blocking(app_->state<stream::NatsState>());
    window_.reset();
    test::close_test_app(app_);
    runtime::set_main_dispatcher(nullptr);
  }

  // Invokes through the panel and returns what it shows: [state, value].
  std::string invoke(const std::string& cmd, const std::string& args_json) {
    ++answers_;
    js(*window_, "document.querySelector('#core-cmd').value = " + json_string(cmd) +
                     "; document.querySelector('#core-args').value = " + json_string(args_json) +
                     "; document.querySelector('#core-invoke').click(); true");
    EXPECT_EQ(wait_js(*window_, "document.querySelector('#core-result').dataset.answers",
                      "\"" + std::to_string(answers_) + "\""),
              "\"" + std::to_string(answers_) + "\"");
    return js(*window_,
              "JSON.stringify([document.querySelector('#core-result').dataset.state, "
              "JSON.parse(document.querySelector('#core-result').textContent)])");
  }

  void listen(const std::string& event) {
    js(*window_, "document.querySelector('#core-listen-event').value = " + json_string(event) +
                     "; document.querySelector('#core-listen').click(); true");
    ASSERT_EQ(wait_js(*window_, "document.querySelector('#core-listening').textContent", json_string(event)),
              json_string(event));
  }

  test::AppDirs dirs_;
  test::NatsServer server;
  std::optional<App> app_;
  std::shared_ptr<GtkWindowImpl> window_;
  int answers_ = 0;
};

TEST_F(StreamPageTest, AMessagePublishedToTheServerArrivesInThePageAsItsEvent) {
  ASSERT_EQ(invoke("nats_connect", "{}"), R"("[\"ok\",null]")");
  ASSERT_EQ(invoke("subscribe_position", R"({"currentUserId":"U1"})"), R"("[\"ok\",\"kovra-portfolio-U1\"]")");
  listen("kovra-portfolio-U1");
  // The subscription reaches the server on the client's next flush; publish until the page hears.
  const std::string heard = "document.querySelector('#core-heard li')?.textContent ?? ''";
  const std::string expected = json_string(R"(kovra-portfolio-U1 "{\"a\":1}")");
  std::string last;
  for (int i = 0; i < 20 && last != expected; ++i) {
    {
      test::LibnatsClient publisher(server.tcp_url());
      publisher.publish("kovra.portfolio.U1", R"({"a":1})");
      publisher.flush();
    }
    pump_until([&] { return (last = js(*window_, heard)) != "\"\""; }, 1s);
    if (last != "\"\"") break;
  }
  EXPECT_EQ(last, expected);
}

}  // namespace
}  // namespace kovraplus::framework
