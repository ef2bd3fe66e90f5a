// The account feature's commands, for the program's table.
#pragma once

#include "command/command.h"

namespace kovraplus::account {

const command::CommandSet& commands();

}  // namespace kovraplus::account
