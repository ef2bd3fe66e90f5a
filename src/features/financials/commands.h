// The financial statements' commands, for the program's table.
#pragma once

#include "command/command.h"

namespace kovraplus::financials {

const command::CommandSet& commands();

}  // namespace kovraplus::financials
