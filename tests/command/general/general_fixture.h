// A headless application whose invoke handler runs the general commands, with its directories
// (XDG_*, HOME and the Downloads folder) in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "command/dispatcher.h"
#include "framework/app.h"
#include "framework/headless/headless_backend.h"
#include "framework/invocation.h"
#include "general_table.h"
#include "json/json.h"
#include "runtime/main_thread.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kovraplus::command::general::test {

using kovraplus::test::ScopedEnv;

class GeneralTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(downloads());
    framework::Context context;
    context.package = {"Kovra Plus", "1.12.0", "kovraplus"};
    context.identifier = "id.quendral.kovra";
    framework::Builder builder;
    builder.invoke_handler([](framework::Invocation&& invocation) {
      return dispatch(general_commands(), std::move(invocation));
    });
    auto backend = std::make_unique<framework::headless::HeadlessBackend>();
    backend_ = backend.get();
    auto app = builder.build(std::move(context), std::move(backend));
    ASSERT_TRUE(app) << app.error().message;
    app_.emplace(*app);
    runtime::set_main_dispatcher(
        [b = backend_](std::function<void()> fn) { b->post_to_main(std::move(fn)); });
  }
  void TearDown() override { runtime::set_main_dispatcher(nullptr); }

  // The page's call, answered as the page would see it: (ok, JSON text).
  framework::headless::InvokeAnswer invoke(const std::string& command, const std::string& args_json = "{}",
                                           const std::string& from_window = "") {
    auto args = json::parse(args_json);
    EXPECT_TRUE(args) << args_json;
    auto answer = backend_->invoke_and_wait(from_window, command, framework::InvokePayload(std::move(*args)),
                                            std::chrono::seconds(30));
    EXPECT_TRUE(answer) << command << " gave no answer";
    return answer.value_or(framework::headless::InvokeAnswer{false, "\"no answer\"", {}});
  }

  framework::headless::HeadlessWindow* window(std::string_view label) {
    return dynamic_cast<framework::headless::HeadlessWindow*>(app_->get_window(label).get());
  }

  framework::App& app() { return *app_; }
  std::filesystem::path downloads() const { return dirs_.root() / "home/Downloads"; }

  kovraplus::test::AppDirs dirs_;
  ScopedEnv no_download_env_{"XDG_DOWNLOAD_DIR", std::nullopt};
  std::optional<framework::App> app_;
  framework::headless::HeadlessBackend* backend_ = nullptr;
};

// An answer as "ok <json>" or "error <json>", to compare in one line.
inline std::string shown(const framework::headless::InvokeAnswer& a) {
  return (a.ok ? "ok " : "error ") + a.json;
}

}  // namespace kovraplus::command::general::test
