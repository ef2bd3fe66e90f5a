// The corporate actions' and news commands, for the program's table.
#pragma once

#include "command/command.h"

namespace kovraplus::corporate {

const command::CommandSet& commands();

}  // namespace kovraplus::corporate
