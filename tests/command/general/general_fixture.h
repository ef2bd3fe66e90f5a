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
#include "support/headless_app.h"
#include "support/temp_dir.h"

namespace kovraplus::command::general::test {

using kovraplus::test::ScopedEnv;

class GeneralTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(downloads());
    headless_.emplace(kovraplus::test::HeadlessAppOptions{
        .invoke_handler =
            [](framework::Invocation&& invocation) { return dispatch(general_commands(), std::move(invocation)); },
        .serve_main_thread = true});
    app_.emplace(headless_->app());
    backend_ = &headless_->backend();
  }

  // The page's call, answered as the page would see it: (ok, JSON text).
  framework::headless::InvokeAnswer invoke(const std::string& command, const std::string& args_json = "{}",
                                           const std::string& from_window = "") {
    auto answer = headless_->call(command, args_json, from_window);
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
  std::optional<kovraplus::test::HeadlessApp> headless_;
  std::optional<framework::App> app_;
  framework::headless::HeadlessBackend* backend_ = nullptr;
};

// An answer as "ok <json>" or "error <json>", to compare in one line.
inline std::string shown(const framework::headless::InvokeAnswer& a) {
  return (a.ok ? "ok " : "error ") + a.json;
}

}  // namespace kovraplus::command::general::test
