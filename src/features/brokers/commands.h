// The brokers feature's commands, for the program's table.
#pragma once

#include "command/command.h"

namespace kovraplus::brokers {

const command::CommandSet& commands();

}  // namespace kovraplus::brokers
