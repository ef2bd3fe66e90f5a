// The notifications' commands, for the program's table.
#pragma once

#include "command/command.h"

namespace kovraplus::notifications {

const command::CommandSet& commands();

}  // namespace kovraplus::notifications
