// The settings feature's commands, for the program's table.
#pragma once

#include "command/command.h"

namespace kovraplus::settings {

const command::CommandSet& commands();

}  // namespace kovraplus::settings
