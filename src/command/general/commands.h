// The general commands: windows, state events, image resizing, files and web pages, screenshots,
// machine identity, the connectivity probe, device information and removal of the local database.
// Light: the command table includes it.
//
// Threads: the synchronous bodies (those returning their result) run on the main thread; the
// coroutines run on the shared runtime and do their blocking work on its blocking pool.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/answer.h"
#include "command/ctx.h"
#include "command/api_answer.h"
#include "common/result.h"
#include "context/deployment.h"
#include "framework/app.h"
#include "platform/device_info.h"

namespace boost::json {
class value;
}

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::platform {
// get_device_info's record, as the page receives it.
command::Answer to_answer(const DeviceInfo& info);
}  // namespace kovraplus::platform

namespace kovraplus::command::general {

using api::ApiError;
using api::io_error_to_api_error;
using api::status_error_message;

inline constexpr const char* PRODUCT_TITLE = "Kovra Plus Desktop";
inline constexpr const char* MAIN_WINDOW_LABEL = "main";

// Cancels the context menu, and once the document has loaded turns spelling, autocomplete and
// autocorrect off on the inputs and text areas present then. Every window of the application
// carries it.
extern const char* const WINDOW_INIT_SCRIPT;

// "Mozilla/5.0 (KHTML, like Gecko) Version/16.2 kovraplus 1.12.0"
std::string application_user_agent(const framework::PackageInfo& package);


// --- windows (main thread) ---

// The application window of create_new_window: maximized, centred, at least 940 x 690, titled
// "Kovra Plus Desktop - <label>" once created. Fails with "error while creating window" or
// "error while setting window title" (the window then stays open under `title`).
Result<std::shared_ptr<framework::Window>> build_app_window(framework::App& app, const std::string& label,
                                                            const std::string& title,
                                                            std::optional<bool> visible,
                                                            std::optional<bool> frameless,
                                                            const std::string& url);
Result<> create_new_window(Ctx& ctx, std::string windowLabel, std::string title, std::optional<bool> visible,
                           std::optional<bool> frameless, std::string url);
// The window "about" with What's New; "error while creating window" when it is open already.
Result<> show_whats_new(Ctx& ctx);
// These three answer null whatever happens; a missing window is only logged.
void maximize_window(Ctx& ctx);
void refresh_window(Ctx& ctx, std::string label);
void open_devtools(Ctx& ctx, std::string label);
// "no main window found" without a window "main"; changes nothing.
Result<> show_window_frame(Ctx& ctx);
// Emits eventName with payload to every web view and native listener. A name that breaks the
// naming rule emits nothing and fails.
Result<> emit_state_sync(Ctx& ctx, std::string eventName, boost::json::value payload);

// --- image, identity and local settings (main thread) ---

// The PNG bytes of the image resized to targetWidth (the height following the aspect ratio).
Result<std::vector<std::uint8_t>> resize_image(std::vector<std::uint8_t> imageBytes,
                                               std::uint32_t targetWidth);
std::string get_cargo_pkg_name();
bool is_dev();
// "sqlite://<data directory>/kovraplus.db"; may create the data directory.
Result<std::string> get_db_url(Ctx& ctx);
Result<platform::DeviceInfo> get_device_info();

// --- coroutines ---

// A new window of its own (a random label) showing url, titled title.
asio::awaitable<Result<>> open_url_window(Ctx& ctx, std::string url, std::string title);
// The body of url saved as filePath inside the user's Downloads folder; the number of bytes.
asio::awaitable<Result<std::uint64_t, ApiError>> fetch_file(std::string url, std::string filePath);
// base64 (a data URL, or the text after its first comma) decoded into filePath inside Downloads.
asio::awaitable<Result<std::uint64_t, ApiError>> fetch_file_base64(std::string base64, std::string filePath);
// "data:<Content-Type or image/png>;base64,<body>"
asio::awaitable<Result<std::string, ApiError>> fetch_url_as_base64(std::string url);
// The body as text; "Failed to fetch the URL" or "Failed to read response body".
asio::awaitable<Result<std::string>> fetch_page_content(std::string url);
// The window "main" as a PNG in base64.
asio::awaitable<Result<std::string>> take_screenshot(Ctx& ctx);
// Whether the market-data server takes a TCP connection within 5 s.
asio::awaitable<bool> check_server_connection(Ctx& ctx);
asio::awaitable<Result<std::string>> get_machine_id();
asio::awaitable<void> open_registration_page(Ctx& ctx);
asio::awaitable<void> open_contact_us_page(Ctx& ctx);
// Deletes the database file and its two companion files; answers null whatever happens.
asio::awaitable<void> remove_app_db(Ctx& ctx);

// --- shared with the rest of the program ---

// The production market-data server's WebSocket address (host and explicit port 18080).
std::string websocket_url(const context::Deployment& deployment);
// Probes the host and explicit port of a URL; false when it has none or does not parse.
bool probe_url_host(std::string_view url, std::chrono::seconds timeout);
// The broker's account-opening form and contact page.
std::string registration_page_url(const context::Deployment& deployment);
std::string contact_us_page_url(const context::Deployment& deployment);
// The database file and its companions, as remove_app_db deletes them (also the menu's reset).
asio::awaitable<void> remove_local_database(framework::App app);

}  // namespace kovraplus::command::general
