// The feature's table: one REST descriptor of endpoints.h per command; the workspace save and the
// alert subscription read the page's record and send it encoded again, every member written.
#include "features/settings/commands.h"

#include <string>
#include <utility>

#include "command/rest_row.h"
#include "features/settings/endpoints.h"
#include "json/json.h"

namespace kovraplus::settings {

namespace {

using command::Answer;
using command::Arg;
using command::Ctx;

// The record views the page's arguments: the body, written at its full size at once, is the one
// copy of the layout and the thumbnails, and every try of the call sends that same text.
asio::awaitable<Answer> save_workspace(Ctx& ctx, WorkspaceRequestView workspace) {
  framework::App app = ctx.app();
  std::string body = json::encode(workspace, json::size_bound(workspace));
  co_return co_await rest::execute(app, SAVE_WORKSPACE, std::move(body));
}

asio::awaitable<Answer> set_alert(Ctx& ctx, SetAlertRequest body) {
  framework::App app = ctx.app();
  std::string text = json::encode(body);
  co_return co_await rest::execute(app, SET_ALERT, std::move(text));
}

constexpr auto TABLE = command::table({
    REST("get_feature_config", GET_FEATURE_CONFIG),
    REST("get_last_date_broker_summary", GET_LAST_DATE_BROKER_SUMMARY),
    REST("get_last_date_market_info", GET_LAST_DATE_MARKET_INFO),
    REST("get_workspace", GET_WORKSPACE),
    REST("get_workspace_template", GET_WORKSPACE_TEMPLATE),
    ASYNC("save_workspace", save_workspace, Arg<WorkspaceRequestView>{"workspace"}),
    REST("delete_workspace", DELETE_WORKSPACE, Arg<std::string>{"id"}),
    REST("get_alert", GET_ALERT),
    ASYNC("set_alert", set_alert, Arg<SetAlertRequest>{"body"}),
});

constexpr command::CommandSet COMMANDS = TABLE.set();

}  // namespace

const command::CommandSet& commands() {
  return COMMANDS;
}

}  // namespace kovraplus::settings
