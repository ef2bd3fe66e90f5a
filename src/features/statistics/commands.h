// The key statistics' and company profile's commands, for the program's table.
#pragma once

#include "command/command.h"

namespace kovraplus::statistics {

const command::CommandSet& commands();

}  // namespace kovraplus::statistics
