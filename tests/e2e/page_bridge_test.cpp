// The page's call module in a real WebKitGTK window under Xvfb: the embedded page, the real bridge
// and the program's command dispatcher. The page's check panel ("?e2e=1") is driven by script, and
// what the page shows is read back.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "api/sender.h"
#include "app/commands/table.h"
#include "command/api_answer.h"
#include "command/dispatcher.h"
#include "command/row.h"
#include "context/app_context.h"
#include "context/assets.h"
#include "framework/app.h"
#include "framework/event_plugin.h"
#include "framework/gtk/gtk_backend.h"
#include "framework/gtk/gtk_window.h"
#include "framework/invocation.h"
#include "store/session_cache.h"
#include "support/embedded_page.h"
#include "support/fake_gateway/gateway_deployment.h"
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

// A REST-backed command written as the feature commands are: its failure reaches the page as the
// same record theirs do.
asio::awaitable<Result<std::string, api::ApiError>> get_gateway_record(command::Ctx& ctx) {
  // The request sets no method, and the test below answers it on GET. The result is handed on
  // unchanged, so an ApiError reaches the dispatcher whole.
  api::ApiRequest request{.service = api::ApiService::AccountDetailV2,
                          .path = "record",
                          .app = ctx.app()};
  co_return co_await api::send_api_request_body(std::move(request));
}

constexpr auto REST_TABLE = command::table({ASYNC("get_gateway_record", get_gateway_record)});
constexpr command::CommandSet REST_COMMANDS = REST_TABLE.set();

// The test's own table is tried first, and only a false from it passes the call on to the
// program's commands. std::move merely casts here, so the second call relies on the first leaving
// the invocation intact when it returns false.
bool invoke_handler(Invocation&& invocation) {
  return command::dispatch(REST_COMMANDS, std::move(invocation)) || command::invoke_handler(std::move(invocation));
}

// Registered during static initialisation, before the tests run. GoogleTest owns the environment
// and deletes it, and the variable exists only to make the call happen.
[[maybe_unused]] auto* const xvfb_environment =
    ::testing::AddGlobalTestEnvironment(new kovraplus::test::XvfbEnvironment);

// Each test gets a new fixture object, with its own application, window and page, and an answer
// count that starts at zero.
class PageBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Builder builder;
    builder.invoke_handler(invoke_handler);
    auto app = builder.build(test::embedded_page_context(), make_gtk_backend());
    ASSERT_TRUE(app) << app.error().message;
    app_.emplace(*app);
    auto window = app_->create_window({.label = "main", .url = "index.html?e2e=1", .title = "page bridge"});
    ASSERT_TRUE(window) << window.error().message;
    window_ = std::dynamic_pointer_cast<GtkWindowImpl>(*window);
    ASSERT_TRUE(window_);
    // Script results come back as JSON text, so a boolean reads as true and a string keeps its
    // quotes. The tests write into the panel's fields, so none may start before it exists.
    ASSERT_EQ(wait_js(*window_, "document.querySelector('#core-check') !== null", "true"), "true")
        << "the page did not show its check panel";
  }

  // The fixture drops its hold on the window before the application is closed.
  void TearDown() override {
    window_.reset();
    test::close_test_app(app_);
  }

  // Invokes through the panel and returns what it shows: [state, text].
  std::string invoke(const std::string& cmd, const std::string& args_json) {
    // The panel counts its answers, and waiting for this call's number keeps an earlier answer
    // from being read as the new one. The second call of a test, for example, waits for "2".
    ++answers_;
    // json_string turns both values into quoted script literals, so quotes inside the arguments
    // cannot end the script's string early.
    js(*window_, "document.querySelector('#core-cmd').value = " + json_string(cmd) +
                     "; document.querySelector('#core-args').value = " + json_string(args_json) +
                     "; document.querySelector('#core-invoke').click(); true");
    EXPECT_EQ(wait_js(*window_, "document.querySelector('#core-result').dataset.answers",
                      "\"" + std::to_string(answers_) + "\""),
              "\"" + std::to_string(answers_) + "\"");
    // The answer is encoded twice: once by JSON.stringify and again on its way back from the
    // script. The pair ok and kovraplus therefore arrives as "[\"ok\",\"kovraplus\"]", which is
    // why the expected texts carry backslashes.
    return js(*window_,
              "JSON.stringify([document.querySelector('#core-result').dataset.state, "
              "JSON.parse(document.querySelector('#core-result').textContent)])");
  }

  // Members are destroyed in reverse order, so the folders outlast the application and the window.
  test::AppDirs dirs_;
  std::optional<App> app_;
  std::shared_ptr<GtkWindowImpl> window_;
  int answers_ = 0;
};

TEST_F(PageBridgeTest, ThePageInvokesACommandThroughItsCallModuleAndShowsTheAnswer) {
  EXPECT_EQ(invoke("get_cargo_pkg_name", ""), R"("[\"ok\",\"kovraplus\"]")");
  // The boolean stays unquoted, unlike the name above, which shows that the answer keeps its JSON
  // type.
  EXPECT_EQ(invoke("is_dev", "{}"), R"("[\"ok\",false]")");
}

TEST_F(PageBridgeTest, ARejectedCommandReachesThePageWithItsErrorValue) {
  EXPECT_EQ(invoke("no_such_command", ""), R"("[\"error\",\"Command no_such_command not found\"]")");
  auto missing = invoke("refresh_window", "{}");
  // Only the beginning is compared, up to the reason that follows the colon.
  EXPECT_TRUE(missing.starts_with(R"("[\"error\",\"invalid args `label` for command `refresh_window`: )"))
      << missing;
}

TEST_F(PageBridgeTest, TheCallerReadsTheServersMessageOutOfARejectedRestCall) {
  test::TempDir dir;
  test::FakeGateway gateway;
  // The application is pointed at the fake gateway, and the session's tokens are put in place,
  // before the page makes its call.
  context::install_deployment(*app_, test::deployment_for_gateway(gateway.base(), dir.path()));
  store::Session session;
  session.apim_token = "app-token";
  session.user_access_token = "user-token";
  app_->manage(std::make_shared<store::SessionCache>(session));
  gateway.on("GET", "/" + std::string(api::service_prefix(api::ApiService::AccountDetailV2)) + "/record",
             test::FakeResponse::json(404, R"({"status":404,"message":"no such record","data":null})"));

  invoke("get_gateway_record", "{}");
  // The error value carries the server's body as text, so it is parsed a second time to reach the
  // inner status. The error's own message is "Not found", while the server's "no such record" is
  // what the page puts in the reason.
  EXPECT_EQ(js(*window_,
               "(() => { const r = document.querySelector('#core-result'), v = JSON.parse(r.textContent);"
               " return [r.dataset.state, v.message, v.status, JSON.parse(v.body).status, r.dataset.reason].join('|');"
               " })()"),
            R"("error|Not found|404|404|no such record")");
  // One request means that the 404 was not tried again.
  EXPECT_EQ(gateway.requests().size(), 1u);
}

TEST_F(PageBridgeTest, TheWindowHearsItsOwnEmitAndANativeEvent) {
  js(*window_,
     "document.querySelector('#core-listen-event').value = 'RefreshPosition';"
     "document.querySelector('#core-listen').click(); true");
  // Listening takes effect some time after the click, so both emits wait until the panel names the
  // event. One sent earlier could be missed.
  ASSERT_EQ(wait_js(*window_, "document.querySelector('#core-listening').textContent", "\"RefreshPosition\""),
            "\"RefreshPosition\"");
  js(*window_,
     "document.querySelector('#core-emit-event').value = 'RefreshPosition';"
     "document.querySelector('#core-emit-payload').value = '{\"n\":1}';"
     "document.querySelector('#core-emit').click(); true");
  app_->emit("RefreshPosition", R"({"from":"native"})");
  // The two events may arrive in either order, so the lines are sorted before they are compared.
  // The native one comes first because "from" sorts before "n".
  const std::string expected = R"("RefreshPosition {\"from\":\"native\"}|RefreshPosition {\"n\":1}")";
  auto heard =
      wait_js(*window_,
              "[...document.querySelectorAll('#core-heard li')].map((li) => li.textContent).sort().join('|')",
              expected);
  EXPECT_EQ(heard, expected);
}

// The page's policy admits frames of its own origin and of the chart and e-IPO schemes only; a
// frame of any web address is refused before it is fetched.
TEST_F(PageBridgeTest, ThePagesPolicyAdmitsOnlyItsOwnAndTheEmbeddedSchemesFrames) {
  struct Case {
    std::string src;     // the frame's address, as a script expression
    std::string report;  // how a refusal names it
    bool admitted;
  };
  // A refused data address is reported by its scheme alone, so its expected name is just "data".
  // The others are named by scheme and host, with the port where there is one.
  const std::vector<Case> cases{
      {"'app://localhost/index.html?framed=1'", "app://localhost", true},
      {"'tradingview://proxy/?stockCode=BBCA'", "tradingview://proxy", true},
      {"'ipo://proxy/'", "ipo://proxy", true},
      {"'http://127.0.0.1:18081/frame.html'", "http://127.0.0.1:18081", false},
      {"'https://example.test/frame.html'", "https://example.test", false},
      {"'data:text/html,frame'", "data", false},
  };
  // The listener must be in place before the first frame is added, since violations are not
  // replayed to later listeners.
  js(*window_,
     "window.blockedFrames = []; document.addEventListener('securitypolicyviolation', (e) => {"
     " if (e.effectiveDirective === 'frame-src') window.blockedFrames.push(e.blockedURI); }); true");
  // A last refused frame marks the end: the refusals are reported in order.
  auto sources = cases;
  // Its report stays empty because the final loop runs over the original cases and never looks at
  // this one.
  sources.push_back({"'https://end.test/'", "", false});
  for (const auto& c : sources) {
    js(*window_, "(() => { const f = document.createElement('iframe'); f.src = " + c.src +
                     "; document.body.appendChild(f); return true; })()");
  }
  // Once the end frame's refusal is in, a case missing from the list was admitted rather than
  // still on its way.
  ASSERT_EQ(wait_js(*window_, "window.blockedFrames.some((u) => u.startsWith('https://end.test'))", "true"),
            "true");
  auto blocked = js(*window_, "JSON.stringify(window.blockedFrames.map((u) => u.split('/')[0] === u ? u :"
                              " u.split('/').slice(0, 3).join('/')))");
  for (const auto& c : cases) {
    // The search includes the escaped quotes around the name, so it matches a whole entry and not
    // part of a longer one.
    EXPECT_EQ(blocked.find("\\\"" + c.report + "\\\"") == std::string::npos, c.admitted)
        << c.src << " in " << blocked;
  }
}

}  // namespace
}  // namespace kovraplus::framework
