// The feature's table.
#include "features/push/commands.h"

#include "command/row.h"
#include "features/push/persistent_ids.h"

namespace kovraplus::push {

namespace {

constexpr auto TABLE = command::table({
    ASYNC("reset_persistent_id", reset_persistent_id_command),
});

constexpr command::CommandSet COMMANDS = TABLE.set();

}  // namespace

// The reference stays valid for the whole run, because COMMANDS is a namespace-scope constant and
// not a local of this function.
const command::CommandSet& commands() {
  return COMMANDS;
}

}  // namespace kovraplus::push
