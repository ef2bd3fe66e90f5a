// The feature's table: one REST descriptor of endpoints.h per command.
#include "features/settings/commands.h"

#include "command/rest_row.h"
#include "features/settings/endpoints.h"

namespace kovraplus::settings {

namespace {

constexpr auto TABLE = command::table({
    REST("get_feature_config", GET_FEATURE_CONFIG),
    REST("get_last_date_broker_summary", GET_LAST_DATE_BROKER_SUMMARY),
    REST("get_last_date_market_info", GET_LAST_DATE_MARKET_INFO),
});

constexpr command::CommandSet COMMANDS = TABLE.set();

}  // namespace

const command::CommandSet& commands() {
  return COMMANDS;
}

}  // namespace kovraplus::settings
