// The setup hook and the main window.
#pragma once

#include <string>

#include "common/result.h"
#include "framework/app.h"
#include "runtime/cancellation.h"

namespace kovraplus::app {

inline constexpr const char* MAIN_WINDOW = "main";

// "Kovra Plus Desktop x86_64 windows kovraplus <version> <series>"
std::string main_window_user_agent(const framework::PackageInfo& package, const std::string& device_series);
framework::WindowConfig main_window_config(const framework::PackageInfo& package, const std::string& device_series);

// Main thread, once, when the loop is ready.
Result<> setup_app(framework::App& app, runtime::CancellationToken loop_stop_token);

}  // namespace kovraplus::app
