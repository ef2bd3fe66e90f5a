// The watchlists feature's commands, for the program's table.
#pragma once

#include "command/command.h"

namespace kovraplus::watchlists {

const command::CommandSet& commands();

}  // namespace kovraplus::watchlists
