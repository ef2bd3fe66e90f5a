// The program's table, through which these tests run the general commands as the page does.
#pragma once

#include "command/command.h"

namespace kovraplus::command::general::test {

const CommandSet& general_commands();

}  // namespace kovraplus::command::general::test
