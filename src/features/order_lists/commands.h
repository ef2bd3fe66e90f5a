// The order and trade lists' commands, for the program's table.
#pragma once

#include "command/command.h"

namespace kovraplus::order_lists {

const command::CommandSet& commands();

}  // namespace kovraplus::order_lists
