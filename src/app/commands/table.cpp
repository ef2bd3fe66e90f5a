// The program's commands: the rows of the general groups (bodies in src/command), one table per
// group after the light header of its bodies; and the tables of the features
// (src/features/<f>/commands.cpp, listed by feature_tables()), composed with them at first use.
// Names and argument keys are the page's, letter for letter (tests/command/command_rows.tsv checks
// every row; its third column names the group or feature).
//
//   SYNC("name", body, Arg<T>{"key"}, ...),    main thread, answers at once
//   ASYNC("name", body, Arg<T>{"key"}, ...),   task on the shared runtime
//   State<NatsState>{} in a row hands the body the managed state (as NatsState&).
//
// While the table has no row it is `table()`; with rows it is `table({ ROW, ROW, ... })`.
// A full table compiles in about 13 s: keep heavy headers out of the bodies' headers.
#include <boost/json/value.hpp>

#include <cstdlib>
#include <vector>

#include "app/commands/table.h"
#include "command/compose.h"
#include "command/dispatcher.h"
#include "command/row.h"
#include "framework/invocation.h"
#include "log/log.h"

// ---- bodies, one header per group ----
#include "command/authentication.h"
#include "command/dev_api.h"
#include "command/general/commands.h"
#include "command/session_cache.h"
#include "command/shell.h"
#include "command/stream.h"

namespace kovraplus::command {

namespace {

using std::optional;
using std::string;
using Strings = std::vector<std::string>;

// ---- shell: update check, PIN lock countdown ----
constexpr auto SHELL = table({
    ASYNC("check_update", shell::check_update),
    SYNC("pause_pin", shell::pause_pin, Arg<bool>{"value"}),
    SYNC("pin_time_remaining", shell::pin_time_remaining, Arg<std::int32_t>{"value"}),
});

// ---- general: windows, files, web fetch, screenshot, probe, machine identity, data removal ----
constexpr auto GENERAL = table({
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
});

// ---- session_cache ----
constexpr auto SESSION_CACHE = table({
    ASYNC("get_app_access_token", session_cache::get_app_access_token),
    ASYNC("get_user_access_token", session_cache::get_user_access_token),
    ASYNC("get_user_refresh_token", session_cache::get_user_refresh_token),
});

// ---- authentication: session tokens ----
constexpr auto AUTHENTICATION = table({
    ASYNC("fetch_app_access_token", authentication::fetch_app_access_token),
    ASYNC("login", authentication::login, Arg<string>{"username"}, Arg<string>{"password"}),
    ASYNC("logout", authentication::logout),
    ASYNC("revalidate_session_tokens", authentication::revalidate_session_tokens),
});

// ---- stream: market-data connection and subscriptions ----
constexpr auto STREAM = table({
    ASYNC("check_nats_state", stream::check_nats_state, State<stream::NatsState>{}),
    ASYNC("nats_connect", stream::nats_connect, State<stream::NatsState>{}),
    ASYNC("nats_disconnect", stream::nats_disconnect, State<stream::NatsState>{}),
    ASYNC("nats_subscribe", stream::nats_subscribe, Arg<string>{"subject"}, State<stream::NatsState>{}),
    ASYNC("nats_unsubscribe", stream::nats_unsubscribe, Arg<string>{"listenerName"}, State<stream::NatsState>{}),
    ASYNC("set_live_trade_filter", stream::set_live_trade_filter,
          Arg<kovraplus::stream::decode::Filter>{"filter"}, Arg<Strings>{"stocks"}),
    ASYNC("subscribe_halfday_notification", stream::subscribe_halfday_notification, State<stream::NatsState>{}),
    ASYNC("subscribe_indices", stream::subscribe_indices, Arg<string>{"indexName"}, State<stream::NatsState>{}),
    ASYNC("subscribe_lastprice", stream::subscribe_lastprice, Arg<string>{"stockCode"}, State<stream::NatsState>{}),
    ASYNC("subscribe_live_trade", stream::subscribe_live_trade, State<stream::NatsState>{}),
    ASYNC("subscribe_live_trade_all", stream::subscribe_live_trade_all, State<stream::NatsState>{},
          Arg<optional<string>>{"listenerName"}),
    ASYNC("subscribe_live_trade_all_compressed", stream::subscribe_live_trade_all_compressed,
          State<stream::NatsState>{}, Arg<optional<string>>{"listenerName"}),
    ASYNC("subscribe_live_trade_compressed", stream::subscribe_live_trade_compressed, State<stream::NatsState>{}),
    ASYNC("subscribe_orderbook", stream::subscribe_orderbook, Arg<string>{"stockCode"}, State<stream::NatsState>{}),
    ASYNC("subscribe_orderbook_expand", stream::subscribe_orderbook_expand, Arg<string>{"stockCode"},
          State<stream::NatsState>{}),
    ASYNC("subscribe_position", stream::subscribe_position, Arg<string>{"currentUserId"},
          State<stream::NatsState>{}),
    ASYNC("subscribe_split_smart", stream::subscribe_split_smart, Arg<string>{"currentUserId"},
          State<stream::NatsState>{}),
    ASYNC("subscribe_stock_summary", stream::subscribe_stock_summary, Arg<std::uint64_t>{"page"},
          Arg<std::uint64_t>{"pageSize"}, Arg<std::uint64_t>{"sortBy"}, Arg<std::uint64_t>{"sortType"},
          Arg<Strings>{"stockCodes"}, Arg<optional<bool>>{"filterZero"}, Arg<optional<string>>{"listenerName"},
          State<stream::NatsState>{}),
    ASYNC("subscribe_trade", stream::subscribe_trade, Arg<string>{"currentUserId"}, State<stream::NatsState>{}),
    ASYNC("subscribe_tradingsession", stream::subscribe_tradingsession, State<stream::NatsState>{}),
    ASYNC("unsubscribe_live_trade_all", stream::unsubscribe_live_trade_all, State<stream::NatsState>{},
          Arg<optional<string>>{"listenerName"}),
    ASYNC("unsubscribe_live_trade_all_compressed", stream::unsubscribe_live_trade_all_compressed,
          State<stream::NatsState>{}, Arg<optional<string>>{"listenerName"}),
    ASYNC("unsubscribe_stock_summary", stream::unsubscribe_stock_summary, Arg<optional<string>>{"listenerName"},
          State<stream::NatsState>{}),
});

// ---- dev_api: environment switch ----
constexpr auto DEV_API = table({
    ASYNC("get_is_uat", dev_api::get_is_uat),
    ASYNC("set_is_uat", dev_api::set_is_uat, Arg<std::int32_t>{"newValue"}),
});

using app::commands::NamedTable;

constexpr NamedTable GROUPS[] = {
    {"shell", SHELL.set()},
    {"general", GENERAL.set()},
    {"session_cache", SESSION_CACHE.set()},
    {"authentication", AUTHENTICATION.set()},
    {"stream", STREAM.set()},
    {"dev_api", DEV_API.set()},
};

const ComposedTable& composed() {
  static const ComposedTable table = [] {
    std::vector<CommandSet> tables;
    for (const NamedTable& group : GROUPS) tables.push_back(group.commands);
    for (const NamedTable& feature : app::commands::feature_tables()) tables.push_back(feature.commands);
    ComposedTable t = compose(tables);
    if (!t.duplicate().empty()) {
      log::get("kovraplus::command").critical("command {} is in two tables", t.duplicate());
      std::abort();
    }
    return t;
  }();
  return table;
}

}  // namespace

const CommandSet& program_commands() {
  static const CommandSet set = composed().set();
  return set;
}

bool invoke_handler(framework::Invocation&& invocation) {
  return dispatch(program_commands(), std::move(invocation));
}

}  // namespace kovraplus::command

namespace kovraplus::app::commands {

std::span<const NamedTable> group_tables() {
  return command::GROUPS;
}

}  // namespace kovraplus::app::commands
