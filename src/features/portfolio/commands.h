// The portfolio feature's commands, for the program's table.
#pragma once

#include "command/command.h"

namespace kovraplus::portfolio {

const command::CommandSet& commands();

}  // namespace kovraplus::portfolio
