// The security feature's commands, for the program's table.
#pragma once

#include "command/command.h"

namespace kovraplus::security {

const command::CommandSet& commands();

}  // namespace kovraplus::security
