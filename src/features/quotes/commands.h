// The quotes' commands, for the program's table.
#pragma once

#include "command/command.h"

namespace kovraplus::quotes {

const command::CommandSet& commands();

}  // namespace kovraplus::quotes
