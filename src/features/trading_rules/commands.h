// The trading rules' commands, for the program's table.
#pragma once

#include "command/command.h"

namespace kovraplus::trading_rules {

const command::CommandSet& commands();

}  // namespace kovraplus::trading_rules
