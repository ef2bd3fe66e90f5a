/*
 * Gives the tests the program's own command table instead of a separate one.
 */
#include "general_table.h"

#include "app/commands/table.h"
#include "command/dispatcher.h"

namespace kovraplus::command::general::test {

const CommandSet& general_commands() { return program_commands(); }

}  // namespace kovraplus::command::general::test
