// The feature's table.
#include "features/notifications/commands.h"

#include "command/args_record.h"
#include "command/row.h"
#include "features/notifications/notifications.h"

// Stands outside the namespace, with the type's full name, and ahead of the table, whose row takes
// a whole `Notification` as its single argument, "payload".
KOVRAPLUS_RECORD_ARG(kovraplus::notifications::Notification)

namespace kovraplus::notifications {

namespace {

using command::Arg;

constexpr auto TABLE = command::table({
    ASYNC("emit_notification", emit_notification, Arg<Notification>{"payload"}),
});

constexpr command::CommandSet COMMANDS = TABLE.set();

}  // namespace

const command::CommandSet& commands() {
  return COMMANDS;
}

}  // namespace kovraplus::notifications
