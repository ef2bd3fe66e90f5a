// The feature's table: one REST descriptor of endpoints.h per command, and the stock master reload.
#include "features/trading_rules/commands.h"

#include "command/rest_row.h"
#include "features/trading_rules/endpoints.h"
#include "features/trading_rules/stock_master.h"

namespace kovraplus::trading_rules {

namespace {

using command::Arg;
using std::string;

constexpr auto TABLE = command::table({
    REST("stock_init", STOCK_INIT),
    REST("stock_notation", STOCK_NOTATION, Arg<string>{"notation"}, Arg<string>{"stock"}),
    REST("market_status", MARKET_STATUS),
    REST("get_trading_session", GET_TRADING_SESSION, Arg<string>{"paramType"}),
    REST("get_fraksi", GET_FRAKSI),
    ASYNC("check_all_stock", check_all_stock),
});

constexpr command::CommandSet COMMANDS = TABLE.set();

}  // namespace

const command::CommandSet& commands() {
  return COMMANDS;
}

}  // namespace kovraplus::trading_rules
