// The page's call module in a real WebKitGTK window under Xvfb: the embedded page, the real bridge
// and the program's command dispatcher. The page's check panel ("?e2e=1") is driven by script, and
// what the page shows is read back.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "command/dispatcher.h"
#include "context/app_context.h"
#include "context/assets.h"
#include "framework/app.h"
#include "framework/event_plugin.h"
#include "framework/gtk/gtk_backend.h"
#include "framework/gtk/gtk_window.h"
#include "framework/invocation.h"
#include "support/main_loop.h"
#include "support/page_script.h"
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

class PageBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Builder builder;
    builder.invoke_handler(command::invoke_handler);
    auto ctx = std::make_shared<const context::AppContext>(context::build_app_context());
    Context context;
    context.package = {ctx->package.name, ctx->version, ctx->package.package_name};
    context.identifier = ctx->identifier;
    context.serve_asset = [ctx](const SchemeRequest& request) {
      auto r = context::serve_asset(*ctx, request.uri, ASSET_ORIGIN);
      return SchemeResponse{.status = r.status, .mime = r.mime, .headers = r.headers, .body = r.body};
    };
    auto app = builder.build(std::move(context), make_gtk_backend());
    ASSERT_TRUE(app) << app.error().message;
    app_.emplace(*app);
    auto window = app_->create_window({.label = "main", .url = "index.html?e2e=1", .title = "page bridge"});
    ASSERT_TRUE(window) << window.error().message;
    window_ = std::dynamic_pointer_cast<GtkWindowImpl>(*window);
    ASSERT_TRUE(window_);
    ASSERT_EQ(wait_js(*window_, "document.querySelector('#core-check') !== null", "true"), "true")
        << "the page did not show its check panel";
  }

  void TearDown() override {
    window_.reset();
    if (app_) {
      for (auto& w : app_->windows()) w->destroy();
      app_.reset();
    }
    auto deadline = std::chrono::steady_clock::now() + 50ms;
    pump_until([&] { return std::chrono::steady_clock::now() >= deadline; }, 1s);
  }

  // Invokes through the panel and returns what it shows: [state, text].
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

  test::AppDirs dirs_;
  std::optional<App> app_;
  std::shared_ptr<GtkWindowImpl> window_;
  int answers_ = 0;
};

TEST_F(PageBridgeTest, ThePageInvokesACommandThroughItsCallModuleAndShowsTheAnswer) {
  EXPECT_EQ(invoke("get_cargo_pkg_name", ""), R"("[\"ok\",\"kovraplus\"]")");
  EXPECT_EQ(invoke("is_dev", "{}"), R"("[\"ok\",false]")");
}

TEST_F(PageBridgeTest, ARejectedCommandReachesThePageWithItsErrorValue) {
  EXPECT_EQ(invoke("no_such_command", ""), R"("[\"error\",\"Command no_such_command not found\"]")");
  auto missing = invoke("refresh_window", "{}");
  EXPECT_TRUE(missing.starts_with(R"("[\"error\",\"invalid args `label` for command `refresh_window`: )"))
      << missing;
}

TEST_F(PageBridgeTest, TheWindowHearsItsOwnEmitAndANativeEvent) {
  js(*window_,
     "document.querySelector('#core-listen-event').value = 'RefreshPosition';"
     "document.querySelector('#core-listen').click(); true");
  ASSERT_EQ(wait_js(*window_, "document.querySelector('#core-listening').textContent", "\"RefreshPosition\""),
            "\"RefreshPosition\"");
  js(*window_,
     "document.querySelector('#core-emit-event').value = 'RefreshPosition';"
     "document.querySelector('#core-emit-payload').value = '{\"n\":1}';"
     "document.querySelector('#core-emit').click(); true");
  app_->emit("RefreshPosition", R"({"from":"native"})");
  const std::string expected = R"("RefreshPosition {\"from\":\"native\"}|RefreshPosition {\"n\":1}")";
  auto heard =
      wait_js(*window_,
              "[...document.querySelectorAll('#core-heard li')].map((li) => li.textContent).sort().join('|')",
              expected);
  EXPECT_EQ(heard, expected);
}

}  // namespace
}  // namespace kovraplus::framework
