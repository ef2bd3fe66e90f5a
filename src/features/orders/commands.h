// The order-entry feature's commands, for the program's table.
#pragma once

#include "command/command.h"

namespace kovraplus::orders {

const command::CommandSet& commands();

}  // namespace kovraplus::orders
