// The indices feature's commands, for the program's table.
#pragma once

#include "command/command.h"

namespace kovraplus::indices {

const command::CommandSet& commands();

}  // namespace kovraplus::indices
