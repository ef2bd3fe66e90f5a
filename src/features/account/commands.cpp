// The feature's table: one REST descriptor of endpoints.h per command.
#include "features/account/commands.h"

#include "command/rest_row.h"
#include "features/account/endpoints.h"

namespace kovraplus::account {

namespace {

using command::Arg;
using std::string;

constexpr auto TABLE = command::table({
    REST("get_account_info", GET_ACCOUNT_INFO),
    REST("get_account_cash_position", GET_ACCOUNT_CASH_POSITION, Arg<string>{"clientCode"}),
});

constexpr command::CommandSet COMMANDS = TABLE.set();

}  // namespace

const command::CommandSet& commands() {
  return COMMANDS;
}

}  // namespace kovraplus::account
