// The program's commands: one row per command, grouped by the subsystem of the body, each group
// after the light header of its bodies. Rows join when their bodies are built. Names and argument
// keys are the page's, letter for letter (tests/command/command_rows.tsv checks every row).
//
//   SYNC("name", body, Arg<T>{"key"}, ...),    main thread, answers at once
//   ASYNC("name", body, Arg<T>{"key"}, ...),   task on the shared runtime
//   State<NatsState>{} in a row hands the body the managed state (as NatsState&).
//
// While the table has no row it is `table()`; with rows it is `table({ ROW, ROW, ... })`.
// A full table compiles in about 13 s: keep heavy headers out of the bodies' headers.
#include <boost/json/value.hpp>

#include "command/dispatcher.h"
#include "command/row.h"

// ---- bodies, one header per group ----
#include "command/authentication.h"
#include "command/dev_api.h"
#include "command/general/commands.h"
#include "command/session_cache.h"
#include "command/stock_master.h"
#include "command/stream.h"

namespace kovraplus::command {

namespace {

using std::optional;
using std::string;
using Strings = std::vector<std::string>;

constexpr auto TABLE = table({
    // ---- 3 general: windows, files, web fetch, screenshot, probe, machine identity, data removal ----
    ASYNC("check_server_connection", general::check_server_connection),
    SYNC("create_new_window", general::create_new_window, Arg<string>{"windowLabel"}, Arg<string>{"title"},
         Arg<optional<bool>>{"visible"}, Arg<optional<bool>>{"frameless"}, Arg<string>{"url"}),
    SYNC("emit_state_sync", general::emit_state_sync, Arg<string>{"eventName"},
         Arg<boost::json::value>{"payload"}),
    ASYNC("fetch_file", general::fetch_file, Arg<string>{"url"}, Arg<string>{"filePath"}),
    ASYNC("fetch_file_base64", general::fetch_file_base64, Arg<string>{"base64"}, Arg<string>{"filePath"}),
    ASYNC("fetch_page_content", general::fetch_page_content, Arg<string>{"url"}),
    ASYNC("fetch_url_as_base64", general::fetch_url_as_base64, Arg<string>{"url"}),
    SYNC("get_cargo_pkg_name", general::get_cargo_pkg_name),
    SYNC("get_db_url", general::get_db_url),
    SYNC("get_device_info", general::get_device_info),
    ASYNC("get_machine_id", general::get_machine_id),
    SYNC("is_dev", general::is_dev),
    SYNC("maximize_window", general::maximize_window),
    ASYNC("open_contact_us_page", general::open_contact_us_page),
    SYNC("open_devtools", general::open_devtools, Arg<string>{"label"}),
    ASYNC("open_registration_page", general::open_registration_page),
    ASYNC("open_url_window", general::open_url_window, Arg<string>{"url"}, Arg<string>{"title"}),
    SYNC("refresh_window", general::refresh_window, Arg<string>{"label"}),
    ASYNC("remove_app_db", general::remove_app_db),
    SYNC("resize_image", general::resize_image, Arg<std::vector<std::uint8_t>>{"imageBytes"},
         Arg<std::uint32_t>{"targetWidth"}),
    SYNC("show_whats_new", general::show_whats_new),
    SYNC("show_window_frame", general::show_window_frame),
    ASYNC("take_screenshot", general::take_screenshot),

    // ---- 4 session cache ----
    ASYNC("get_app_access_token", session_cache::get_app_access_token),
    ASYNC("get_user_access_token", session_cache::get_user_access_token),
    ASYNC("get_user_refresh_token", session_cache::get_user_refresh_token),
    ASYNC("check_all_stock", stock_master::check_all_stock),

    // ---- 6 authentication and session tokens ----
    ASYNC("fetch_app_access_token", authentication::fetch_app_access_token),
    ASYNC("login", authentication::login, Arg<string>{"username"}, Arg<string>{"password"}),
    ASYNC("logout", authentication::logout),
    ASYNC("revalidate_session_tokens", authentication::revalidate_session_tokens),

    // ---- 7 market-data connection ----
    ASYNC("check_nats_state", stream::check_nats_state, State<stream::NatsState>{}),
    ASYNC("nats_connect", stream::nats_connect, State<stream::NatsState>{}),
    ASYNC("nats_disconnect", stream::nats_disconnect, State<stream::NatsState>{}),

    // ---- 5 API client: environment switch ----
    ASYNC("get_is_uat", dev_api::get_is_uat),
    ASYNC("set_is_uat", dev_api::set_is_uat, Arg<std::int32_t>{"newValue"}),
});

constexpr CommandSet COMMANDS = TABLE.set();

}  // namespace

const CommandSet& program_commands() {
  return COMMANDS;
}

}  // namespace kovraplus::command
