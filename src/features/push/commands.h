// The push feature's commands, for the program's table.
#pragma once

#include "command/command.h"

namespace kovraplus::push {

const command::CommandSet& commands();

}  // namespace kovraplus::push
